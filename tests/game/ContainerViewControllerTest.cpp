// The platform shell's service desk on the local game service and share
// sheet: the game's requests go out through its clients and bridges, as in
// play, and come back as sign-in answers, leaderboard records, a shown
// leaderboard and a picture in the pictures folder. Then the window's side:
// the content controller's and the container's answers and the layout.
#include "game/BoardTestSupport.h"

#include <fstream>
#include <functional>
#include <map>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/GameCenter.h"
#include "engine/platform/host/MessageBox.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/ServiceSettings.h"
#include "engine/platform/linux/Application.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNCustomUITextField.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/scene/Scene.h"
#include "game/GameServiceClient.h"
#include "game/platform/ContainerViewController.h"
#include "game/platform/LinuxHelperBridge.h"
#include "game/platform/RootViewController.h"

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

// Each call-out of the desk (the sign-in answers, the leaderboard screen, the
// share sheet's box) may let go of the desk: nothing of it is read after.
// (A sign-out answer read the desk's state after telling its listeners.)
TEST_F(ContainerViewControllerTest, ADeskLetGoOfByItsOwnCallOutIsNotTouchedAgain) {
  enum class Where { kConnected, kFailed, kShown };
  struct Case {
    const char* name;
    Where where;
    std::function<void(host::GameCenter&, ContainerViewController*)> run;
  };
  const Case cases[] = {
      {"answered signed in at once", Where::kConnected,
       [](host::GameCenter&, ContainerViewController*) { GameServiceClient::getInstance()->authenticate(); }},
      {"answered signed in by the change", Where::kConnected,
       [](host::GameCenter& center, ContainerViewController*) {
         center.setSignedIn(false);
         GameServiceClient::getInstance()->authenticate();
       }},
      {"answered signed out by the change", Where::kFailed,
       [](host::GameCenter& center, ContainerViewController* desk) {
         desk->gameCenterAuthenticate();
         center.setSignedIn(false);
       }},
      {"leaderboards shown", Where::kShown,
       [](host::GameCenter&, ContainerViewController* desk) {
         desk->gameCenterAuthenticate();
         GameServiceClient::getInstance()->openLeaderboard();
       }},
      {"picture shared", Where::kShown,
       [this](host::GameCenter&, ContainerViewController*) {
         LinuxHelperBridge::getInstance()->systemShare("812", scratch.write("shot.png", "picture bytes"));
       }},
  };
  EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::GameCenter center(scratch.at("leaderboards.plist"));
    auto* desk = new ContainerViewController(&center);
    desk->loadView();
    bool gone = false;
    auto letGo = [&] {
      if (gone) return;
      gone = true;
      delete desk;
    };
    EventListenerCustom* listener = nullptr;
    if (c.where == Where::kShown) {
      host::MessageBox::setSink([&](const std::string&, const std::string&) { letGo(); });
    } else {
      listener = dispatcher->addCustomEventListener(c.where == Where::kConnected ? kConnected : kFailed,
                                                    [&](EventCustom*) { letGo(); });
    }
    c.run(center, desk);
    EXPECT_TRUE(gone);
    if (listener) dispatcher->removeEventListener(listener);
    host::MessageBox::setSink(nullptr);
    if (!gone) delete desk;
  }
}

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
  // The leaderboard screen is presented while it shows and dismissed once
  // the player is done with it.
  host::MessageBox::setSink([&](const std::string& title, const std::string& text) {
    shown.push_back(title + "|" + text + "|" + desk.presentedViewController());
  });
  client->openLeaderboard();
  EXPECT_EQ(shown, std::vector<std::string>{"Leaderboards|Best score: 640\nHighest number: 9|leaderboards"});
  EXPECT_EQ(desk.presentedViewController(), "");
  desk.gameCenterViewControllerDidFinish();  // nothing presented: nothing changes
  EXPECT_EQ(desk.presentedViewController(), "");
}

// Records what a rotation tells the application.
struct ScreenSizeRecorder : Application {
  bool applicationDidFinishLaunching() override { return true; }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
  void applicationScreenSizeChanged(int width, int height) override { sizes.emplace_back(width, height); }
  std::vector<std::pair<int, int>> sizes;
};

// The window's questions: the content controller answers them, the
// container passes its answers on, and a container without content answers
// for the portrait window.
TEST_F(ContainerViewControllerTest, TheRootAndTheContainerAnswerTheWindowsQuestions) {
  RootViewController root;
  host::GameCenter center(scratch.at("leaderboards.plist"));
  ContainerViewController container(&root, &center);
  ContainerViewController bare(&center);
  using O = InterfaceOrientation;
  struct Case {
    O orientation;
    bool autorotates;
  };
  const Case cases[] = {{O::Unknown, false},       {O::Portrait, false},     {O::PortraitUpsideDown, false},
                        {O::LandscapeRight, true}, {O::LandscapeLeft, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(root.shouldAutorotateToInterfaceOrientation(c.orientation), c.autorotates) << int(c.orientation);
  }
  struct Answer {
    const char* question;
    unsigned root, container, bare;
  };
  const Answer answers[] = {
      {"supportedInterfaceOrientations", root.supportedInterfaceOrientations(),
       container.supportedInterfaceOrientations(), bare.supportedInterfaceOrientations()},
      {"preferredInterfaceOrientationForPresentation", unsigned(root.preferredInterfaceOrientationForPresentation()),
       unsigned(container.preferredInterfaceOrientationForPresentation()),
       unsigned(bare.preferredInterfaceOrientationForPresentation())},
  };
  const Answer expected[] = {{"supportedInterfaceOrientations", 26, 26, 2},
                             {"preferredInterfaceOrientationForPresentation", 1, 1, 1}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(answers[i].root, expected[i].root) << answers[i].question;
    EXPECT_EQ(answers[i].container, expected[i].container) << answers[i].question;
    EXPECT_EQ(answers[i].bare, expected[i].bare) << answers[i].question;
  }
  EXPECT_TRUE(root.shouldAutorotate());
  EXPECT_TRUE(root.prefersStatusBarHidden());
  EXPECT_EQ(container.contentViewController(), &root);

  // After a rotation the application hears the pixel size of the view the
  // director shows.
  ScreenSizeRecorder app;
  root.didRotateFromInterfaceOrientation(O::Portrait);
  EXPECT_EQ(app.sizes, (std::vector<std::pair<int, int>>{{kWidth, kHeight}}));
}

// The root letting go of its view runs the view's end, whose fields' owners
// hear their editing dropped: one that asks the root for its view, or gives
// it another, finds the old one already gone from the root.
TEST_F(ContainerViewControllerTest, TheRootsViewGoingTellsItsFieldsAfterTheRootLetGoOfIt) {
  driver->show(Scene::create());
  VNEAGLView* view = VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
  ASSERT_NE(view, nullptr);
  RootViewController root;
  root.setView(view);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the root is its only holder
  driver->view()->makeCurrent();
  VNCustomUITextField field(Rect(0, 0, 60, 30));
  view->addTextField(&field);
  VNEAGLView* seen = view;
  field.editingDropped = [&] {
    seen = root.view();
    root.setView(nullptr);
  };
  root.setView(nullptr);
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(root.view(), nullptr);
  EXPECT_EQ(field.superview(), nullptr);
  driver->view()->makeCurrent();
}

// The window's layout pass: the content view takes the container's bounds
// (the screen's), its buffers follow, and one frame is drawn at once.
TEST_F(ContainerViewControllerTest, TheLayoutGivesTheContentViewTheContainersBoundsAndDrawsAFrame) {
  driver->show(Scene::create());
  VNEAGLView* view = driver->view()->getEAGLView();
  const Rect before = view->getBounds();
  RootViewController root;
  root.setView(view);
  host::GameCenter center(scratch.at("leaderboards.plist"));
  ContainerViewController container(&root, &center);
  container.viewDidLayoutSubviews();
  EXPECT_EQ(view->getBounds().size, before.size) << "no bounds before the view is loaded";
  container.loadView();
  EXPECT_TRUE(container.bounds().equals(GLView::mainScreenBounds()));
  ASSERT_NE(container.bounds().size, before.size) << "the test needs a change of size";

  const unsigned long long presented = driver->surface()->framesPresented();
  driver->clock().advance();
  container.layoutWindow();
  EXPECT_TRUE(view->getBounds().equals(container.bounds()));
  EXPECT_EQ(view->surfaceSize(), container.bounds().size);
  EXPECT_EQ(driver->surface()->framesPresented(), presented + 1);

  view->setFrame(before);
  view->layoutSubviews();
  EXPECT_EQ(view->surfaceSize(), before.size);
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
