// The screens around the board and the flow between them: the brand splash,
// its sign-in and how it leaves, the start screen's layout, buttons, dialogs
// and events, the pause dialog's way home, and the end of the program from
// the game.
#include "game/BoardTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventKeyboard.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TransitionScene.h"
#include "engine/widgets/ArmatureDataManager.h"
#include "engine/widgets/DataReaderHelper.h"
#include "game/DialogLayer.h"
#include "game/GameFlow.h"
#include "game/GameServiceClient.h"
#include "game/GuideLayer.h"
#include "game/LaunchLayer.h"
#include "game/QuitDialog.h"
#include "game/RatingDialog.h"
#include "game/ScreenResources.h"
#include "game/SettingDialog.h"
#include "game/SoundPlayer.h"
#include "game/StartLayer.h"
#include "game/UpgradeDialog.h"
#include "game/Utils.h"

namespace vane {
namespace test {
namespace {

constexpr int kFade = 40;  // frames of the 0.5 s fade at 80 a second
// Frames stepped while a screen's pictures load: the loader thread decodes in
// real time while frames are stepped as fast as they draw, so on a busy
// machine a load can span many frames. Waits stop as soon as they are met.
constexpr int kLoading = 6000;

// Where an eased move ends, up to float rounding.
::testing::AssertionResult near(const Vec2& actual, const Vec2& expected) {
  if (std::abs(actual.x - expected.x) < 0.01f && std::abs(actual.y - expected.y) < 0.01f) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not (" << expected.x << ", "
                                       << expected.y << ")";
}

class ScreenFlowTest : public BoardTest {
 protected:
  void TearDown() override {
    // Leave the search paths and the view as every test finds them.
    if (!_savedPaths.empty()) {
      FileUtils::getInstance()->setSearchPaths(_savedPaths);
      FileUtils::getInstance()->purgeCachedEntries();
    }
    driver->view()->setFrameSize(kWidth, kHeight);
    AppDelegate::configureView(driver->view(), ApplicationProtocol::Platform::IPHONE);
    BoardTest::TearDown();
  }

  void showScene(Scene* scene) {
    if (driver->director()->getRunningScene()) {
      driver->director()->replaceScene(scene);
    } else {
      driver->director()->runWithScene(scene);
    }
    frames(1);
  }

  template <typename T>
  T* running(int tag) const {
    Scene* scene = driver->director()->getRunningScene();
    return scene ? dynamic_cast<T*>(scene->getChildByTag(tag)) : nullptr;
  }

  // The start screen's decorations: five, each from (100 + i, 200) towards
  // (300, 400) with frame start{i + 1}.png.
  void scriptStartDecorations() {
    random.expect(5, 10, 5);
    for (int i = 0; i < 5; ++i) {
      random.expect(1, 1080, 100 + i);
      random.expect(1, 1920, 200);
      random.expect(1, 1080, 300);
      random.expect(1, 1920, 400);
      random.expect(1, 16, 1 + i);
    }
  }

  StartLayer* showStart() {
    scriptStartDecorations();
    showScene(StartLayer::createScene());
    StartLayer* start = running<StartLayer>(StartLayer::kSceneTag);
    EXPECT_TRUE(start);
    EXPECT_TRUE(runUntil([start] { return start->buttonsShown(); }, kLoading)) << "the buttons never came";
    return start;
  }

  void tap(const Vec2& at) {
    pushFinger(SDL_FINGERDOWN, 7, at);
    frames(1);
    pushFinger(SDL_FINGERUP, 7, at);
    frames(1);
  }

  // Puts a folder holding a broken copy of `file` in front of the search paths.
  void breakImage(const std::string& file) {
    _savedPaths = FileUtils::getInstance()->getSearchPaths();
    _broken.write("broken/" + file, "not an image");
    FileUtils::getInstance()->addSearchPath(_broken.at("broken"), true);
    FileUtils::getInstance()->purgeCachedEntries();
  }

  // Counts how often the running scene changes while `frames` frames run.
  int sceneChanges(int count) {
    int changes = 0;
    Scene* last = driver->director()->getRunningScene();
    for (int i = 0; i < count; ++i) {
      frames(1);
      Scene* now = driver->director()->getRunningScene();
      if (now != last) ++changes;
      last = now;
    }
    return changes;
  }

  ScratchDir _broken;
  std::vector<std::string> _savedPaths;
};

// --- The brand splash ---

TEST_F(ScreenFlowTest, TheBrandDropsInFadingAndThenTheSoundFollowsTheSettings) {
  for (bool musicOn : {true, false}) {
    SCOPED_TRACE(musicOn);
    UserDataStore::getInstance()->setMusicOn(musicOn);
    UserDataStore::getInstance()->setEffectOn(!musicOn);
    showScene(LaunchLayer::createScene());
    auto* launch = running<LaunchLayer>(LaunchLayer::kSceneTag);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->getColor(), Color3B(91, 171, 230));
    ASSERT_TRUE(runUntil([launch] { return launch->getStage() == LaunchLayer::Stage::Brand; }, kLoading));
    Node* brand = launch->getChildByTag(LaunchLayer::kBrandTag);
    ASSERT_TRUE(brand);
    EXPECT_EQ(brand->getPosition(), Vec2(540, 1400));
    EXPECT_EQ(brand->getOpacity(), 0);

    frames(38);  // the 0.5 s wait: still up there, still unseen
    EXPECT_EQ(brand->getPosition(), Vec2(540, 1400));
    EXPECT_EQ(brand->getOpacity(), 0);
    frames(60);  // halfway through the drop: fading in, on its way down
    EXPECT_GT(brand->getOpacity(), 60);
    EXPECT_LT(brand->getOpacity(), 200);
    EXPECT_LT(brand->getPositionY(), 1400);
    EXPECT_EQ(launch->getStage(), LaunchLayer::Stage::Brand) << "nothing is asked before the brand has landed";

    ASSERT_TRUE(runUntil([launch] { return launch->getStage() != LaunchLayer::Stage::Brand; }, 80));
    EXPECT_EQ(launch->getStage(), LaunchLayer::Stage::WaitingForSignIn);
    EXPECT_TRUE(near(brand->getPosition(), Vec2(540, 1200)));
    EXPECT_EQ(brand->getOpacity(), 255);
    // Music switched off still plays, at volume 0.
    EXPECT_EQ(SoundPlayer::getInstance()->musicVolume(), musicOn ? 0.5f : 0.0f);
    EXPECT_EQ(SoundPlayer::getInstance()->effectsVolume(), musicOn ? 0.0f : 0.5f);
  }
}

TEST_F(ScreenFlowTest, TheSplashLeavesOnceForTheFirstOfAnswerFailureAndWait) {
  enum class Answer { None, FailsInsideTheRequest, ConnectedJustBeforeTheWaitEnds };
  struct Case {
    Answer answer;
    int framesToLeave;  // after the sign-in was asked for
  };
  for (const Case& c : {Case{Answer::None, 240}, Case{Answer::FailsInsideTheRequest, 1},
                        Case{Answer::ConnectedJustBeforeTheWaitEnds, 232}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // An unavailable service answers from inside the request.
    PostCounter signIn("GAME_CENTER_AUTHENTICATE", [&c] {
      if (c.answer == Answer::FailsInsideTheRequest) GameServiceClient::getInstance()->onConnectionFailed();
    });
    scriptStartDecorations();
    showScene(LaunchLayer::createScene());
    auto* launch = running<LaunchLayer>(LaunchLayer::kSceneTag);
    Scene* launchScene = driver->director()->getRunningScene();
    // No sign-in before the brand has landed.
    ASSERT_TRUE(runUntil(
        [&] {
          const LaunchLayer::Stage stage = launch->getStage();
          const bool asked = stage == LaunchLayer::Stage::WaitingForSignIn || stage == LaunchLayer::Stage::Leaving;
          EXPECT_EQ(signIn.count, asked ? 1 : 0);
          return asked;
        },
        kLoading + 200));
    EventDispatcher* events = driver->director()->getEventDispatcher();

    int waited = 0;
    if (c.answer == Answer::ConnectedJustBeforeTheWaitEnds) {
      frames(230);
      waited = 230;
      ASSERT_EQ(driver->director()->getRunningScene(), launchScene);
      events->dispatchCustomEvent(LaunchLayer::kConnectedEvent);
      // A second answer right after the first changes nothing.
      events->dispatchCustomEvent(LaunchLayer::kConnectionFailedEvent);
    }
    ASSERT_TRUE(runUntil([&] { return ++waited, driver->director()->getRunningScene() != launchScene; }, 300));
    EXPECT_NEAR(waited, c.framesToLeave, 2);
    EXPECT_TRUE(dynamic_cast<TransitionScene*>(driver->director()->getRunningScene()));
    EXPECT_EQ(launch->getStage(), LaunchLayer::Stage::Leaving);

    // The wait runs out during the fade, and a late answer comes: one start screen.
    const int changes = sceneChanges(kFade + 240);
    EventDispatcher* later = driver->director()->getEventDispatcher();
    later->dispatchCustomEvent(LaunchLayer::kConnectedEvent);
    EXPECT_EQ(changes + sceneChanges(4), 1);
    EXPECT_TRUE(running<StartLayer>(StartLayer::kSceneTag));
    EXPECT_EQ(signIn.count, 1);
    EXPECT_TRUE(random.finished()) << random.problems();
  }
}

TEST_F(ScreenFlowTest, ASplashWithoutItsImageKeepsItsCourse) {
  breakImage(LaunchLayer::kBrandImage);
  showScene(LaunchLayer::createScene());
  auto* launch = running<LaunchLayer>(LaunchLayer::kSceneTag);
  ASSERT_TRUE(runUntil([launch] { return launch->getStage() == LaunchLayer::Stage::Brand; }, kLoading));
  EXPECT_FALSE(launch->getChildByTag(LaunchLayer::kBrandTag));
  frames(150);
  EXPECT_EQ(launch->getStage(), LaunchLayer::Stage::Brand);
  frames(20);
  EXPECT_EQ(launch->getStage(), LaunchLayer::Stage::WaitingForSignIn);
}

TEST_F(ScreenFlowTest, LeavingTheSplashWhileItsImageLoadsIsSafe) {
  showScene(LaunchLayer::createScene());
  // Gone before the loader answers: the answer must find no layer to call.
  showScene(Scene::create());
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  // The loader may still be decoding on a busy machine; its answer arrives on a later frame.
  TextureCache* textures = driver->director()->getTextureCache();
  EXPECT_TRUE(runUntil([textures] { return textures->getPendingAsyncCount() == 0; }, kLoading));
}

// --- Leaving a screen ---

// Each of the four screens has the editor-data manager forget its
// configuration files when it leaves: none lists a file, so the manager is
// only asked into being.
TEST_F(ScreenFlowTest, EveryScreenAsksTheEditorDataManagerWhenItLeaves) {
  struct Case {
    const char* label;
    std::function<void()> show;
  };
  const Case cases[] = {
      {"launch", [this] { showScene(LaunchLayer::createScene()); }},
      {"start", [this] { showStart(); }},
      {"guide",
       [this] {
         Scene* scene = GuideLayer::createScene();
         auto* guide = static_cast<GuideLayer*>(scene->getChildByTag(GuideLayer::kSceneTag));
         showScene(scene);
         EXPECT_TRUE(runUntil([guide] { return guide->isInputEnabled(); }, kLoading));
       }},
      {"board", [this] { open(boardText({{0, 0, 1}, {0, 1, 2}})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.show();
    editordata::ArmatureDataManager::destroyInstance();
    frames(1);
    ASSERT_EQ(editordata::ArmatureDataManager::peekInstance(), nullptr);
    showScene(Scene::create());
    EXPECT_NE(editordata::ArmatureDataManager::peekInstance(), nullptr);
  }
  editordata::ArmatureDataManager::destroyInstance();
  editordata::DataReaderHelper::purge();
}

// A configuration file a screen lists is forgotten when it leaves: what the
// file brought in goes, with its record.
TEST_F(ScreenFlowTest, LeavingAScreenForgetsTheConfigurationFilesItLists) {
  editordata::ArmatureDataManager* armatures = editordata::ArmatureDataManager::getInstance();
  for (const char* file : {"hero.json", "villain.json"}) armatures->addSpriteFrameFile("absent.plist", file);
  ScreenResources resources({}, {}, {"hero.json", "villain.json"});
  resources.unload();
  EXPECT_EQ(armatures->getRelativeDataCount(), 0u);
  editordata::ArmatureDataManager::destroyInstance();
  editordata::DataReaderHelper::purge();
}

// --- The start screen ---

TEST_F(ScreenFlowTest, TheStartScreenLaysOutByDeviceClass) {
  struct Case {
    int viewHeight;  // of a 270 wide view
    int deviceClass;
    float originY;
    float titleY, titleHiY, playY, settingY, bestY;  // above the middle of the visible area
  };
  for (const Case& c : {Case{480, 0, 0, 540, 740, -220, -440, -660}, Case{405, 1, 150, 480, 680, -200, -420, -640}}) {
    SCOPED_TRACE(c.deviceClass);
    driver->view()->setFrameSize(kWidth, static_cast<float>(c.viewHeight));
    AppDelegate::configureView(driver->view(), ApplicationProtocol::Platform::IPHONE);
    ASSERT_EQ(Utils::getDeviceClass(), c.deviceClass);
    ASSERT_EQ(driver->director()->getVisibleOrigin().y, c.originY);
    const int checkPoints = UserDataStore::getInstance()->getRateUsCheckPointCount();
    StartLayer* start = showStart();
    ASSERT_TRUE(start);
    const float m = driver->director()->getVisibleOrigin().y + driver->director()->getVisibleSize().height / 2;
    EXPECT_TRUE(near(start->getChildByTag(StartLayer::kTitleTag)->getPosition(), Vec2(540, m + c.titleY)));
    EXPECT_TRUE(near(start->getChildByTag(StartLayer::kTitleHiTag)->getPosition(), Vec2(880, m + c.titleHiY)));
    Node* menu = start->getChildByTag(StartLayer::kMenuTag);
    ASSERT_TRUE(menu);
    const struct {
      int tag;
      Vec2 at;
    } buttons[] = {{StartLayer::kPlayTag, Vec2(400, m + c.playY)},
                   {StartLayer::kHelpTag, Vec2(820, m + c.playY)},
                   {StartLayer::kSettingTag, Vec2(540, m + c.settingY)},
                   {StartLayer::kBestTag, Vec2(540, m + c.bestY)}};
    for (const auto& b : buttons) {
      Node* item = menu->getChildByTag(b.tag);
      ASSERT_TRUE(item) << b.tag;
      EXPECT_EQ(item->getPosition(), b.at) << b.tag;
      EXPECT_FLOAT_EQ(item->getScale(), 1.0f) << b.tag;
      EXPECT_EQ(item->getOpacity(), 255) << b.tag;
    }
    // The buttons' arrival is a rating check point.
    EXPECT_EQ(UserDataStore::getInstance()->getRateUsCheckPointCount(), checkPoints + 1);
    // The decorations start where they were drawn, unseen.
    EXPECT_TRUE(random.finished()) << random.problems();
    // The decorations drift from where they were drawn towards (300, 400).
    int decorations = 0;
    for (Node* child : start->getChildren()) {
      if (child->getLocalZOrder() != 0) continue;
      const Vec2 from(100.0f + decorations++, 200);
      EXPECT_GT(child->getPositionX(), from.x);
      EXPECT_LT(child->getPositionX(), 300);
      EXPECT_GT(child->getPositionY(), from.y);
      EXPECT_LT(child->getPositionY(), 400);
      EXPECT_GT(child->getRotation(), 0);
    }
    EXPECT_EQ(decorations, 5);
  }
}

TEST_F(ScreenFlowTest, TheButtonsGrowOneAfterAnother) {
  scriptStartDecorations();
  showScene(StartLayer::createScene());
  auto* start = running<StartLayer>(StartLayer::kSceneTag);
  ASSERT_TRUE(runUntil([start] { return start->getChildByTag(StartLayer::kMenuTag) != nullptr; }, kLoading));
  Node* menu = start->getChildByTag(StartLayer::kMenuTag);
  for (int tag : {StartLayer::kPlayTag, StartLayer::kSettingTag, StartLayer::kBestTag}) {
    EXPECT_FLOAT_EQ(menu->getChildByTag(tag)->getScale(), 0.1f);
    EXPECT_EQ(menu->getChildByTag(tag)->getOpacity(), 0);
  }
  frames(20);  // 0.25 s: only play and help have started
  EXPECT_GT(menu->getChildByTag(StartLayer::kPlayTag)->getOpacity(), 0);
  EXPECT_GT(menu->getChildByTag(StartLayer::kHelpTag)->getOpacity(), 0);
  EXPECT_EQ(menu->getChildByTag(StartLayer::kSettingTag)->getOpacity(), 0);
  frames(20);  // 0.5 s: the settings button too, not yet the leaderboards
  EXPECT_GT(menu->getChildByTag(StartLayer::kSettingTag)->getOpacity(), 0);
  EXPECT_EQ(menu->getChildByTag(StartLayer::kBestTag)->getOpacity(), 0);
  EXPECT_FALSE(start->buttonsShown());
  ASSERT_TRUE(runUntil([start] { return start->buttonsShown(); }, 60));
}

TEST_F(ScreenFlowTest, AStartScreenWithoutItsSheetStillBuildsAndCountsTheCheckPoint) {
  breakImage("start.png");
  random.expect(5, 10, 5);
  for (int i = 0; i < 25; ++i) random.push(1);  // the decorations' draws are all taken
  showScene(StartLayer::createScene());
  auto* start = running<StartLayer>(StartLayer::kSceneTag);
  ASSERT_TRUE(runUntil([start] { return start->buttonsShown(); }, kLoading));
  EXPECT_FALSE(start->getChildByTag(StartLayer::kTitleTag));
  EXPECT_TRUE(start->getChildByTag(StartLayer::kMenuTag));
  EXPECT_EQ(UserDataStore::getInstance()->getRateUsCheckPointCount(), 1);
  EXPECT_TRUE(random.finished()) << random.problems();
}

TEST_F(ScreenFlowTest, PlayLeadsToTheGuideUntilItWasWatchedThenToTheBoard) {
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched);
    UserDataStore::getInstance()->setWatchGuide(watched);
    UserDataStore::getInstance()->saveRound(boardText({{3, 3, 7}}), 12, 2, 5);
    showStart();
    SoundPlayer::getInstance()->clearPlayedEffects();
    if (watched) scriptDecorations();
    tap(Vec2(400, 740));
    EXPECT_EQ(SoundPlayer::getInstance()->playedEffects(), std::vector<std::string>{SoundPlayer::kClick});
    if (!watched) {
      ASSERT_TRUE(runUntil([this] { return running<GuideLayer>(GuideLayer::kSceneTag) != nullptr; }, kFade + 10));
      EXPECT_FALSE(running<GameLayer>(GameLayer::kSceneTag));
      // Entering the guide counts as watching it.
      EXPECT_TRUE(UserDataStore::getInstance()->isWatchGuide());
      continue;
    }
    ASSERT_TRUE(runUntil([this] { return (layer = running<GameLayer>(GameLayer::kSceneTag)) != nullptr; }, kFade + 10));
    ASSERT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, kLoading));
    EXPECT_EQ(value(3, 3), 7);
    EXPECT_EQ(layer->getScore(), 12);
  }
}

TEST_F(ScreenFlowTest, TheBackKeyClosesTheLastDialogFirst) {
  StartLayer* start = showStart();
  Scene* scene = driver->director()->getRunningScene();
  start->openDialog(Node::create(), DialogLayer::kSettingTag);
  start->openDialog(Node::create(), DialogLayer::kUpgradeTag);
  start->openDialog(Node::create(), DialogLayer::kStartRatingTag);
  EXPECT_EQ(scene->getChildByTag(DialogLayer::kUpgradeTag)->getLocalZOrder(), StartLayer::kDialogZOrder);
  // The rating dialog closed by its button; the upgrade notice stays open.
  start->closeDialog(DialogLayer::kStartRatingTag);
  EXPECT_TRUE(scene->getChildByTag(DialogLayer::kUpgradeTag));

  EventKeyboard back(EventKeyboard::KeyCode::KEY_BACK, false);
  driver->director()->getEventDispatcher()->dispatchEvent(&back);
  EXPECT_FALSE(scene->getChildByTag(DialogLayer::kUpgradeTag));
  EXPECT_TRUE(scene->getChildByTag(DialogLayer::kSettingTag));
  EXPECT_EQ(start->getDialogTags(), std::vector<int>{DialogLayer::kSettingTag});
  // Other keys do nothing.
  EventKeyboard other(EventKeyboard::KeyCode::KEY_NONE, false);
  driver->director()->getEventDispatcher()->dispatchEvent(&other);
  EXPECT_EQ(start->getDialogTags(), std::vector<int>{DialogLayer::kSettingTag});

  // With nothing left open the back key asks whether to quit; once more closes that.
  driver->director()->getEventDispatcher()->dispatchEvent(&back);
  EXPECT_TRUE(start->getDialogTags().empty());
  driver->director()->getEventDispatcher()->dispatchEvent(&back);
  EXPECT_EQ(start->getDialogTags(), std::vector<int>{DialogLayer::kQuitTag});
  EXPECT_TRUE(dynamic_cast<QuitDialog*>(scene->getChildByTag(DialogLayer::kQuitTag)));
  driver->director()->getEventDispatcher()->dispatchEvent(&back);
  EXPECT_FALSE(scene->getChildByTag(DialogLayer::kQuitTag));
  EXPECT_TRUE(start->getDialogTags().empty());
}

TEST_F(ScreenFlowTest, TheButtonsOpenTheirDialogOrScreenAndSendTheirEvents) {
  StartLayer* start = showStart();
  Scene* scene = driver->director()->getRunningScene();
  LoggedEvents events;
  PostCounter leaderboard("GAME_CENTER_OPEN_LEANDERBOARD");
  SoundPlayer::getInstance()->clearPlayedEffects();

  tap(Vec2(540, 520));  // settings
  EXPECT_TRUE(dynamic_cast<SettingDialog*>(scene->getChildByTag(DialogLayer::kSettingTag)));
  EXPECT_EQ(start->getDialogTags(), std::vector<int>{DialogLayer::kSettingTag});
  start->closeDialog(DialogLayer::kSettingTag);
  tap(Vec2(540, 300));  // leaderboards
  EXPECT_EQ(leaderboard.count, 1);
  EXPECT_TRUE(start->getDialogTags().empty());
  tap(Vec2(820, 740));  // help
  ASSERT_TRUE(runUntil([this] { return running<GuideLayer>(GuideLayer::kSceneTag) != nullptr; }, kFade + 10));
  EXPECT_EQ(SoundPlayer::getInstance()->playedEffects(), std::vector<std::string>(3, SoundPlayer::kClick));
  EXPECT_EQ(events.since(),
            (std::vector<std::string>{"start\tsetting", "start\tbest", "start\thelp", "guide\tenter"}));
}

TEST_F(ScreenFlowTest, TheUpgradeNoticeAndTheRatingPromptOpenOnceTheButtonsAreThere) {
  struct Case {
    int revision;
    int checkPointsBefore;
    bool rated;
    std::vector<int> opened;  // in order
  };
  const Case cases[] = {
      {1, 0, false, {}},
      {1004, 4, false, {DialogLayer::kStartRatingTag}},
      {1005, 0, false, {DialogLayer::kUpgradeTag}},
      {1005, 4, true, {DialogLayer::kUpgradeTag}},
      {2000, 9, false, {DialogLayer::kUpgradeTag, DialogLayer::kStartRatingTag}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revision * 100 + c.checkPointsBefore);
    setLatestRevision(c.revision);
    UserDataStore::getInstance()->setRateUsCheckPointCount(c.checkPointsBefore);
    UserDataStore::getInstance()->setRatedUs(c.rated);
    StartLayer* start = showStart();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->getDialogTags(), c.opened);
    Scene* scene = driver->director()->getRunningScene();
    const bool upgrade = c.revision > 1004;
    const bool rating = !c.rated && (c.checkPointsBefore + 1) % 5 == 0;
    EXPECT_EQ(dynamic_cast<UpgradeDialog*>(scene->getChildByTag(DialogLayer::kUpgradeTag)) != nullptr, upgrade);
    EXPECT_EQ(dynamic_cast<RatingDialog*>(scene->getChildByTag(DialogLayer::kStartRatingTag)) != nullptr, rating);
    if (upgrade && rating) {
      // The rating dialog lies above the notice; closing it leaves the notice open.
      EXPECT_GT(scene->getChildByTag(DialogLayer::kStartRatingTag)->getOrderOfArrival(),
                scene->getChildByTag(DialogLayer::kUpgradeTag)->getOrderOfArrival());
      start->closeDialog(DialogLayer::kStartRatingTag);
      EXPECT_TRUE(scene->getChildByTag(DialogLayer::kUpgradeTag));
      EXPECT_EQ(start->getDialogTags(), std::vector<int>{DialogLayer::kUpgradeTag});
    }
  }
  setLatestRevision(1);
}

TEST(StartScreen, TheUpgradeNoticeIsOnlyForANewerRevision) {
  for (const auto& c : std::vector<std::pair<int, bool>>{{1, false}, {1004, false}, {1005, true}, {2000, true}}) {
    EXPECT_EQ(StartLayer::isUpgradeAvailable(c.first), c.second) << c.first;
  }
}

// --- Between the screens ---

TEST_F(ScreenFlowTest, HomeFromThePauseDialogSavesTheRoundAndPlayResumesIt) {
  UserDataStore::getInstance()->setWatchGuide(true);
  open(boardText({{0, 0, 3}, {0, 1, 3}}), 40, 2, 7);
  tap(Vec2(920, 1720));  // the board's settings button opens the pause dialog
  frames(50);
  ASSERT_TRUE(driver->director()->getRunningScene()->getChildByTag(DialogLayer::kPauseTag));
  UserDataStore::getInstance()->clearRound();
  scriptStartDecorations();
  tap(Vec2(540, 1200));  // home
  EXPECT_EQ(UserDataStore::getInstance()->getRoundMapString(), boardText({{0, 0, 3}, {0, 1, 3}}));
  EXPECT_EQ(UserDataStore::getInstance()->getRoundScore(), 40);
  auto startShown = [this] {
    auto* start = running<StartLayer>(StartLayer::kSceneTag);
    return start && start->buttonsShown();
  };
  ASSERT_TRUE(runUntil(startShown, kLoading));
  // Going to the background on the start screen saves nothing.
  UserDataStore::getInstance()->clearRound();
  GameFlow::getInstance()->saveRunningRound();
  EXPECT_FALSE(UserDataStore::getInstance()->hasSavedRound());
  UserDataStore::getInstance()->saveRound(boardText({{0, 0, 3}, {0, 1, 3}}), 40, 2, 7);

  scriptDecorations();
  tap(Vec2(400, 740));  // play
  ASSERT_TRUE(runUntil(
      [this] {
        layer = running<GameLayer>(GameLayer::kSceneTag);
        return layer && layer->isInputEnabled();
      },
      kLoading));
  EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), boardText({{0, 0, 3}, {0, 1, 3}}));
  EXPECT_EQ(layer->getScore(), 40);
  EXPECT_EQ(layer->getLuckyCount(), 2);
  EXPECT_EQ(layer->getUndoCount(), 7);
}

TEST_F(ScreenFlowTest, QuitReportsTheEndWritesThePreferencesAndStopsTheMainLoopWithSuccess) {
  host::FixedStepClock clock(0, 1.0 / 60);
  host::RunLoop loop(&clock);
  VNDirectorCaller::setRunLoop(&loop);
  // A change whose write failed: the preferences file's place is taken by a folder.
  UserDefault* prefs = UserDefault::getInstance();
  const std::string file = prefs->store().path();
  ::unlink(file.c_str());
  ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
  UserDataStore::getInstance()->setBestScore(321);
  ASSERT_TRUE(prefs->store().hasUnsavedChanges());
  ASSERT_EQ(::rmdir(file.c_str()), 0);

  LoggedEvents events;
  GameFlow::getInstance()->quit();
  VNDirectorCaller::setRunLoop(nullptr);
  EXPECT_EQ(events.since(), std::vector<std::string>{"_session\tterminate"});
  EXPECT_TRUE(loop.isQuitting());
  EXPECT_FALSE(prefs->store().hasUnsavedChanges());
  std::ifstream written(file);
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("321"), std::string::npos);
}

}  // namespace
}  // namespace test
}  // namespace vane
