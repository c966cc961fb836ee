// The game's service clients and their Linux bridges: the notifications they
// post, the sign-in answers, the remote revision, the share paths and texts,
// the feedback link and the language test.
#include "game/BoardTestSupport.h"

#include <climits>
#include <fstream>
#include <sstream>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/platform/host/AnalyticsKit.h"
#include "engine/platform/host/MessageBox.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/host/ServiceSettings.h"
#include "engine/platform/host/SocialShare.h"
#include "engine/platform/host/UrlOpener.h"
#include "game/AnalyticsClient.h"
#include "game/GameServiceClient.h"
#include "game/platform/LinuxGameServiceBridge.h"
#include "game/platform/LinuxHelperBridge.h"

namespace vane {
namespace test {
namespace {

using host::NotificationCenter;

// Every notification of `names` posted while it lives, as "NAME key=value...".
struct PostedNotifications {
  // Registers one observer per name on the default center and keeps each returned token for the
  // destructor. The lambdas capture `this`, so the object has to stay where it was built while any
  // of them can fire.
  explicit PostedNotifications(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      tokens.push_back(NotificationCenter::defaultCenter()->addObserver(name, [this](const host::Notification& n) {
        // The user info is copied into a std::map so its keys come out in sorted order, whatever
        // order the notification holds them in. That is why the share line reads "filepath=...
        // score=812".
        std::map<std::string, std::string> sorted;
        for (const auto& [key, value] : n.userInfo) {
          // Integer values get an "int:" prefix, so a number posted as an INTEGER stays
          // distinguishable from the same digits posted as a string. For example,
          // reportBestScore(812) records "best=int:812".
          sorted[key] = value.getType() == DataValue::Type::INTEGER ? "int:" + value.asString() : value.asString();
        }
        std::string line = n.name;
        for (const auto& [key, value] : sorted) line += " " + key + "=" + value;
        posted.push_back(line);
      }));
    }
  }
  // Every observer is removed here, so a post from a later test cannot call into a destroyed
  // recorder.
  ~PostedNotifications() {
    for (int token : tokens) NotificationCenter::defaultCenter()->removeObserver(token);
  }
  std::vector<int> tokens;
  std::vector<std::string> posted;
};

// Writes the remote parameters of the shared kit. Its file was named on first
// use, in a preferences folder that an earlier test's scratch home may have
// taken away.
void writeRevision(const std::string& value) {
  const std::string file = host::AnalyticsKit::shared()->parametersFile();
  // The parent folder is the path up to its last '/'. It is recreated before the file is written,
  // because an ofstream does not create missing folders.
  ASSERT_TRUE(host::Paths::makeDirs(file.substr(0, file.rfind('/'))));
  // The value goes into the string element exactly as given, so texts such as "", " " or "abc"
  // reach the kit's parser unchanged.
  std::ofstream(file) << "<plist><dict><key>latest_revision</key><string>" << value << "</string></dict></plist>";
}

class ServicesTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // Each shown dialog is recorded as "title|text", so a test can compare dialogs as plain
    // strings.
    host::MessageBox::setSink([this](const std::string& title, const std::string& text) {
      shown.push_back(title + "|" + text);
    });
    // URLs go to a recording backend rather than being opened, and `urls->opened` lists them in
    // call order.
    host::UrlOpener::setBackend(urls);
    host::ServiceSettings::reload();
  }
  // Teardown runs in the reverse order of SetUp. The settings are reloaded after the base
  // teardown, so the next test does not start from the settings written here.
  void TearDown() override {
    host::MessageBox::setSink(nullptr);
    host::UrlOpener::setBackend(nullptr);
    BoardTest::TearDown();
    host::ServiceSettings::reload();
  }
  // Replaces the whole settings file with one dictionary and rereads it. Without the reload, the
  // change would not be seen.
  void writeSettings(const std::string& dictBody) {
    std::ofstream(host::ServiceSettings::filePath()) << "<plist><dict>" << dictBody << "</dict></plist>";
    host::ServiceSettings::reload();
  }
  std::vector<std::string> shown;
  std::shared_ptr<host::UrlOpener::RecordingBackend> urls = std::make_shared<host::UrlOpener::RecordingBackend>();
  ScratchDir scratch;
};

TEST_F(ServicesTest, RequestsPostTheirNotificationsByteExact) {
  PostedNotifications seen({"GAME_CENTER_AUTHENTICATE", "GAME_CENTER_OPEN_LEANDERBOARD", "GAME_CENTER_REPORT_BEST_SCORE",
                            "GAME_CENTER_REPORT_MAX_NUMBER", "SYSTEM_BUILTIN_SHARE"});
  GameServiceClient* client = GameServiceClient::getInstance();
  client->authenticate();
  client->openLeaderboard();
  client->reportBestScore(812);
  client->reportMaxNumber(11);
  // This call returns true only because `seen` observes SYSTEM_BUILTIN_SHARE; the next test shows
  // the opposite case.
  EXPECT_TRUE(LinuxHelperBridge::getInstance()->systemShare("812", "/tmp/237.png"));
  EXPECT_EQ(seen.posted, (std::vector<std::string>{
                             "GAME_CENTER_AUTHENTICATE",
                             "GAME_CENTER_OPEN_LEANDERBOARD",
                             "GAME_CENTER_REPORT_BEST_SCORE best=int:812",
                             "GAME_CENTER_REPORT_MAX_NUMBER max=int:11",
                             "SYSTEM_BUILTIN_SHARE filepath=/tmp/237.png score=812",
                         }));
}

TEST_F(ServicesTest, AShareNobodyObservesIsNotReportedAsDone) {
  // No observer is registered for the share here, so the bridge reports the share as not done.
  EXPECT_FALSE(LinuxHelperBridge::getInstance()->systemShare("812", "/tmp/237.png"));
}

TEST_F(ServicesTest, SignInAnswersComeBackAsCustomEvents) {
  std::vector<std::string> events;
  EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
  for (const char* name : {"onGameServiceConnected", "onGameServiceConnectionFailed"}) {
    dispatcher->addCustomEventListener(name, [&events](EventCustom* e) {
      // A "+data" suffix would mark an event that carries user data, so the expected list also
      // asserts that neither event carries any.
      events.push_back(e->getEventName() + (e->getUserData() ? "+data" : ""));
    });
  }
  LinuxGameServiceBridge::getInstance()->onConnected();
  LinuxGameServiceBridge::getInstance()->onConnectionFailed();
  // The listeners capture `events` by reference, so they are removed before the assertions and
  // before `events` leaves scope.
  dispatcher->removeCustomEventListeners("onGameServiceConnected");
  dispatcher->removeCustomEventListeners("onGameServiceConnectionFailed");
  EXPECT_EQ(events, (std::vector<std::string>{"onGameServiceConnected", "onGameServiceConnectionFailed"}));
}

TEST_F(ServicesTest, LatestRevisionIsReadAsAStreamReadsAnInt) {
  AnalyticsClient* client = AnalyticsClient::getInstance();
  host::AnalyticsKit* kit = host::AnalyticsKit::shared();
  // The parameters file is removed first, so the first refresh finds nothing and the revision
  // keeps its start value of 1.
  std::remove(kit->parametersFile().c_str());
  client->updateRemoteParameters();
  frames(1);
  EXPECT_EQ(client->getLatestRevision(), 1);  // nothing read yet: no upgrade notice

  struct Case {
    const char* value;
    int revision;
  };
  // Each refresh lands on the tick. Leading blanks are skipped and what
  // follows the number ignored; a text that starts with no number reads 0, one
  // past the int range the int limit; only an empty value keeps the old one.
  const Case cases[] = {{"  42", 42},         {"42abc", 42},   {"", 42},   {"abc", 0},
                        {"1005", 1005},       {"", 1005},      {" ", 0},   {"99999999999", INT_MAX},
                        {"-99999999999", INT_MIN}, {"-7", -7}, {"+1006", 1006}, {"1004", 1004}};
  // The cases depend on their order. Each "" case expects the value left by the case before it,
  // for example 42 after "42abc" and 1005 after "1005", so reordering the table breaks them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    writeRevision(c.value);
    // updateConfig followed by tick(0) delivers the refresh at once, without running any frames.
    kit->updateConfig(client, 0);
    kit->tick(0);
    EXPECT_EQ(client->getLatestRevision(), c.revision);
  }
  std::remove(kit->parametersFile().c_str());
  // The revision is put back to 1 so the tests that come later see no pending upgrade.
  setLatestRevision(1);  // no upgrade notice on later start screens
}

TEST_F(ServicesTest, EventsReachTheLogWithTheirLabelsAndTheKitTicksWithTheScheduler) {
  AnalyticsClient* client = AnalyticsClient::getInstance();
  host::AnalyticsKit* kit = host::AnalyticsKit::shared();
  client->start("", AnalyticsClient::kChannel);
  // The log may already hold lines from earlier tests, so only the text appended after this point
  // is compared.
  const std::string before = slurp(kit->logFile());
  client->event("game_newround");
  client->event("game_luck_v2", "click");
  // An event with a null name must add no line at all.
  client->event(nullptr, "ignored");
  const std::string added = slurp(kit->logFile()).substr(before.size());
  std::vector<std::string> events;
  std::istringstream in(added);
  // Each line is cut after its first tab, which drops the leading field. An event without a label
  // keeps its trailing tab, as in "game_newround\t".
  for (std::string line; std::getline(in, line);) events.push_back(line.substr(line.find('\t') + 1));
  EXPECT_EQ(events, (std::vector<std::string>{"game_newround\t", "game_luck_v2\tclick"}));

  // A refresh is answered from the scheduled tick (its first frame only starts the timer).
  writeRevision("1007");
  client->updateRemoteParameters();
  // Right after the request, before any frame has run, the new revision is not yet visible.
  EXPECT_NE(client->getLatestRevision(), 1007);
  // Two frames are needed, because the first one only starts the timer.
  frames(2);
  EXPECT_EQ(client->getLatestRevision(), 1007);
  std::remove(kit->parametersFile().c_str());
  setLatestRevision(1);
}

TEST_F(ServicesTest, OnlyExactlySimplifiedChineseChoosesThePanel) {
  struct Case {
    const char* tag;
    bool chinese;
  };
  for (const Case& c : std::vector<Case>{
           {"zh-Hans", true}, {"zh-Hant", false}, {"zh-Hans-CN", false}, {"zh", false}, {"en", false}, {"", false}}) {
    EXPECT_EQ(LinuxHelperBridge::isSimplifiedChineseTag(c.tag), c.chinese) << c.tag;
  }
  ScopedEnv env;
  // Only the first entry of LANGUAGE decides: "zh_CN:en" gives true, while "zh_TW:zh_CN" and
  // "en:zh_CN" give false even though zh_CN appears later.
  env.set("LANGUAGE", "zh_CN:en");
  EXPECT_TRUE(LinuxHelperBridge::getInstance()->isChineseLanguage());
  env.set("LANGUAGE", "zh_TW:zh_CN");
  EXPECT_FALSE(LinuxHelperBridge::getInstance()->isChineseLanguage());
  env.set("LANGUAGE", "en:zh_CN");
  EXPECT_FALSE(LinuxHelperBridge::getInstance()->isChineseLanguage());
}

TEST_F(ServicesTest, SharingAWrittenScreenshotTakesThePathTheLanguageChose) {
  // The pictures folder is pointed into the scratch directory, so the saved copy of the screenshot
  // lands there.
  ScopedEnv pictures("XDG_PICTURES_DIR", scratch.at("Pictures").c_str());
  EXPECT_EQ(AnalyticsClient::chineseShareText(812), "比2048更好玩的游戏出现了！我在#Dotvane#得了812分，你可以吗？");
  const std::string shot = scratch.write("237.png", "picture bytes");
  AnalyticsClient* client = AnalyticsClient::getInstance();

  PostedNotifications seen({"SYSTEM_BUILTIN_SHARE"});
  // The non-Chinese path posts a single share notification that carries the file path and the
  // score.
  EXPECT_TRUE(client->shareScreenshot(false, 812, shot));
  EXPECT_EQ(seen.posted, std::vector<std::string>{"SYSTEM_BUILTIN_SHARE filepath=" + shot + " score=812"});

  // The ShareLink setting supplies the URL that only the chat content carries.
  writeSettings("<key>ShareLink</key><string>https://dotvane.example/</string>");
  host::SocialShare* panel = host::SocialShare::shared();
  // The Chinese path goes through the share panel and saves a copy of the picture, whose bytes
  // must equal the screenshot's.
  EXPECT_TRUE(client->shareScreenshot(true, 812, shot));
  EXPECT_EQ(seen.posted.size(), 1u);  // the share sheet is not asked
  EXPECT_EQ(slurp(panel->lastSavedPicture()), "picture bytes");
  EXPECT_EQ(panel->platforms(), (std::vector<int>{1, 2, 0, 3, 4}));
  EXPECT_EQ(panel->signOnRedirectPath(), "/sina2/callback");
  EXPECT_TRUE(panel->appKey().empty());  // nothing built in
  EXPECT_TRUE(panel->chatAppKeys().appId.empty());
  // Platforms 1 to 3 get only the image path. Platform 4 alone gets the text, the title and the
  // link.
  for (int platform : {1, 2, 3}) {
    const host::SocialShare::Content& c = panel->contents().at(platform);
    EXPECT_EQ(c.imagePath, shot);
    EXPECT_TRUE(c.text.empty() && c.title.empty() && c.url.empty());
  }
  const host::SocialShare::Content& chat = panel->contents().at(4);
  EXPECT_EQ(chat.text, AnalyticsClient::chineseShareText(812));
  EXPECT_EQ(chat.title, chat.text);
  EXPECT_EQ(chat.url, "https://dotvane.example/");
  EXPECT_FALSE(panel->logEnabled());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Share|" + AnalyticsClient::chineseShareText(812) + "\n\nThe picture is saved as " +
                              panel->lastSavedPicture());

  // A screenshot that was not written is shared by neither path.
  const size_t shownBefore = shown.size();
  // A missing file makes both paths return false, with no notification posted and no dialog shown.
  for (bool chinese : {false, true}) EXPECT_FALSE(client->shareScreenshot(chinese, 812, scratch.at("none.png")));
  EXPECT_EQ(seen.posted.size(), 1u);
  EXPECT_EQ(shown.size(), shownBefore);
}

TEST_F(ServicesTest, StoreAndMailLinksComeFromTheSettings) {
  // The address is followed by a fixed subject whose spaces are escaped as %20, while '.', '+' and
  // '@' in the address pass through unchanged.
  EXPECT_EQ(LinuxHelperBridge::feedbackMailLink("feedback@dotvane.example"),
            "mailto:feedback@dotvane.example?subject=Feedback%20of%20Dotvane");
  EXPECT_EQ(LinuxHelperBridge::feedbackMailLink("first.last+dv@dotvane.example"),
            "mailto:first.last+dv@dotvane.example?subject=Feedback%20of%20Dotvane");
  // A settings file cannot smuggle in mail fields or recipients.
  EXPECT_EQ(LinuxHelperBridge::feedbackMailLink("a@x.example?cc=spy@y.example&body=hi#,b@z"),
            "mailto:a@x.example%3Fcc=spy@y.example%26body=hi%23%2Cb@z?subject=Feedback%20of%20Dotvane");
  // Non-ASCII text is escaped byte by byte in UTF-8, so é becomes %C3%A9.
  EXPECT_EQ(LinuxHelperBridge::percentEscape("a b\"<%>é"), "a%20b%22%3C%25%3E%C3%A9");

  LinuxHelperBridge* bridge = LinuxHelperBridge::getInstance();
  // With nothing built in and nothing set, both calls return false and open nothing.
  EXPECT_FALSE(bridge->openRatingPage());  // nothing built in, nothing set
  EXPECT_FALSE(bridge->sendFeedbackMail());
  EXPECT_TRUE(urls->opened.empty());

  writeSettings(
      "<key>RatingPage</key><string>https://dotvane.example/rate</string>"
      "<key>UpgradePage</key><string>http://dotvane.example/upgrade</string>"
      "<key>FeedbackAddress</key><string>feedback@dotvane.example</string>");
  EXPECT_TRUE(bridge->openRatingPage());
  // The refused upgrade page is also absent from `urls->opened`, which lists only the rating page
  // and the mail link.
  EXPECT_FALSE(bridge->openUpgradePage());  // not https: refused, logged
  EXPECT_TRUE(bridge->sendFeedbackMail());
  EXPECT_EQ(urls->opened, (std::vector<std::string>{"https://dotvane.example/rate",
                                                    "mailto:feedback@dotvane.example?subject=Feedback%20of%20Dotvane"}));

  // An alert shows the given text under the fixed title "Congratulations!".
  bridge->alert("812");
  EXPECT_EQ(shown, std::vector<std::string>{"Congratulations!|812"});
}

}  // namespace
}  // namespace test
}  // namespace vane
