// The platform shell's service desk on the local game service and share
// sheet: the game's requests go out through its clients and bridges, as in
// play, and come back as sign-in answers, leaderboard records, a shown
// leaderboard and a picture in the pictures folder.
#include "game/BoardTestSupport.h"

#include <fstream>
#include <map>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/platform/host/GameCenter.h"
#include "engine/platform/host/MessageBox.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/ServiceSettings.h"
#include "game/GameServiceClient.h"
#include "game/platform/ContainerViewController.h"
#include "game/platform/LinuxHelperBridge.h"

namespace vane {
namespace test {
namespace {

class ContainerViewControllerTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    host::MessageBox::setSink([this](const std::string& title, const std::string& text) {
      shown.push_back(title + "|" + text);
    });
    EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
    for (const char* name : {"onGameServiceConnected", "onGameServiceConnectionFailed"}) {
      dispatcher->addCustomEventListener(name, [this](EventCustom* e) { answers.push_back(e->getEventName()); });
    }
  }
  void TearDown() override {
    EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
    dispatcher->removeCustomEventListeners("onGameServiceConnected");
    dispatcher->removeCustomEventListeners("onGameServiceConnectionFailed");
    host::MessageBox::setSink(nullptr);
    BoardTest::TearDown();
    host::ServiceSettings::reload();
  }
  std::map<std::string, int> records(const host::GameCenter& center) {
    std::map<std::string, int> out;
    std::string error;
    EXPECT_TRUE(center.scores(&out, &error)) << error;
    return out;
  }

  ScratchDir scratch;
  std::vector<std::string> answers;
  std::vector<std::string> shown;
};

using Answers = std::vector<std::string>;
const char* const kConnected = "onGameServiceConnected";
const char* const kFailed = "onGameServiceConnectionFailed";

// The sign-in request answers at once when the service is off or the player
// is in, and through the sign-in change otherwise; a later sign-out answers
// a failure, and only while the desk counted the player as signed in.
TEST_F(ContainerViewControllerTest, SignInAnswersByTheServicesState) {
  struct Case {
    const char* name;
    bool available;
    bool signedIn;
    Answers answers;
    bool enabled;
  };
  const Case cases[] = {
      {"service off", false, true, {kFailed}, false},
      {"signed in already", true, true, {kConnected}, true},
      {"signs in now", true, false, {kConnected}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    host::GameCenter center(scratch.at("leaderboards.plist"), c.available);
    center.setSignedIn(c.signedIn);
    ContainerViewController desk(&center);
    desk.loadView();
    desk.loadView();  // a second load must not answer twice
    GameServiceClient::getInstance()->authenticate();
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(desk.isGameCenterEnabled(), c.enabled);
    EXPECT_EQ(center.isAuthenticated(), c.available);

    answers.clear();
    center.setSignedIn(false);
    EXPECT_EQ(answers, c.enabled ? Answers{kFailed} : Answers{});
    EXPECT_FALSE(desk.isGameCenterEnabled());
  }
  // The desks are gone, and so are their observers.
  EXPECT_EQ(host::NotificationCenter::defaultCenter()->observerCount("GAME_CENTER_AUTHENTICATE"), 0u);
  answers.clear();
  GameServiceClient::getInstance()->authenticate();
  EXPECT_TRUE(answers.empty());
}

// Before sign-in the leaderboards only log and reports are dropped (nothing
// waits for a later sign-in); after it both reach the local records.
TEST_F(ContainerViewControllerTest, LeaderboardsAndReportsRunOnlyWhenSignedIn) {
  host::GameCenter center(scratch.at("leaderboards.plist"));
  center.setSignedIn(false);
  ContainerViewController desk(&center);
  desk.loadView();
  GameServiceClient* client = GameServiceClient::getInstance();

  client->openLeaderboard();
  client->reportBestScore(812);
  client->reportMaxNumber(11);
  EXPECT_TRUE(shown.empty());
  client->authenticate();
  ASSERT_TRUE(desk.isGameCenterEnabled());
  EXPECT_TRUE(records(center).empty());

  client->reportBestScore(640);
  client->reportMaxNumber(9);
  client->reportBestScore(500);  // lower: the best stays
  EXPECT_EQ(records(center), (std::map<std::string, int>{{"com.tarkwell.dotvane.best_score", 640},
                                                          {"com.tarkwell.dotvane.max_number", 9}}));
  client->openLeaderboard();
  EXPECT_EQ(shown, std::vector<std::string>{"Leaderboards|Best score: 640\nHighest number: 9"});
}

TEST_F(ContainerViewControllerTest, AShareLeavesThePictureInThePicturesFolderWithTheText) {
  ScopedEnv pictures("XDG_PICTURES_DIR", scratch.at("Pictures").c_str());
  std::ofstream(host::ServiceSettings::filePath())
      << "<plist><dict><key>ShareIOSLink</key><string>https://dotvane.example/ios</string>"
      << "<key>ShareAndroidLink</key><string>https://dotvane.example/android</string></dict></plist>";
  host::ServiceSettings::reload();
  host::GameCenter center(scratch.at("leaderboards.plist"));
  ContainerViewController desk(&center);
  desk.loadView();
  const std::string shot = scratch.write("shot/237.png", "picture bytes");

  // The score goes into the text as it came, as text.
  EXPECT_TRUE(LinuxHelperBridge::getInstance()->systemShare("0812", shot));
  ASSERT_EQ(shown.size(), 1u);
  const std::string prefix =
      "Share|Puzzle game!I got 0812 in #Dotvane.iOS: https://dotvane.example/ios Android: "
      "https://dotvane.example/android\n\nThe picture is saved as ";
  ASSERT_EQ(shown[0].rfind(prefix, 0), 0u) << shown[0];
  const std::string saved = shown[0].substr(prefix.size());
  EXPECT_EQ(saved.rfind(scratch.at("Pictures") + "/Dotvane-", 0), 0u) << saved;
  EXPECT_EQ(slurp(saved), "picture bytes");

  // A picture that is not there, or a request without one, shares nothing.
  const host::Notification noPath{"SYSTEM_BUILTIN_SHARE", {{"score", DataValue("812")}}};
  EXPECT_FALSE(desk.share(noPath));
  EXPECT_FALSE(desk.share({"SYSTEM_BUILTIN_SHARE",
                           {{"score", DataValue("812")}, {"filepath", DataValue(scratch.at("none.png"))}}}));
  EXPECT_EQ(shown.size(), 1u);

  // Unset links leave their places empty.
  std::ofstream(host::ServiceSettings::filePath()) << "<plist><dict/></plist>";
  host::ServiceSettings::reload();
  EXPECT_EQ(ContainerViewController::shareText("5"), "Puzzle game!I got 5 in #Dotvane.iOS:  Android: ");
}

}  // namespace
}  // namespace test
}  // namespace vane
