// The dialogs over the board: opened by its buttons and the end of a round,
// they shield the board from touches, their buttons act on the round, and
// closing gives the board its input back. Taps go through the platform input.
#include "game/BoardTestSupport.h"

#include <csignal>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventKeyboard.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TransitionScene.h"
#include "engine/text/Label.h"
#include "game/DialogLayer.h"
#include "game/GameFlow.h"
#include "game/LuckyDialog.h"
#include "game/PauseDialog.h"
#include "game/ResultDialog.h"
#include "game/SoundPlayer.h"
#include "game/UndoDialog.h"

namespace vane {
namespace test {
namespace {

// Screen positions (design units) of the board's buttons and of the dialogs'
// buttons once they have landed; the dialogs centre on (540, 960).
const Vec2 kSettingButton(920, 1720);
const Vec2 kUndoButton(920, 1560);
const Vec2 kLuckyButton(780, 380);
const Vec2 kPauseClose(900, 1490);
const Vec2 kPauseHome(540, 1200);
const Vec2 kPauseRestart(540, 900);
const Vec2 kPauseMusic(265, 600);
const Vec2 kPauseEffects(540, 600);
const Vec2 kPauseHelp(815, 600);
const Vec2 kResultAgain(540, 730);
const Vec2 kResultShare(540, 510);
const Vec2 kUndoOk(540, 700);
const Vec2 kLuckyOk(540, 680);

constexpr int kLanded = 50;  // frames until a dialog's 0.6 s drop is over

class DialogTest : public BoardTest {
 protected:
  void tap(const Vec2& at) {
    pushFinger(SDL_FINGERDOWN, 7, at);
    frames(1);
    pushFinger(SDL_FINGERUP, 7, at);
    frames(1);
  }
  Node* dialog(int tag) const { return driver->director()->getRunningScene()->getChildByTag(tag); }
  const std::vector<std::string>& played() const { return SoundPlayer::getInstance()->playedEffects(); }
  size_t clicks() const {
    size_t n = 0;
    for (const std::string& e : played()) n += e == SoundPlayer::kClick ? 1 : 0;
    return n;
  }
  // Two fingers lift in one frame: the lucky notice opens, the pause dialog over it.
  void liftOnLuckyAndSettingsInOneFrame() {
    pushFinger(SDL_FINGERDOWN, 8, kLuckyButton);
    pushFinger(SDL_FINGERDOWN, 9, kSettingButton);
    frames(1);
    pushFinger(SDL_FINGERUP, 8, kLuckyButton);
    pushFinger(SDL_FINGERUP, 9, kSettingButton);
    frames(1);
  }
  // Moves the 12 of (4, 3) into the one empty corner, which ends the round.
  void playToTheEnd() {
    open(boardText(checkerboardWithOneEmptyCorner()), 50);
    random.expect(0, 99, 0);
    random.expect(1, 2, 1);
    down(4, 3);
    move(4, 4);
    up();
    ASSERT_TRUE(runUntil([this] { return layer->isRoundOver(); }, 200));
  }
};

TEST_F(DialogTest, TheResultDialogOpensAtTheEndOfARoundAndAgainStartsANewOne) {
  UserDataStore::getInstance()->setBestScore(100);
  playToTheEnd();
  EXPECT_EQ(dialog(DialogLayer::kResultTag), nullptr);
  // The dots bounce for 2.5 s, then the records are kept and the result shows.
  ASSERT_TRUE(runUntil([this] { return dialog(DialogLayer::kResultTag) != nullptr; }, 230));
  auto* result = dynamic_cast<ResultDialog*>(dialog(DialogLayer::kResultTag));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->getLocalZOrder(), 100);
  EXPECT_EQ(layer->getDialogTags(), std::vector<int>{DialogLayer::kResultTag});
  EXPECT_EQ(result->getScore(), 62);
  EXPECT_EQ(result->getHighest(), 12);
  EXPECT_EQ(result->getBestScore(), 100);  // not beaten
  EXPECT_EQ(result->getBestNumber(), 12);  // the round's 12 is the first best number
  EXPECT_EQ(result->getOpacity(), 128);
  EXPECT_EQ(result->getColor(), Color3B(0, 0, 0));

  // The buttons wait hidden at a tenth of their size (0.6 s and 0.8 s), then grow.
  Node* menu = result->getChildByTag(DialogLayer::kMenuTag);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->getChildrenCount(), 2u);
  Node* again = menu->getChildren().at(0);
  Node* share = menu->getChildren().at(1);
  EXPECT_FALSE(again->isVisible());
  EXPECT_FLOAT_EQ(again->getScale(), 0.1f);
  EXPECT_TRUE(again->getPosition().equals(kResultAgain));
  frames(46);  // 0.59 s
  EXPECT_FALSE(again->isVisible());
  frames(4);  // 0.64 s
  EXPECT_TRUE(again->isVisible());
  EXPECT_FALSE(share->isVisible());
  frames(40);
  EXPECT_TRUE(share->isVisible());
  EXPECT_FLOAT_EQ(again->getScale(), 1.0f);
  EXPECT_FLOAT_EQ(share->getScale(), 1.0f);

  // The labels and badges have landed with the sheet.
  auto* score = dynamic_cast<Label*>(result->getChildByTag(ResultDialog::kScoreLabelTag));
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->getString(), "62");
  EXPECT_TRUE(score->getPosition().equals(Vec2(580, 1250)));
  auto* best = dynamic_cast<Label*>(result->getChildByTag(ResultDialog::kBestLabelTag));
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->getString(), "100");
  auto* badge = dynamic_cast<Sprite*>(result->getChildByTag(ResultDialog::kHighestBadgeTag));
  ASSERT_NE(badge, nullptr);
  EXPECT_TRUE(badge->getTextureRect().equals(
      SpriteFrameCache::getInstance()->getSpriteFrameByName("result_c12.png")->getRect()));
  EXPECT_NE(result->getChildByTag(ResultDialog::kBestBadgeTag), nullptr);
  Node* sheet = result->getChildByTag(DialogLayer::kBackgroundTag);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->getPosition().equals(Vec2(540, 960)));

  // Share: a click, and a screenshot (its file name is a draw) for the share sheet; the dialog
  // stays. DialogServicesTest follows the picture.
  ScopedEnv language("LANGUAGE", "en_GB");
  SoundPlayer::getInstance()->clearPlayedEffects();
  random.expect(100, 500, 237);
  tap(kResultShare);
  EXPECT_EQ(played(), std::vector<std::string>{SoundPlayer::kClick});
  EXPECT_NE(dialog(DialogLayer::kResultTag), nullptr);

  // Again: the dialog goes, a fresh round starts (nothing was saved), one click.
  SoundPlayer::getInstance()->clearPlayedEffects();
  scriptNewRound();
  tap(kResultAgain);
  EXPECT_EQ(dialog(DialogLayer::kResultTag), nullptr);
  EXPECT_TRUE(layer->getDialogTags().empty());
  EXPECT_EQ(clicks(), 1u);
  expectFreshRound();
  EXPECT_FALSE(UserDataStore::getInstance()->hasSavedRound());
  // Its dialog's sheet and background went with it.
  EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("result_again_nor.png"), nullptr);
  EXPECT_EQ(driver->director()->getTextureCache()->getTextureForKey("result_bg.png"), nullptr);
  // The new round takes input and a path.
  ASSERT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, 400));
  down(0, 0);
  EXPECT_EQ(layer->getPath().size(), 1u);
  up();
}

TEST_F(DialogTest, ThePauseDialogShieldsTheBoardAndClosingGivesItsInputBack) {
  open(boardText({{0, 4, 1}, {2, 2, 3}}));
  SoundPlayer::getInstance()->clearPlayedEffects();
  tap(kSettingButton);
  auto* pause = dynamic_cast<PauseDialog*>(dialog(DialogLayer::kPauseTag));
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(layer->getDialogTags(), std::vector<int>{DialogLayer::kPauseTag});
  EXPECT_EQ(played(), std::vector<std::string>{SoundPlayer::kClick});
  ASSERT_NE(pause->getTouchListener(), nullptr);
  EXPECT_TRUE(pause->getTouchListener()->isSwallowTouches());
  // Everything drops in from 600 above.
  EXPECT_TRUE(pause->getChildByTag(DialogLayer::kBackgroundTag)->getPosition().equals(Vec2(540, 1560)));
  frames(kLanded);
  EXPECT_TRUE(pause->getChildByTag(DialogLayer::kBackgroundTag)->getPosition().equals(Vec2(540, 960)));
  Node* menu = pause->getChildByTag(DialogLayer::kMenuTag);
  ASSERT_NE(menu, nullptr);
  const Vec2 landed[] = {kPauseClose, kPauseHome, kPauseRestart, kPauseMusic, kPauseEffects, kPauseHelp};
  ASSERT_EQ(menu->getChildrenCount(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(menu->getChildren().at(i)->getPosition().equals(landed[i])) << i;

  // The board behind gets nothing: no path from its dot, no lucky from its button.
  SoundPlayer::getInstance()->clearPlayedEffects();
  down(0, 4);
  EXPECT_TRUE(layer->getPath().empty());
  move(1, 4);
  up();
  EXPECT_TRUE(layer->getPath().empty());
  EXPECT_EQ(value(0, 4), 1);
  tap(kLuckyButton);
  EXPECT_EQ(layer->getLuckyCount(), 3);
  EXPECT_TRUE(played().empty());

  // Close: one click, the dialog and its tag go, the board draws paths again.
  tap(kPauseClose);
  EXPECT_EQ(dialog(DialogLayer::kPauseTag), nullptr);
  EXPECT_TRUE(layer->getDialogTags().empty());
  EXPECT_EQ(played(), std::vector<std::string>{SoundPlayer::kClick});
  down(0, 4);
  EXPECT_EQ(layer->getPath().size(), 1u);
  up();
}

// The dialog holds its touch listener: when the dispatcher lets go of the
// dialog's listeners behind its back, the one it names is still whole.
TEST_F(DialogTest, TheDialogsTouchListenerOutlivesARemovalByTheDispatcher) {
  open(boardText({{0, 4, 1}, {2, 2, 3}}));
  tap(kSettingButton);
  auto* pause = dynamic_cast<PauseDialog*>(dialog(DialogLayer::kPauseTag));
  ASSERT_NE(pause, nullptr);
  ASSERT_NE(pause->getTouchListener(), nullptr);
  pause->getEventDispatcher()->removeEventListenersForTarget(pause);
  frames(1);
  ASSERT_NE(pause->getTouchListener(), nullptr);
  EXPECT_TRUE(pause->getTouchListener()->isSwallowTouches());
  EXPECT_FALSE(pause->getTouchListener()->isRegistered());
}

TEST_F(DialogTest, ThePauseDialogSwitchesMusicAndEffects) {
  open(boardText({{2, 2, 3}}));
  UserDataStore* store = UserDataStore::getInstance();
  ASSERT_TRUE(store->isMusicOn());
  tap(kSettingButton);
  frames(kLanded);
  Node* menu = dialog(DialogLayer::kPauseTag)->getChildByTag(DialogLayer::kMenuTag);
  auto frameOf = [menu](size_t index) {
    auto* item = dynamic_cast<MenuItemImage*>(menu->getChildren().at(index));
    auto* normal = item ? dynamic_cast<Sprite*>(item->getNormalImage()) : nullptr;
    return normal ? normal->getTextureRect() : Rect();
  };
  auto rectOf = [](const char* name) { return SpriteFrameCache::getInstance()->getSpriteFrameByName(name)->getRect(); };

  struct Switch {
    Vec2 at;
    size_t index;
    std::function<bool()> stored;
    std::function<float()> volume;
    const char* onFrame;
    const char* offFrame;
  };
  const Switch switches[] = {
      {kPauseMusic, 3, [store] { return store->isMusicOn(); },
       [] { return SoundPlayer::getInstance()->musicVolume(); }, "pause_music_on_nor.png", "pause_music_off_nor.png"},
      {kPauseEffects, 4, [store] { return store->isEffectOn(); },
       [] { return SoundPlayer::getInstance()->effectsVolume(); }, "pause_sfx_on_nor.png", "pause_sfx_off_nor.png"},
  };
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.onFrame);
    EXPECT_TRUE(frameOf(s.index).equals(rectOf(s.onFrame)));
    SoundPlayer::getInstance()->clearPlayedEffects();
    tap(s.at);
    EXPECT_FALSE(s.stored());
    EXPECT_FLOAT_EQ(s.volume(), 0.0f);
    EXPECT_TRUE(frameOf(s.index).equals(rectOf(s.offFrame)));
    tap(s.at);
    EXPECT_TRUE(s.stored());
    EXPECT_FLOAT_EQ(s.volume(), 0.5f);
    EXPECT_TRUE(frameOf(s.index).equals(rectOf(s.onFrame)));
    EXPECT_EQ(clicks(), 2u);  // one per switch
    EXPECT_NE(dialog(DialogLayer::kPauseTag), nullptr);  // it stays open
  }
}

TEST_F(DialogTest, RestartClearsTheSavedRoundAndHomeKeepsIt) {
  // Restart: the saved round goes and a fresh round starts on the same board.
  open(boardText({{2, 2, 3}, {3, 3, 5}}), 42, 1, 4);
  ASSERT_TRUE(UserDataStore::getInstance()->hasSavedRound());
  tap(kSettingButton);
  frames(kLanded);
  scriptNewRound();
  SoundPlayer::getInstance()->clearPlayedEffects();
  GameLayer* board = layer;
  tap(kPauseRestart);
  EXPECT_EQ(dialog(DialogLayer::kPauseTag), nullptr);
  EXPECT_TRUE(layer->getDialogTags().empty());
  EXPECT_EQ(clicks(), 1u);
  EXPECT_FALSE(UserDataStore::getInstance()->hasSavedRound());
  EXPECT_EQ(layer, board);
  expectFreshRound();
  ASSERT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, 400));

  // Home: the round is saved before the board goes.
  tap(kSettingButton);
  frames(kLanded);
  Scene* boardScene = driver->director()->getRunningScene();
  tap(kPauseHome);
  UserDataStore* store = UserDataStore::getInstance();
  ASSERT_TRUE(store->hasSavedRound());
  EXPECT_EQ(store->getRoundMapString(), BoardRules::boardToString(layer->getBoard()));
  EXPECT_EQ(store->getRoundLuckyCount(), 3);
  EXPECT_EQ(store->getRoundUndoCount(), 10);
  if (driver->director()->getRunningScene() != boardScene) {
    // The start screen fades in; its loads finish here, not in the next test.
    EXPECT_NE(dynamic_cast<TransitionScene*>(driver->director()->getRunningScene()), nullptr);
    driver->director()->replaceScene(Scene::create());
    TextureCache* textures = driver->director()->getTextureCache();
    EXPECT_TRUE(runUntil([textures] { return textures->getPendingAsyncCount() == 0; }, 100000));
    return;
  }
  // No start screen to go to: the dialog closes and the board stays.
  EXPECT_EQ(dialog(DialogLayer::kPauseTag), nullptr);
  EXPECT_TRUE(layer->getDialogTags().empty());
  frames(2);
  EXPECT_EQ(driver->director()->getRunningScene()->getChildByTag(GameLayer::kSceneTag), layer);
}

// Two fingers lift in one frame on lucky and on settings: the lucky notice
// opens with the pause dialog over it. The notice has no button and closes
// only with its reshuffle, so a restart takes it away with the old round and
// the new round is played at once.
TEST_F(DialogTest, ARestartUnderTheLuckyNoticeLeavesAPlayableBoard) {
  open(boardText({{2, 2, 3}, {3, 3, 5}}), 42, 3, 4);
  liftOnLuckyAndSettingsInOneFrame();
  ASSERT_NE(dialog(DialogLayer::kLuckyTag), nullptr);
  ASSERT_NE(dialog(DialogLayer::kPauseTag), nullptr);
  frames(kLanded);
  scriptNewRound();
  tap(kPauseRestart);
  EXPECT_EQ(dialog(DialogLayer::kPauseTag), nullptr);
  EXPECT_EQ(dialog(DialogLayer::kLuckyTag), nullptr);
  EXPECT_TRUE(layer->getDialogTags().empty());
  expectFreshRound();
  ASSERT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, 400));

  // The 2 of (1, 0) moves right; the new numbers are 1s at (1, 0) and (1, 1).
  random.expect(0, 18, 0);
  random.expect(0, 5, 0);
  random.expect(0, 17, 0);
  random.expect(0, 6, 0);
  drag({{1, 0}, {2, 0}});
  ASSERT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, 400));
  EXPECT_EQ(value(2, 0), 2);
  EXPECT_EQ(value(1, 1), 1);
  EXPECT_EQ(layer->getMovesInRound(), 1);
  // The old round's reshuffle never comes: nothing moves, nothing is spent.
  const std::string board = BoardRules::boardToString(layer->getBoard());
  frames(300);
  EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), board);
  EXPECT_EQ(layer->getLuckyCount(), 3);
  EXPECT_TRUE(random.finished()) << random.problems();
  tap(kSettingButton);
  EXPECT_NE(dialog(DialogLayer::kPauseTag), nullptr);
}

TEST_F(DialogTest, TheUndoDialogOpensWhenNoUndoIsLeft) {
  // With undos left, the undo button takes the board back one path.
  open(boardText({{0, 0, 2}, {4, 4, 1}}), 0, 3, 1);
  const std::string start = BoardRules::boardToString(layer->getBoard());
  random.expect(0, 22, 22);
  random.expect(0, 1, 0);
  random.expect(0, 21, 21);
  random.expect(0, 2, 0);
  down(0, 0);
  move(0, 1);
  move(0, 2);
  up();
  ASSERT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, 400));
  tap(kUndoButton);
  EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), start);
  EXPECT_EQ(layer->getUndoCount(), 0);
  EXPECT_EQ(dialog(DialogLayer::kUndoTag), nullptr);

  // None left (and a path to take back): the dialog says so and nothing changes.
  random.expect(0, 22, 22);
  random.expect(0, 1, 0);
  random.expect(0, 21, 21);
  random.expect(0, 2, 0);
  down(0, 0);
  move(0, 1);
  move(0, 2);
  up();
  ASSERT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, 400));
  const std::string after = BoardRules::boardToString(layer->getBoard());
  tap(kUndoButton);
  ASSERT_NE(dynamic_cast<UndoDialog*>(dialog(DialogLayer::kUndoTag)), nullptr);
  EXPECT_EQ(layer->getDialogTags(), std::vector<int>{DialogLayer::kUndoTag});
  EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), after);
  EXPECT_EQ(layer->getBoardHistory().size(), 1u);
  frames(kLanded);
  SoundPlayer::getInstance()->clearPlayedEffects();
  tap(kUndoOk);
  EXPECT_EQ(dialog(DialogLayer::kUndoTag), nullptr);
  EXPECT_TRUE(layer->getDialogTags().empty());
  EXPECT_EQ(played(), std::vector<std::string>{SoundPlayer::kClick});
}

TEST_F(DialogTest, TheLuckyNoticeShowsDuringTheReshuffleAndSaysWhenNoneIsLeft) {
  struct Case {
    int lucky;
    int state;
    const char* background;
  };
  for (const Case& c : std::vector<Case>{{3, 0, "lucky2_bg.png"}, {2, 1, "lucky1_bg.png"}, {1, 2, "lucky0_bg.png"}}) {
    SCOPED_TRACE(c.state);
    open(boardText({{0, 0, 2}, {2, 2, 7}}), 0, c.lucky);
    tap(kLuckyButton);
    auto* notice = dynamic_cast<LuckyDialog*>(dialog(DialogLayer::kLuckyTag));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getState(), c.state);
    EXPECT_EQ(notice->getChildByTag(DialogLayer::kMenuTag), nullptr);  // no button
    EXPECT_NE(driver->director()->getTextureCache()->getTextureForKey(c.background), nullptr);
    // It swallows the board's touches while it shows.
    down(0, 0);
    EXPECT_TRUE(layer->getPath().empty());
    up();
    // After 3 s the board removes it and moves the dots (no pair: each to a random cell).
    random.expect(0, 24, 0);
    random.expect(0, 23, 0);
    ASSERT_TRUE(runUntil([this] { return dialog(DialogLayer::kLuckyTag) == nullptr; }, 260));
    EXPECT_TRUE(layer->getDialogTags().empty());
    EXPECT_EQ(driver->director()->getTextureCache()->getTextureForKey(c.background), nullptr);
    EXPECT_TRUE(random.finished()) << random.problems();
  }

  // None left: the notice with its button; nothing is spent or moved.
  open(boardText({{0, 0, 2}, {2, 2, 7}}), 0, 0);
  const std::string before = BoardRules::boardToString(layer->getBoard());
  SoundPlayer::getInstance()->clearPlayedEffects();
  tap(kLuckyButton);
  auto* notice = dynamic_cast<LuckyDialog*>(dialog(DialogLayer::kLuckyTag));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->getState(), 3);
  EXPECT_EQ(layer->getLuckyCount(), 0);
  frames(300);
  EXPECT_NE(dialog(DialogLayer::kLuckyTag), nullptr);  // it waits for the player
  EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), before);
  // Its button closes it without a click.
  SoundPlayer::getInstance()->clearPlayedEffects();
  tap(kLuckyOk);
  EXPECT_EQ(dialog(DialogLayer::kLuckyTag), nullptr);
  EXPECT_TRUE(layer->getDialogTags().empty());
  EXPECT_TRUE(played().empty());
  down(0, 0);
  EXPECT_EQ(layer->getPath().size(), 1u);
  up();
}

// The lucky reshuffle is spent at once and moves the dots 3 s later. A save
// in between, by any way a round is saved while the notice shows, stores
// the round as it was before the reshuffle was spent: the board as it is and
// the count with that reshuffle, which the restored round offers again.
TEST_F(DialogTest, ASaveDuringTheLuckyNoticeKeepsTheReshuffleNotYetCarriedOut) {
  enum Way { kBackground, kEndOfRun, kHome, kHelp };
  struct Case {
    const char* name;
    Way way;
  };
  const Case cases[] = {{"the application goes to the background", kBackground},
                        {"a termination signal ends the run", kEndOfRun},
                        {"lucky and pause in one frame, then home", kHome},
                        {"lucky and pause in one frame, then help", kHelp}};
  UserDataStore* store = UserDataStore::getInstance();
  const std::string board = boardText({{4, 4, 6}, {1, 2, 9}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(board, 20, 3, 9);
    store->clearRound();
    if (c.way == kHome || c.way == kHelp) {
      liftOnLuckyAndSettingsInOneFrame();
      ASSERT_NE(dialog(DialogLayer::kPauseTag), nullptr);
    } else {
      tap(kLuckyButton);
    }
    ASSERT_NE(dialog(DialogLayer::kLuckyTag), nullptr);
    EXPECT_EQ(layer->getLuckyCount(), 2);  // spent at once, as the button shows
    frames(kLanded);
    ASSERT_NE(dialog(DialogLayer::kLuckyTag), nullptr) << "the save must come during the notice";

    switch (c.way) {
      case kBackground: GameFlow::getInstance()->saveRunningRound(); break;  // the delegate's background step
      case kEndOfRun: {
        host::FixedStepClock clock(0, 1.0 / 60);
        host::RunLoop loop(&clock);
        // What the application object hands the run loop: the delegate's background step.
        loop.onEnterBackground = [] { GameFlow::getInstance()->saveRunningRound(); };
        host::RunLoop::catchTerminationSignals(true);
        ASSERT_EQ(std::raise(SIGTERM), 0);
        loop.runOnce();
        host::RunLoop::catchTerminationSignals(false);
        EXPECT_TRUE(loop.isQuitting());
        break;
      }
      case kHome: tap(kPauseHome); break;
      case kHelp: tap(kPauseHelp); break;
    }
    ASSERT_TRUE(store->hasSavedRound());
    EXPECT_EQ(store->getRoundMapString(), board);
    EXPECT_EQ(store->getRoundScore(), 20);
    EXPECT_EQ(store->getRoundLuckyCount(), 3);
    EXPECT_EQ(store->getRoundUndoCount(), 9);

    if (c.way == kBackground) {
      // Back in sight the notice runs its 3 s and the dots move; a save
      // after that stores the reshuffle spent and its board.
      random.expect(0, 24, 0);
      random.expect(0, 23, 0);
      ASSERT_TRUE(runUntil([this] { return dialog(DialogLayer::kLuckyTag) == nullptr; }, 260));
      EXPECT_TRUE(random.finished()) << random.problems();
      const std::string shuffled = BoardRules::boardToString(layer->getBoard());
      EXPECT_NE(shuffled, board);
      GameFlow::getInstance()->saveRunningRound();
      EXPECT_EQ(store->getRoundMapString(), shuffled);
      EXPECT_EQ(store->getRoundLuckyCount(), 2);
      store->saveRound(board, 20, 3, 9);  // back to the save during the notice
    }

    // The next visit to the board restores the round from before the reshuffle.
    driver->director()->replaceScene(Scene::create());
    TextureCache* textures = driver->director()->getTextureCache();
    ASSERT_TRUE(runUntil([textures] { return textures->getPendingAsyncCount() == 0; }, 100000));
    scriptDecorations();
    show();
    EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), board);
    EXPECT_EQ(layer->getScore(), 20);
    EXPECT_EQ(layer->getLuckyCount(), 3);
    EXPECT_EQ(layer->getUndoCount(), 9);
  }
}

// The platform sends no key events; the board's back key is driven through the dispatcher.
TEST_F(DialogTest, TheBackKeyOpensAndClosesThePauseDialogAndDismissesTheLuckyNotice) {
  open(boardText({{0, 0, 2}, {2, 2, 7}}), 0, 0);
  auto back = [this] {
    EventKeyboard released(EventKeyboard::KeyCode::KEY_BACK, false);
    driver->director()->getEventDispatcher()->dispatchEvent(&released);
    frames(1);
  };
  back();
  EXPECT_NE(dynamic_cast<PauseDialog*>(dialog(DialogLayer::kPauseTag)), nullptr);
  back();
  EXPECT_EQ(dialog(DialogLayer::kPauseTag), nullptr);
  EXPECT_TRUE(layer->getDialogTags().empty());
  tap(kLuckyButton);
  ASSERT_NE(dialog(DialogLayer::kLuckyTag), nullptr);
  back();
  EXPECT_EQ(dialog(DialogLayer::kLuckyTag), nullptr);
  EXPECT_TRUE(layer->getDialogTags().empty());
}

TEST_F(DialogTest, CloseDoesNothingWhenTheRunningSceneHasNoBoard) {
  Scene* scene = Scene::create();
  if (driver->director()->getRunningScene()) {
    driver->director()->replaceScene(scene);
  } else {
    driver->director()->runWithScene(scene);
  }
  frames(2);
  ASSERT_EQ(driver->director()->getRunningScene(), scene);
  UndoDialog* undo = UndoDialog::create();
  ASSERT_NE(undo, nullptr);
  scene->addChild(undo, 100, DialogLayer::kUndoTag);
  frames(1);
  undo->close();
  EXPECT_EQ(scene->getChildByTag(DialogLayer::kUndoTag), undo);
}

TEST_F(DialogTest, APathBeingDrawnWhenADialogOpensIsCancelledNotApplied) {
  open(boardText({{0, 0, 3}}));
  const std::string before = BoardRules::boardToString(layer->getBoard());
  down(0, 0);
  move(1, 0);
  // A second finger opens the pause dialog while the path exists.
  tap(kSettingButton);
  ASSERT_NE(dialog(DialogLayer::kPauseTag), nullptr);
  move(2, 0);
  up();
  frames(30);
  EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), before);
  EXPECT_EQ(layer->getScore(), 0);
  EXPECT_EQ(layer->getMovesInRound(), 0);
  EXPECT_TRUE(layer->getPath().empty());
}

}  // namespace
}  // namespace test
}  // namespace vane
