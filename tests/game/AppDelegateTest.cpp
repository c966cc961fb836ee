// The launch steps of the application delegate and the game flow's steps
// that the board relies on.
#include "game/AppDelegate.h"

#include <climits>
#include <gtest/gtest.h>

#include <csignal>

#include "engine/foundation/FileUtils.h"
#include "game/BoardTestSupport.h"
#include "game/GameFlow.h"
#include "game/Utils.h"
#include "game/platform/AppController.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/host/Screen.h"
#include "support/ScopedEnv.h"

namespace vane {
namespace test {
namespace {

// Each expected list is built the same way: the three shared default folders first, then the
// language's own images folder if the case names one, and default/images last. Both Chinese
// locales share the cn folder, and the locales with a null entry get only the defaults.
TEST(AppDelegateLaunch, SearchPathsPutSoundAndFontsBeforeTheLanguagesImagesAndTheDefaultLast) {
  struct Case {
    const char* locale;
    const char* images;
  };
  for (const Case& c : {Case{"zh_CN.UTF-8", "cn/images"}, Case{"zh_TW.UTF-8", "cn/images"},
                        Case{"de_DE.UTF-8", "de/images"}, Case{"es_ES", "es/images"}, Case{"ko_KR", "ko/images"},
                        Case{"ja_JP.UTF-8", "jp/images"}, Case{"it_IT", nullptr}, Case{"fr_FR.UTF-8", nullptr},
                        Case{"C", nullptr}}) {
    // The locale string is first turned into a code and then into a DisplayLanguage, so the test
    // covers both conversions together. For example, "ja_JP.UTF-8" must end up with jp/images
    // placed just before default/images.
    const DisplayLanguage language = Application::languageOfCode(Application::languageCodeOf(c.locale));
    std::vector<std::string> expected = {"default/effect", "default/fonts", "default/music"};
    if (c.images) expected.push_back(c.images);
    expected.push_back("default/images");
    EXPECT_EQ(AppDelegate::searchPathsFor(language), expected) << c.locale;
  }
}

TEST(AppDelegateLaunch, DefaultImagesStandInForWhatALanguageFolderLacks) {
  ScratchDir root;
  // There are three files in the default images folder, and the Japanese folder holds only
  // b.plist.
  for (const char* name : {"a.png", "b.plist", "c.png"}) root.write(std::string("default/images/") + name, "x");
  root.write("jp/images/b.plist", "x");
  // A subfolder of default/images never shows up among the missing names, so only files are
  // compared.
  root.mkdir("default/images/folder");
  // The Japanese folder lacks a.png and c.png. Korean has no folder at all in the scratch tree, so
  // all three files are missing. French gets an empty list because it has no images folder of its
  // own in the search paths above.
  EXPECT_EQ(AppDelegate::missingImagesFor(root.path(), DisplayLanguage::JAPANESE),
            (std::vector<std::string>{"a.png", "c.png"}));
  EXPECT_EQ(AppDelegate::missingImagesFor(root.path(), DisplayLanguage::KOREAN),
            (std::vector<std::string>{"a.png", "b.plist", "c.png"}));
  EXPECT_TRUE(AppDelegate::missingImagesFor(root.path(), DisplayLanguage::FRENCH).empty());
  // The shipped language folders are whole.
  for (DisplayLanguage language : {DisplayLanguage::CHINESE, DisplayLanguage::GERMAN, DisplayLanguage::SPANISH,
                                   DisplayLanguage::KOREAN, DisplayLanguage::JAPANESE}) {
    // This runs against the real resources tree, so a file added to default/images without copies
    // in every shipped language folder fails here.
    EXPECT_TRUE(AppDelegate::missingImagesFor(std::string(VANE_SOURCE_DIR) + "/resources", language).empty())
        << static_cast<int>(language);
  }
}

TEST(AppDelegateLaunch, ATestSeedComesFromTheEnvironmentAndIsChecked) {
  struct Case {
    const char* text;  // null: not set
    bool ok;
    bool given;
    uint32_t seed;
  };
  // Only the unset case reports given as false; any set value is reported as given, even when it
  // is invalid. A value is accepted only as plain decimal digits in the uint32 range, with
  // 4294967295 as the largest. One more than that, a sign, trailing letters, a leading space or an
  // empty string are all refused.
  for (const Case& c : {Case{nullptr, true, false, 0}, Case{"0", true, true, 0}, Case{"42", true, true, 42},
                        Case{"4294967295", true, true, 4294967295u}, Case{"4294967296", false, true, 0},
                        Case{"-1", false, true, 0}, Case{"12abc", false, true, 0}, Case{"", false, true, 0},
                        Case{" 5", false, true, 0}, Case{"99999999999999999999999", false, true, 0}}) {
    ScopedEnv env("DOTVANE_SEED", c.text);
    uint32_t seed = 0;
    bool given = false;
    std::string error;
    // When parsing fails, the seed is not checked; the error text only has to name the variable.
    EXPECT_EQ(AppDelegate::gameSeedFromEnvironment(&seed, &given, &error), c.ok) << (c.text ? c.text : "(unset)");
    EXPECT_EQ(given, c.given);
    if (c.ok) {
      EXPECT_EQ(seed, c.seed);
    } else {
      EXPECT_NE(error.find("DOTVANE_SEED"), std::string::npos) << error;
    }
  }
}

TEST(AppDelegateLaunch, OnlyTheTabletOptionIsTaken) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    bool tablet;
  };
  // The program name alone is accepted with tablet off, and "--tablet" may appear more than once.
  // Any other argument fails, including "tablet" without dashes.
  for (const Case& c : {Case{{"dotvane"}, true, false}, Case{{"dotvane", "--tablet"}, true, true},
                        Case{{"dotvane", "--tablet", "--tablet"}, true, true}, Case{{"dotvane", "--phone"}, false, false},
                        Case{{"dotvane", "tablet"}, false, false}}) {
    AppController::Options options;
    std::string error;
    // The vector's array of const char* serves as argv, and its size serves as argc.
    EXPECT_EQ(AppController::parseArguments(static_cast<int>(c.args.size()), c.args.data(), &options, &error), c.ok)
        << c.args.back();
    if (c.ok) {
      EXPECT_EQ(options.tablet, c.tablet);
    } else {
      // The error must quote the argument that was refused, which in every failing case here is
      // the last one.
      EXPECT_NE(error.find(c.args.back()), std::string::npos) << error;
    }
  }
}

TEST(AppDelegateLaunch, TheSeedMixesTheSecondsAndKeepsTheLow32Bits) {
  EXPECT_EQ(AppDelegate::seedFor(0), 0u);
  // The expected seed is the seconds times 1000 plus the seconds divided by 1000. For 1234567 that
  // gives 1234567000 + 1234 = 1234568234, which still fits in 32 bits.
  EXPECT_EQ(AppDelegate::seedFor(1234567), 1234567u * 1000u + 1234u);
  const long long now = 1800000000LL;  // overflows 32 bits once multiplied
  // The expectation is computed in long long and only then cast, so only the low 32 bits of the
  // true sum are compared.
  EXPECT_EQ(AppDelegate::seedFor(now), static_cast<uint32_t>(now * 1000 + now / 1000));
}

// The phone design is 1080 by 1920 (9:16) and the tablet design is 1536 by 2048 (3:4), both
// portrait.
TEST(AppDelegateLaunch, DesignSizeByPlatform) {
  float w = 0, h = 0;
  AppDelegate::designSizeFor(ApplicationProtocol::Platform::IPHONE, &w, &h);
  EXPECT_EQ(w, 1080);
  EXPECT_EQ(h, 1920);
  AppDelegate::designSizeFor(ApplicationProtocol::Platform::IPAD, &w, &h);
  EXPECT_EQ(w, 1536);
  EXPECT_EQ(h, 2048);
}

using GameFlowTest = BoardTest;

TEST_F(GameFlowTest, TheViewShowsTheDesignAndTheDeviceClassFollowsIt) {
  const Size visible = driver->director()->getVisibleSize();
  EXPECT_EQ(visible.width, 1080);
  EXPECT_EQ(visible.height, 1920);
  EXPECT_EQ(Utils::getDeviceClass(), 0);
  // The game's files are found by bare name.
  EXPECT_NE(FileUtils::getInstance()->fullPathForFilename("game.plist"), "game.plist");
  EXPECT_NE(FileUtils::getInstance()->fullPathForFilename("score_fnt.fnt"), "score_fnt.fnt");
}

TEST_F(GameFlowTest, ATabletShowsItsWholeDesignAsDeviceClass4) {
  // The idiom is switched back to phone before any assertion, so a failed ASSERT cannot leave
  // tablet bounds behind for later tests.
  host::Screen::setIdiom(host::Screen::Idiom::Tablet);
  const Rect tablet = GLView::mainScreenBounds();
  host::Screen::setIdiom(host::Screen::Idiom::Phone);
  EXPECT_EQ(GLView::mainScreenBounds().size, Size(540, 960));
  ASSERT_EQ(tablet.size, Size(600, 800));
  // The tablet's window at half size.
  driver->view()->setFrameSize(tablet.size.width / 2, tablet.size.height / 2);
  AppDelegate::configureView(driver->view(), ApplicationProtocol::Platform::IPAD);
  EXPECT_EQ(driver->director()->getVisibleSize(), Size(1536, 2048));
  EXPECT_EQ(Utils::getDeviceClass(), 4);
  // A phone's window keeps its 9:16 design whole too.
  driver->view()->setFrameSize(kWidth, kHeight);
  AppDelegate::configureView(driver->view(), ApplicationProtocol::Platform::IPHONE);
  EXPECT_EQ(driver->director()->getVisibleSize(), Size(1080, 1920));
  EXPECT_EQ(Utils::getDeviceClass(), 0);
}

TEST_F(GameFlowTest, TheResumeStepGivesTheBoardOneCheckPointHalfASecondLater) {
  open(boardText({{1, 1, 4}}));
  UserDataStore* store = UserDataStore::getInstance();
  const int before = store->getRateUsCheckPointCount();
  GameFlow::getInstance()->resume();
  // Nothing is recorded by frame 38 and exactly one check point is recorded by frame 42. No second
  // one comes in the following 80 frames, so resume schedules a single delayed step.
  frames(38);
  EXPECT_EQ(store->getRateUsCheckPointCount(), before);
  frames(4);
  EXPECT_EQ(store->getRateUsCheckPointCount(), before + 1);
  frames(80);
  EXPECT_EQ(store->getRateUsCheckPointCount(), before + 1);
}

TEST_F(GameFlowTest, ATerminationSignalDuringARoundSavesItAndEndsTheRunWithSuccess) {
  // From what the saved round reports later, the three numbers are the score (25), the lucky count
  // (3) and the undo count (8).
  open(boardText({{2, 3, 6}}), 25, 3, 8);
  // Clearing any earlier round first means that the save below is the only thing that can make
  // hasSavedRound true.
  UserDataStore::getInstance()->clearRound();
  host::FixedStepClock clock(0, 1.0 / 60);
  host::RunLoop loop(&clock);
  int backgrounds = 0;
  // What the application object hands the run loop: the delegate's background step.
  loop.onEnterBackground = [&] {
    ++backgrounds;
    GameFlow::getInstance()->saveRunningRound();
  };
  host::RunLoop::catchTerminationSignals(true);
  // The handler only sets a flag; the background step and the save happen on the next runOnce.
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_TRUE(host::RunLoop::terminationRequested());
  EXPECT_FALSE(UserDataStore::getInstance()->hasSavedRound()) << "nothing is done inside the handler";
  loop.runOnce();
  EXPECT_TRUE(loop.isQuitting());
  EXPECT_EQ(backgrounds, 1);
  EXPECT_EQ(UserDataStore::getInstance()->getRoundMapString(), boardText({{2, 3, 6}}));
  EXPECT_EQ(UserDataStore::getInstance()->getRoundScore(), 25);
  // SIGINT is taken the same way; a second request finds the loop already ending.
  ASSERT_EQ(std::raise(SIGINT), 0);
  loop.runOnce();
  EXPECT_EQ(backgrounds, 1);
  host::RunLoop::catchTerminationSignals(false);
  // Turning signal catching off also clears the pending request, so later tests start without one.
  EXPECT_FALSE(host::RunLoop::terminationRequested());
}

TEST_F(GameFlowTest, TheRunningRoundIsSavedOnlyWhenTheBoardShows) {
  // With a plain scene running and no board, saveRunningRound writes nothing.
  driver->director()->replaceScene(Scene::create());
  frames(2);
  GameFlow::getInstance()->saveRunningRound();
  EXPECT_FALSE(UserDataStore::getInstance()->hasSavedRound());

  open(boardText({{1, 1, 4}}), 30, 1, 6);
  UserDataStore::getInstance()->clearRound();
  GameFlow::getInstance()->saveRunningRound();
  EXPECT_EQ(UserDataStore::getInstance()->getRoundMapString(), boardText({{1, 1, 4}}));
  EXPECT_EQ(UserDataStore::getInstance()->getRoundScore(), 30);
  EXPECT_EQ(UserDataStore::getInstance()->getRoundLuckyCount(), 1);
  EXPECT_EQ(UserDataStore::getInstance()->getRoundUndoCount(), 6);
}

// Each call adds one check point, and the prompt comes when the count reaches a multiple of 5,
// here on calls 5 and 10. After the player has rated, calls still count (up to 15) but never
// prompt.
TEST_F(GameFlowTest, EveryFifthCheckPointPromptsUntilRated) {
  GameFlow* flow = GameFlow::getInstance();
  std::vector<bool> prompts;
  for (int i = 0; i < 10; ++i) prompts.push_back(flow->checkRatingPrompt());
  EXPECT_EQ(prompts, (std::vector<bool>{false, false, false, false, true, false, false, false, false, true}));
  UserDataStore::getInstance()->setRatedUs(true);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(flow->checkRatingPrompt());
  EXPECT_EQ(UserDataStore::getInstance()->getRateUsCheckPointCount(), 15);
}

// A stored count at the largest int (what the old file's migration makes of
// any larger number) goes on from its remainder by 5 instead of
// overflowing, so the prompt keeps coming every fifth check point.
TEST_F(GameFlowTest, ACheckPointCountThatCannotGrowKeepsThePromptsRhythm) {
  GameFlow* flow = GameFlow::getInstance();
  UserDataStore* store = UserDataStore::getInstance();
  // INT_MAX leaves 2 by 5: two more check points prompt, as 2147483650 would.
  store->setRateUsCheckPointCount(INT_MAX);
  // The counts run 3, 4 and 5, so the third call prompts, just as the calls reaching 2147483648,
  // 2147483649 and 2147483650 would.
  EXPECT_FALSE(flow->checkRatingPrompt());
  EXPECT_EQ(store->getRateUsCheckPointCount(), 3);
  EXPECT_FALSE(flow->checkRatingPrompt());
  EXPECT_TRUE(flow->checkRatingPrompt());
  EXPECT_EQ(store->getRateUsCheckPointCount(), 5);
}

TEST_F(GameFlowTest, TheInstallDateIsWrittenOnce) {
  // Month and day are zero-padded to two digits, giving eight characters.
  EXPECT_EQ(GameFlow::formatInstallDate(2026, 3, 7), "20260307");
  GameFlow::getInstance()->recordInstallDate();
  const std::string first = UserDataStore::getInstance()->getInstallDate();
  ASSERT_EQ(first.size(), 8u);
  // A different date is written here, so the second record call must leave an existing date
  // untouched.
  UserDataStore::getInstance()->setInstallDate("20200101");
  GameFlow::getInstance()->recordInstallDate();
  EXPECT_EQ(UserDataStore::getInstance()->getInstallDate(), "20200101");
}

TEST_F(GameFlowTest, OnlyKnownScreensAreShown) {
  open(boardText({{1, 1, 4}}));
  Scene* before = driver->director()->getRunningScene();
  // -1 and 4 are not screen types that changeScene shows, so the running scene stays the same.
  for (int type : {-1, 4}) {
    GameFlow::getInstance()->changeScene(type);
    frames(2);
    EXPECT_EQ(driver->director()->getRunningScene(), before) << type;
  }
  // The board again, through the fade; the new board restores the saved round.
  UserDataStore::getInstance()->saveRound(boardText({{2, 2, 9}}), 5, 3, 10);
  scriptDecorations();
  GameFlow::getInstance()->changeScene(kSceneGame);
  // The condition is polled until a GameLayer with input enabled sits under kSceneTag, with 600 as
  // the limit given to runUntil. The found board is stored in layer for the checks that follow.
  ASSERT_TRUE(runUntil(
      [this] {
        Scene* s = driver->director()->getRunningScene();
        auto* board = s ? dynamic_cast<GameLayer*>(s->getChildByTag(GameLayer::kSceneTag)) : nullptr;
        if (!board || !board->isInputEnabled()) return false;
        layer = board;
        return true;
      },
      600));
  EXPECT_EQ(value(2, 2), 9);
  EXPECT_EQ(layer->getScore(), 5);
}

}  // namespace
}  // namespace test
}  // namespace vane
