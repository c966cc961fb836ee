// The dialogs' buttons that reach outside the game: store pages, the
// feedback mail, the end of the program and the result's share, tapped
// through the platform input with links recorded instead of opened.
#include "game/BoardTestSupport.h"

#include <dirent.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "engine/platform/host/AnalyticsKit.h"
#include "engine/platform/host/GameCenter.h"
#include "engine/platform/host/MessageBox.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/host/ServiceSettings.h"
#include "engine/platform/host/UrlOpener.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "game/AnalyticsClient.h"
#include "game/DialogLayer.h"
#include "game/QuitDialog.h"
#include "game/RatingDialog.h"
#include "game/ResultDialog.h"
#include "game/SettingDialog.h"
#include "game/SoundPlayer.h"
#include "game/UpgradeDialog.h"
#include "game/platform/ContainerViewController.h"
#include "support/PngFile.h"

namespace vane {
namespace test {
namespace {

// At 80 frames a second the 0.6 s drop takes 48 frames, so 50 leaves two frames of margin before a
// dialog's buttons are tapped at their landed positions.
constexpr int kLanded = 50;  // frames until a dialog's 0.6 s drop is over (80 a second)
const char* const kRatingPage = "https://dotvane.example/rate";
const char* const kUpgradePage = "https://dotvane.example/upgrade";
const char* const kMail = "mailto:feedback@dotvane.example?subject=Feedback%20of%20Dotvane";

// Returns the entries of a directory, skipping every name that starts with a dot (so "." and ".."
// too), in readdir order; a directory that cannot be opened gives an empty list.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

class DialogServicesTest : public BoardTest {
 protected:
  // Links go to the recording backend instead of being opened, and each message box is kept as
  // "title|text" in shown.
  void SetUp() override {
    BoardTest::SetUp();
    host::UrlOpener::setBackend(urls);
    host::MessageBox::setSink([this](const std::string& title, const std::string& text) {
      shown.push_back(title + "|" + text);
    });
    // The temporary stream is flushed and closed at the end of this statement, so the reload below
    // reads the whole plist.
    std::ofstream(host::ServiceSettings::filePath())
        << "<plist><dict><key>RatingPage</key><string>" << kRatingPage << "</string>"
        << "<key>UpgradePage</key><string>" << kUpgradePage << "</string>"
        << "<key>FeedbackAddress</key><string>feedback@dotvane.example</string>"
        << "<key>ShareIOSLink</key><string>https://dotvane.example/ios</string>"
        << "<key>ShareAndroidLink</key><string>https://dotvane.example/android</string></dict></plist>";
    host::ServiceSettings::reload();
    AnalyticsClient::getInstance()->start("", AnalyticsClient::kChannel);
    // Remembers the log's length now, so events() sees only lines appended during this test.
    _logSize = slurp(host::AnalyticsKit::shared()->logFile()).size();
  }
  void TearDown() override {
    // Detaches the recorder and the sink, which capture this fixture, before the base teardown.
    host::UrlOpener::setBackend(nullptr);
    host::MessageBox::setSink(nullptr);
    BoardTest::TearDown();
    host::ServiceSettings::reload();
  }
  Node* dialog(int tag) const { return driver->director()->getRunningScene()->getChildByTag(tag); }
  // Counts only click effects; any other effect played is ignored.
  size_t clicks() const {
    size_t n = 0;
    for (const std::string& e : SoundPlayer::getInstance()->playedEffects()) n += e == SoundPlayer::kClick ? 1 : 0;
    return n;
  }
  // The analytics events since the test began, as "name<TAB>label".
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    std::istringstream in(slurp(host::AnalyticsKit::shared()->logFile()).substr(_logSize));
    // Drops the first tab-separated field, so a line "x\tgame_share\t" yields "game_share\t" with
    // an empty label; a line without a tab has npos + 1 == 0 and is kept whole.
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find('\t') + 1));
    return out;
  }

  // Shared with UrlOpener in SetUp; opened lists each link in the order it was asked for.
  std::shared_ptr<host::UrlOpener::RecordingBackend> urls = std::make_shared<host::UrlOpener::RecordingBackend>();
  std::vector<std::string> shown;

 private:
  size_t _logSize = 0;
};

// Each button opens its link (or none), clicks once and leaves its dialog
// open or closed. The dialogs centre on (540, 960).
TEST_F(DialogServicesTest, StoreAndMailButtonsOpenTheirLinks) {
  struct Case {
    const char* name;
    std::function<DialogLayer*()> make;
    int tag;
    Vec2 at;
    // Null expects an empty opened list, not no check.
    const char* link;  // null: none opened
    // stays: the dialog is still found by its tag after the tap; rated: the expected isRatedUs()
    // afterwards.
    bool stays;
    bool rated;
  };
  const Case cases[] = {
      {"settings rate", [] { return SettingDialog::create(); }, DialogLayer::kSettingTag, {540, 1120}, kRatingPage,
       true, false},
      {"settings mail", [] { return SettingDialog::create(); }, DialogLayer::kSettingTag, {540, 880}, kMail, true, false},
      {"rating rate", [] { return RatingDialog::create(); }, DialogLayer::kBoardRatingTag, {540, 560}, kRatingPage,
       false, true},
      {"rating never", [] { return RatingDialog::create(); }, DialogLayer::kBoardRatingTag, {340, 780}, nullptr, false,
       true},
      {"upgrade", [] { return UpgradeDialog::create(); }, DialogLayer::kUpgradeTag, {540, 730}, kUpgradePage, false,
       false},
  };
  open(boardText({{2, 2, 3}}));
  UserDataStore* store = UserDataStore::getInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with the flag off and no recorded links, so nothing carries over from the
    // previous case.
    store->setRatedUs(false);
    urls->opened.clear();
    DialogLayer* d = c.make();
    layer->openDialog(d, c.tag);
    frames(kLanded);
    // Cleared after landing, so clicks() counts only this tap.
    SoundPlayer::getInstance()->clearPlayedEffects();
    tapAt(c.at);
    EXPECT_EQ(urls->opened, c.link ? std::vector<std::string>{c.link} : std::vector<std::string>{});
    EXPECT_EQ(clicks(), 1u);
    EXPECT_EQ(dialog(c.tag) != nullptr, c.stays);
    EXPECT_EQ(store->isRatedUs(), c.rated);
    // A dialog that stays is closed here so the next case opens onto a board with no dialog.
    if (c.stays) d->close();
  }
}

TEST_F(DialogServicesTest, QuitEndsTheRunLoopWithSuccessAndCloseDoesNot) {
  // Each step of this clock advances 1/60 s; the run loop is handed to the director caller so the
  // quit button can reach it.
  host::FixedStepClock clock(0, 1.0 / 60);
  host::RunLoop loop(&clock);
  VNDirectorCaller::setRunLoop(&loop);
  open(boardText({{2, 2, 3}}));
  layer->openDialog(QuitDialog::create(), DialogLayer::kQuitTag);
  frames(kLanded);
  SoundPlayer::getInstance()->clearPlayedEffects();
  tapAt(Vec2(900, 1250));  // close
  EXPECT_FALSE(loop.isQuitting());
  EXPECT_EQ(dialog(DialogLayer::kQuitTag), nullptr);

  layer->openDialog(QuitDialog::create(), DialogLayer::kQuitTag);
  frames(kLanded);
  tapAt(Vec2(540, 800));  // quit
  // Detached before the local loop goes out of scope at the end of the test.
  VNDirectorCaller::setRunLoop(nullptr);
  EXPECT_TRUE(loop.isQuitting());
  // Effects were not cleared after the first tap: one click for close, one for quit.
  EXPECT_EQ(clicks(), 2u);
}

// The share button shares the best score (the records already hold this
// round), sends "game_share", and the shell leaves the picture in the
// pictures folder with the share text.
TEST_F(DialogServicesTest, TheResultShareLeavesAPictureWithTheBestScore) {
  ScratchDir pictures;
  // The shell saves the screenshot under this scratch directory, and en_GB fixes the language of
  // the share text checked below.
  ScopedEnv env("XDG_PICTURES_DIR", pictures.path().c_str());
  ScopedEnv language("LANGUAGE", "en_GB");
  ScratchDir data;
  host::GameCenter gameCenter(data.at("leaderboards.plist"));
  ContainerViewController container(&gameCenter);
  container.loadView();

  open(boardText({{2, 2, 3}}), 1234);
  // The records hold this round already, so the share text carries 5000 rather than the round's
  // 1234.
  UserDataStore::getInstance()->setBestScore(5000);
  layer->openDialog(ResultDialog::create(1234, 12, 5000, 15), DialogLayer::kResultTag);
  // 120 frames are 1.5 s at 80 a second, past the 0.8 s + 0.3 s = 1.1 s before the share button
  // can take a tap.
  frames(120);  // the buttons grow in after 0.8 s and 0.3 s more
  SoundPlayer::getInstance()->clearPlayedEffects();
  random.expect(100, 500, 237);  // the screenshot's file name
  tapAt(Vec2(540, 510));
  // A few frames let the share finish; finished() then confirms that the expected draw was
  // consumed.
  frames(3);
  EXPECT_TRUE(random.finished()) << random.problems();
  EXPECT_EQ(clicks(), 1u);
  ASSERT_FALSE(events().empty());
  EXPECT_EQ(events().back(), "game_share\t");
  EXPECT_NE(dialog(DialogLayer::kResultTag), nullptr);  // sharing leaves the result showing

  const std::vector<std::string> saved = filesIn(pictures.path());
  ASSERT_EQ(saved.size(), 1u);
  // rfind with position 0 matches only at the start, so this checks the prefix.
  EXPECT_EQ(saved[0].rfind("Dotvane-", 0), 0u) << saved[0];
  PngPixels picture;
  ASSERT_TRUE(readPng(pictures.at(saved[0]), &picture));
  // 1080 is twice the dialogs' centre x of 540.
  EXPECT_EQ(picture.width, 1080);
  ASSERT_FALSE(shown.empty());
  // The sink joins the title and text with "|", so "Share" is the message box's title.
  EXPECT_EQ(shown.back(),
            "Share|Puzzle game!I got 5000 in #Dotvane.iOS: https://dotvane.example/ios Android: "
            "https://dotvane.example/android\n\nThe picture is saved as " +
                pictures.at(saved[0]));
}

}  // namespace
}  // namespace test
}  // namespace vane
