// The launch steps of the application delegate and the game flow's steps
// that the board relies on.
#include "game/AppDelegate.h"

#include <gtest/gtest.h>

#include "engine/foundation/FileUtils.h"
#include "game/BoardTestSupport.h"
#include "game/GameFlow.h"
#include "game/Utils.h"

namespace vane {
namespace test {
namespace {

TEST(AppDelegateLaunch, SearchPathsPutSoundAndFontsBeforeTheLanguagesImages) {
  struct Case {
    DisplayLanguage language;
    const char* images;
  };
  for (const Case& c : {Case{DisplayLanguage::CHINESE, "cn/images"}, Case{DisplayLanguage::GERMAN, "de/images"},
                        Case{DisplayLanguage::SPANISH, "es/images"}, Case{DisplayLanguage::KOREAN, "ko/images"},
                        Case{DisplayLanguage::JAPANESE, "jp/images"}, Case{DisplayLanguage::ITALIAN, "default/images"},
                        Case{DisplayLanguage::FRENCH, "default/images"},
                        Case{DisplayLanguage::ENGLISH, "default/images"}}) {
    EXPECT_EQ(AppDelegate::searchPathsFor(c.language),
              (std::vector<std::string>{"default/effect", "default/fonts", "default/music", c.images}))
        << static_cast<int>(c.language);
  }
}

TEST(AppDelegateLaunch, TheSeedMixesTheSecondsAndKeepsTheLow32Bits) {
  EXPECT_EQ(AppDelegate::seedFor(0), 0u);
  EXPECT_EQ(AppDelegate::seedFor(1234567), 1234567u * 1000u + 1234u);
  const long long now = 1800000000LL;  // overflows 32 bits once multiplied
  EXPECT_EQ(AppDelegate::seedFor(now), static_cast<uint32_t>(now * 1000 + now / 1000));
}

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

TEST_F(GameFlowTest, TheRunningRoundIsSavedOnlyWhenTheBoardShows) {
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

TEST_F(GameFlowTest, EveryFifthCheckPointPromptsUntilRated) {
  GameFlow* flow = GameFlow::getInstance();
  std::vector<bool> prompts;
  for (int i = 0; i < 10; ++i) prompts.push_back(flow->checkRatingPrompt());
  EXPECT_EQ(prompts, (std::vector<bool>{false, false, false, false, true, false, false, false, false, true}));
  UserDataStore::getInstance()->setRatedUs(true);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(flow->checkRatingPrompt());
  EXPECT_EQ(UserDataStore::getInstance()->getRateUsCheckPointCount(), 15);
}

TEST_F(GameFlowTest, TheInstallDateIsWrittenOnce) {
  EXPECT_EQ(GameFlow::formatInstallDate(2026, 3, 7), "20260307");
  GameFlow::getInstance()->recordInstallDate();
  const std::string first = UserDataStore::getInstance()->getInstallDate();
  ASSERT_EQ(first.size(), 8u);
  UserDataStore::getInstance()->setInstallDate("20200101");
  GameFlow::getInstance()->recordInstallDate();
  EXPECT_EQ(UserDataStore::getInstance()->getInstallDate(), "20200101");
}

TEST_F(GameFlowTest, OnlyKnownScreensAreShown) {
  open(boardText({{1, 1, 4}}));
  Scene* before = driver->director()->getRunningScene();
  for (int type : {-1, 4}) {
    GameFlow::getInstance()->changeScene(type);
    frames(2);
    EXPECT_EQ(driver->director()->getRunningScene(), before) << type;
  }
  // The board again, through the fade; the new board restores the saved round.
  UserDataStore::getInstance()->saveRound(boardText({{2, 2, 9}}), 5, 3, 10);
  scriptDecorations();
  GameFlow::getInstance()->changeScene(kSceneGame);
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
