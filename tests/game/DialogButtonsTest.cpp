// Every dialog's frame, buttons and resources, tapped through the platform
// input: where each button lands, what it does, and what a close leaves in
// the caches. Dialogs of screens other than the board are opened over the
// board (which closes any dialog by its tag) or over a bare scene.
#include "game/BoardTestSupport.h"

#include <functional>

#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TransitionFade.h"
#include "engine/scene/TransitionScene.h"
#include "engine/text/Label.h"
#include "game/DialogLayer.h"
#include "game/GameFlow.h"
#include "game/GuideGoDialog.h"
#include "game/GuideLayer.h"
#include "game/LuckyDialog.h"
#include "game/PauseDialog.h"
#include "game/QuitDialog.h"
#include "game/RatingDialog.h"
#include "game/ResultDialog.h"
#include "game/SettingDialog.h"
#include "game/SoundPlayer.h"
#include "game/UndoDialog.h"
#include "game/UpgradeDialog.h"

namespace vane {
namespace test {
namespace {

// The drop lasts 0.6 s, which is 48 frames at 80 a second, so 50 leaves two frames to spare before
// a test taps or reads landed positions.
constexpr int kLanded = 50;  // frames until a dialog's 0.6 s drop is over (80 a second)

// A dialog whose one button closes it and then looks at whether it still
// exists; its background file can be named.
class ProbeDialog : public DialogLayer {
 public:
  // The name is stored after construction but before the dialog enters a scene, so onEnter below
  // already sees it; a null from created is passed straight back.
  static ProbeDialog* create(const std::string& background) {
    auto* dialog = created(new ProbeDialog());
    if (dialog) dialog->_backgroundName = background;
    return dialog;
  }
  // Loads the undo sheet with the chosen background, so a background file that does not exist
  // shows whether addBackground can skip it.
  void onEnter() override {
    DialogLayer::onEnter();
    loadResources("dialog_undo.plist", _backgroundName);
    addBackground();
    // The offset is from the centre (540, 960), so the button lands at (540, 700), where the test
    // taps.
    addButton("undo_button_nor.png", "undo_button_hl.png", 0, -260, [this](Ref*) {
      // Reading destroyed and the tag right after close shows whether close freed the dialog
      // inside its own callback; getTag would touch freed memory if it had.
      close();
      aliveAfterClose = !destroyed;
      tagAfterClose = getTag();
    });
  }
  // The three statics are shared by every probe and the test resets destroyed before creating one,
  // since a previous probe leaves it true.
  static bool destroyed;
  static bool aliveAfterClose;
  static int tagAfterClose;

 protected:
  // Sets the flag that the button callback and the test read to learn when the dialog was freed.
  ~ProbeDialog() override { destroyed = true; }

 private:
  std::string _backgroundName;
};
bool ProbeDialog::destroyed = false;
bool ProbeDialog::aliveAfterClose = false;
int ProbeDialog::tagAfterClose = 0;

class DialogButtonsTest : public BoardTest {
 protected:
  // Down and up each get their own frame, so the touch begins in one frame and ends in the next,
  // as a real tap would; the finger id just has to match between the two.
  void tap(const Vec2& at) {
    pushFinger(SDL_FINGERDOWN, 7, at);
    frames(1);
    pushFinger(SDL_FINGERUP, 7, at);
    frames(1);
  }
  Scene* running() const { return driver->director()->getRunningScene(); }
  // Dialogs are looked up as children of the running scene by tag, so this returns null once a
  // dialog closed or the scene changed.
  Node* dialog(int tag) const { return running()->getChildByTag(tag); }
  // Counts only the click effect among the played effects, so other sounds a button triggers do
  // not change the count.
  size_t clicks() const {
    size_t n = 0;
    for (const std::string& e : SoundPlayer::getInstance()->playedEffects()) n += e == SoundPlayer::kClick ? 1 : 0;
    return n;
  }
  void clearClicks() { SoundPlayer::getInstance()->clearPlayedEffects(); }
  // A scene with nothing but what the test adds.
  Scene* bareScene() {
    // The director takes its first scene through runWithScene and later ones through replaceScene;
    // the two frames let the switch take effect before the caller adds anything.
    Scene* scene = Scene::create();
    if (running()) {
      driver->director()->replaceScene(scene);
    } else {
      driver->director()->runWithScene(scene);
    }
    frames(2);
    return scene;
  }
  // Opens `d` over the board (with its tag) and lets it land.
  DialogLayer* openOnBoard(DialogLayer* d, int tag) {
    // The board's openDialog is what registers the tag in getDialogTags, which several tests check
    // after a close.
    layer->openDialog(d, tag);
    frames(kLanded);
    return d;
  }
  // After a button started a scene change: leaves for a bare scene and lets
  // the new screen's texture loads finish here, so they do not hold up the
  // next test's screen.
  void leaveAndSettleLoads() {
    // Leaving first means the scene a button started is replaced, and the wait of up to 100000
    // frames lets its asynchronous texture loads drain here.
    bareScene();
    TextureCache* textures = driver->director()->getTextureCache();
    EXPECT_TRUE(runUntil([textures] { return textures->getPendingAsyncCount() == 0; }, 100000));
  }
  static Node* menuOf(Node* d) { return d->getChildByTag(DialogLayer::kMenuTag); }
  // A missing frame gives an empty rect instead of a null dereference, so a comparison fails the
  // test rather than crashing it.
  static Rect frameRect(const char* name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    return frame ? frame->getRect() : Rect();
  }
  static Rect normalRect(Node* menu, size_t index) {
    // Both casts fall back to null, so a child that is not an image item, or a non-sprite normal
    // image, gives an empty rect.
    auto* item = dynamic_cast<MenuItemImage*>(menu->getChildren().at(index));
    auto* normal = item ? dynamic_cast<Sprite*>(item->getNormalImage()) : nullptr;
    return normal ? normal->getTextureRect() : Rect();
  }
};

// Where every dialog's sheet and buttons start and land, and what goes from
// the caches when it closes. The dialogs centre on (540, 960).
TEST_F(DialogButtonsTest, EveryDialogDropsInShieldsAndReleasesItsResourcesOnClose) {
  struct Case {
    const char* name;
    std::function<DialogLayer*()> make;
    int tag;
    const char* plist;
    const char* background;
    const char* frame;  // one frame of its sheet
    std::vector<Vec2> buttons;
  };
  // Each button position is the landed one, in menu order, matched by index below; the first frame
  // named in each case is any frame of that dialog's sheet, used only to see the sheet loaded and
  // released.
  const Case cases[] = {
      {"settings", [] { return SettingDialog::create(); }, DialogLayer::kSettingTag, "dialog_setting.plist",
       "setting_bg.png", "setting_close.png",
       {{900, 1380}, {265, 640}, {540, 640}, {540, 1120}, {540, 880}}},
      {"quit", [] { return QuitDialog::create(); }, DialogLayer::kQuitTag, "dialog_quit.plist", "quit_bg.png",
       "quit_close.png", {{540, 800}, {900, 1250}}},
      {"upgrade", [] { return UpgradeDialog::create(); }, DialogLayer::kUpgradeTag, "dialog_upgrade.plist",
       "upgrade_bg.png", "upgrade_close.png", {{540, 730}, {900, 1255}}},
      {"rating", [] { return RatingDialog::create(); }, DialogLayer::kStartRatingTag, "dialog_rating.plist",
       "rating_bg.png", "rating_close.png", {{540, 560}, {740, 780}, {340, 780}, {900, 1450}}},
      {"pause", [] { return PauseDialog::create(); }, DialogLayer::kPauseTag, "dialog_pause.plist", "pause_bg.png",
       "pause_close.png", {{900, 1490}, {540, 1200}, {540, 900}, {265, 600}, {540, 600}, {815, 600}}},
      {"lucky", [] { return LuckyDialog::create(3); }, DialogLayer::kLuckyTag, "dialog_lucky.plist",
       "lucky_post_bg.png", "lucky_button_nor.png", {{540, 680}}},
      {"result", [] { return ResultDialog::create(1, 2, 3, 4); }, DialogLayer::kResultTag, "dialog_result.plist",
       "result_bg.png", "result_c2.png", {{540, 730}, {540, 510}}},
      {"undo", [] { return UndoDialog::create(); }, DialogLayer::kUndoTag, "dialog_undo.plist", "undo_bg.png",
       "undo_close.png", {{540, 700}, {900, 1305}}},
      {"guide end", [] { return GuideGoDialog::create(); }, DialogLayer::kGuideGoTag, "dialog_guide_go.plist",
       "guide_go_bg.png", "guide_go_hand.png", {{540, 660}}},
  };
  open(boardText({{2, 2, 3}}));
  TextureCache* textures = driver->director()->getTextureCache();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogLayer* d = c.make();
    ASSERT_NE(d, nullptr);
    // All checks up to frames(kLanded) run before any frame passes, so they see the dialog as
    // openDialog left it.
    layer->openDialog(d, c.tag);
    EXPECT_EQ(d->getLocalZOrder(), 100);
    EXPECT_EQ(d->getColor(), Color3B(0, 0, 0));
    // A black colour at half opacity (128 of 255) is the shade over the board; with the listener
    // swallowing touches, taps cannot reach the board beneath.
    EXPECT_EQ(d->getOpacity(), 128);
    EXPECT_TRUE(d->getContentSize().equals(Size(1080, 1920)));
    ASSERT_NE(d->getTouchListener(), nullptr);
    EXPECT_TRUE(d->getTouchListener()->isSwallowTouches());
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName(c.frame), nullptr);
    EXPECT_NE(textures->getTextureForKey(c.background), nullptr);
    Node* sheet = d->getChildByTag(DialogLayer::kBackgroundTag);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->getLocalZOrder(), 0);
    // The sheet starts 600 above its resting centre, at y 1560 against 960, and the drop brings it
    // down.
    EXPECT_TRUE(sheet->getPosition().equals(Vec2(540, 1560)));
    frames(kLanded);
    EXPECT_TRUE(sheet->getPosition().equals(Vec2(540, 960)));
    Node* menu = menuOf(d);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getLocalZOrder(), 1);
    EXPECT_TRUE(menu->getPosition().equals(Vec2(0, 0)));
    // At least as many children as listed positions, since a dialog may have more items than the
    // test places.
    ASSERT_GE(menu->getChildrenCount(), c.buttons.size());
    for (size_t i = 0; i < c.buttons.size(); ++i) {
      EXPECT_TRUE(menu->getChildren().at(i)->getPosition().equals(c.buttons[i]))
          << i << ": " << menu->getChildren().at(i)->getPosition().x << ", "
          << menu->getChildren().at(i)->getPosition().y;
    }

    d->close();
    // One frame is enough for the close to take effect; the sheet and its background texture must
    // both be gone from the caches by then.
    frames(1);
    EXPECT_EQ(dialog(c.tag), nullptr);
    EXPECT_TRUE(layer->getDialogTags().empty());
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName(c.frame), nullptr);
    EXPECT_EQ(textures->getTextureForKey(c.background), nullptr);
  }
}

TEST_F(DialogButtonsTest, MusicAndEffectSwitchesFlipVolumeSettingAndFramesAndStayOpen) {
  struct Case {
    const char* name;
    std::function<DialogLayer*()> make;
    int tag;
    const char* prefix;
    Vec2 music;
    Vec2 effects;
  };
  // Music and effects are the second and third settings buttons in both dialogs, but the pause
  // dialog puts home and restart first, hence the index shift below.
  const Case cases[] = {
      {"settings", [] { return SettingDialog::create(); }, DialogLayer::kSettingTag, "setting", {265, 640}, {540, 640}},
      {"pause", [] { return PauseDialog::create(); }, DialogLayer::kPauseTag, "pause", {265, 600}, {540, 600}},
  };
  UserDataStore* store = UserDataStore::getInstance();
  SoundPlayer* sound = SoundPlayer::getInstance();
  open(boardText({{2, 2, 3}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store starts each case with both switches on; the previous case leaves them on because
    // each switch is tapped twice.
    ASSERT_TRUE(store->isMusicOn());
    ASSERT_TRUE(store->isEffectOn());
    DialogLayer* d = openOnBoard(c.make(), c.tag);
    struct Switch {
      Vec2 at;
      size_t index;
      std::function<bool()> stored;
      std::function<float()> volume;
      std::string on;
      std::string off;
    };
    const std::string p = c.prefix;
    const Switch switches[] = {
        {c.music, 1, [store] { return store->isMusicOn(); }, [sound] { return sound->musicVolume(); },
         p + "_music_on_nor.png", p + "_music_off_nor.png"},
        {c.effects, 2, [store] { return store->isEffectOn(); }, [sound] { return sound->effectsVolume(); },
         p + "_sfx_on_nor.png", p + "_sfx_off_nor.png"},
    };
    for (const Switch& s : switches) {
      SCOPED_TRACE(s.on);
      // The pause dialog has home and restart before its switches.
      const size_t index = s.index + (c.tag == DialogLayer::kPauseTag ? 2 : 0);
      EXPECT_TRUE(normalRect(menuOf(d), index).equals(frameRect(s.on.c_str())));
      clearClicks();
      tap(s.at);
      EXPECT_FALSE(s.stored());
      // Off drops the volume to zero; the second tap brings it back to 0.5, so a switch must
      // restore that value rather than a full volume.
      EXPECT_FLOAT_EQ(s.volume(), 0.0f);
      EXPECT_TRUE(normalRect(menuOf(d), index).equals(frameRect(s.off.c_str())));
      tap(s.at);
      EXPECT_TRUE(s.stored());
      EXPECT_FLOAT_EQ(s.volume(), 0.5f);
      EXPECT_TRUE(normalRect(menuOf(d), index).equals(frameRect(s.on.c_str())));
      // Two taps, one click each, and the dialog is the same object afterwards, so switching never
      // closes or rebuilds it.
      EXPECT_EQ(clicks(), 2u);
      EXPECT_EQ(dialog(c.tag), d);
    }
    // Switched off when it opens, a dialog shows the off frames.
    store->setMusicOn(false);
    d->close();
    // A fresh dialog reads the store when it opens, so with music off its music item must start on
    // the off frame, at child 3 for pause and 1 for settings.
    d = openOnBoard(c.make(), c.tag);
    EXPECT_TRUE(normalRect(menuOf(d), c.tag == DialogLayer::kPauseTag ? 3 : 1)
                    .equals(frameRect((p + "_music_off_nor.png").c_str())));
    store->setMusicOn(true);
    d->close();
  }
}

TEST_F(DialogButtonsTest, SettingsRateAndMailClickAndStayOpenTheHiddenHelpNeverAnswers) {
  open(boardText({{2, 2, 3}}));
  DialogLayer* d = openOnBoard(SettingDialog::create(), DialogLayer::kSettingTag);
  // Child 5 is the help item: built with its frame but hidden.
  auto* help = dynamic_cast<MenuItem*>(menuOf(d)->getChildren().at(5));
  ASSERT_NE(help, nullptr);
  EXPECT_FALSE(help->isVisible());
  EXPECT_TRUE(normalRect(menuOf(d), 5).equals(frameRect("setting_help_nor.png")));
  // These are the fourth and fifth settings buttons; each plays one click and leaves the dialog
  // open.
  const Vec2 stays[] = {{540, 1120}, {540, 880}};
  for (const Vec2& at : stays) {
    clearClicks();
    tap(at);
    EXPECT_EQ(clicks(), 1u);
    EXPECT_EQ(dialog(DialogLayer::kSettingTag), d);
  }
  // The help item sits unplaced at the origin: a tap there reaches nothing.
  clearClicks();
  // A few points off the help item's own position, so a hidden item that still answered touches
  // would be hit here.
  tap(help->getPosition() + Vec2(4, 4));
  EXPECT_EQ(clicks(), 0u);
  EXPECT_EQ(driver->director()->getNextScene(), nullptr);
  // Close: the dialog goes, one click.
  tap(Vec2(900, 1380));
  EXPECT_EQ(dialog(DialogLayer::kSettingTag), nullptr);
  EXPECT_EQ(clicks(), 1u);
}

TEST_F(DialogButtonsTest, TheRatingPromptOpensOnTheFifthCheckPointAndItsButtonsDecideOnRatedUs) {
  struct Case {
    const char* name;
    Vec2 at;
    bool rated;
  };
  // Rate and never both mark the player as rated; later and close leave the flag off, so the
  // prompt can come again.
  const Case cases[] = {
      {"rate", {540, 560}, true}, {"later", {740, 780}, false}, {"never", {340, 780}, true}, {"close", {900, 1450}, false}};
  UserDataStore* store = UserDataStore::getInstance();
  open(boardText({{2, 2, 3}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store->setRatedUs(false);
    // With the count at 3, the next call is the 4th check point and the one after the 5th, which
    // opens the prompt on the board under the board's rating tag.
    store->setRateUsCheckPointCount(3);
    GameFlow::getInstance()->checkRatingPrompt();  // the 4th: nothing
    EXPECT_EQ(dialog(DialogLayer::kBoardRatingTag), nullptr);
    GameFlow::getInstance()->checkRatingPrompt();  // the 5th opens it on the board
    auto* rating = dynamic_cast<RatingDialog*>(dialog(DialogLayer::kBoardRatingTag));
    ASSERT_NE(rating, nullptr);
    EXPECT_EQ(layer->getDialogTags(), std::vector<int>{DialogLayer::kBoardRatingTag});
    frames(kLanded);
    clearClicks();
    tap(c.at);
    EXPECT_EQ(dialog(DialogLayer::kBoardRatingTag), nullptr);
    EXPECT_TRUE(layer->getDialogTags().empty());
    EXPECT_EQ(clicks(), 1u);
    EXPECT_EQ(store->isRatedUs(), c.rated);
  }
  // Once rated, the 10th check point passes without a prompt.
  store->setRatedUs(true);
  // With the count at 9 the next call is the 10th check point, which would prompt were the flag
  // not set.
  store->setRateUsCheckPointCount(9);
  GameFlow::getInstance()->checkRatingPrompt();
  EXPECT_EQ(dialog(DialogLayer::kBoardRatingTag), nullptr);
}

TEST_F(DialogButtonsTest, TheResultDialogShowsScoresAndBadgesAndSkipsABadgeWithoutAFrame) {
  struct Case {
    int score, highest, best, bestNumber;
    bool badges;
  };
  // The first case has badge frames for both its numbers; in the second no frame exists for them,
  // so the dialog adds no badge sprites and the rest of the loop is skipped.
  for (const Case& c : {Case{1234, 12, 5000, 15, true}, Case{7, 99, 8, 0, false}}) {
    SCOPED_TRACE(c.score);
    Scene* scene = bareScene();
    ResultDialog* result = ResultDialog::create(c.score, c.highest, c.best, c.bestNumber);
    ASSERT_NE(result, nullptr);
    // Added to a bare scene rather than the board, so the board's dialog bookkeeping plays no
    // part.
    scene->addChild(result, 100, DialogLayer::kResultTag);
    frames(kLanded);
    auto* score = dynamic_cast<Label*>(result->getChildByTag(ResultDialog::kScoreLabelTag));
    auto* best = dynamic_cast<Label*>(result->getChildByTag(ResultDialog::kBestLabelTag));
    ASSERT_NE(score, nullptr);
    ASSERT_NE(best, nullptr);
    // The labels show the numbers as plain decimal text, with no grouping.
    EXPECT_EQ(score->getString(), std::to_string(c.score));
    EXPECT_EQ(best->getString(), std::to_string(c.best));
    EXPECT_TRUE(score->getPosition().equals(Vec2(580, 1250)));
    EXPECT_TRUE(best->getPosition().equals(Vec2(620, 1025)));
    EXPECT_EQ(score->getLocalZOrder(), 2);
    auto* highest = dynamic_cast<Sprite*>(result->getChildByTag(ResultDialog::kHighestBadgeTag));
    auto* bestBadge = dynamic_cast<Sprite*>(result->getChildByTag(ResultDialog::kBestBadgeTag));
    if (!c.badges) {
      EXPECT_EQ(highest, nullptr);
      EXPECT_EQ(bestBadge, nullptr);
      continue;
    }
    ASSERT_NE(highest, nullptr);
    ASSERT_NE(bestBadge, nullptr);
    EXPECT_TRUE(highest->getTextureRect().equals(frameRect("result_c12.png")));
    EXPECT_TRUE(bestBadge->getTextureRect().equals(frameRect("result_b15.png")));
    EXPECT_TRUE(highest->getPosition().equals(Vec2(840, 1225)));
    EXPECT_TRUE(bestBadge->getPosition().equals(Vec2(820, 1020)));
    // The buttons wait hidden at a tenth of their size, then grow in place.
    Node* again = menuOf(result)->getChildren().at(0);
    Node* share = menuOf(result)->getChildren().at(1);
    EXPECT_TRUE(again->isVisible());
    EXPECT_FALSE(share->isVisible());
    // The share button waits hidden at a tenth of its size; 40 more frames show it and bring both
    // buttons to full size.
    EXPECT_FLOAT_EQ(share->getScale(), 0.1f);
    frames(40);
    EXPECT_TRUE(share->isVisible());
    EXPECT_FLOAT_EQ(again->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(share->getScale(), 1.0f);
  }
}

TEST_F(DialogButtonsTest, TheGuideEndHandLoopsAndGoStartsTheGame) {
  Scene* scene = bareScene();
  GuideGoDialog* go = GuideGoDialog::create();
  ASSERT_NE(go, nullptr);
  scene->addChild(go, 100, DialogLayer::kGuideGoTag);
  frames(1);
  Node* hand = go->getChildByTag(GuideGoDialog::kHandTag);
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->getLocalZOrder(), 1);
  EXPECT_FLOAT_EQ(hand->getScale(), 0.8f);
  EXPECT_FLOAT_EQ(hand->getRotation(), -20.0f);
  const Vec2 from(340, 860);
  const Vec2 to(840, 860);
  // One loop is 3.1 s (248 frames): wait 0.6, fade in 0.5, slide 1.5, fade out 0.5, jump back.
  for (int loop = 0; loop < 2; ++loop) {
    SCOPED_TRACE(loop);
    EXPECT_TRUE(hand->getPosition().equals(from));
    EXPECT_EQ(hand->getOpacity(), 0);
    frames(90);  // 1.125 s into the loop: faded in, the slide just begun
    EXPECT_EQ(hand->getOpacity(), 255);
    // Less than 10 points from the start shows the slide has only just begun.
    EXPECT_LT(hand->getPosition().x - from.x, 10.0f);
    frames(120);  // 2.625 s: at the end of its slide
    EXPECT_TRUE(hand->getPosition().equals(to));
    frames(38);  // 3.1 s: faded out and back at the start
  }
  frames(kLanded);
  clearClicks();
  // The go button's landed position; its tap starts a fade to the board.
  tap(Vec2(540, 660));
  EXPECT_EQ(clicks(), 1u);
  // The board fades in.
  EXPECT_NE(dynamic_cast<TransitionScene*>(running()), nullptr);
  // Leaves the transition and waits for the board's textures, so the next test does not inherit
  // the loads.
  leaveAndSettleLoads();
}

TEST_F(DialogButtonsTest, TheGuideOpensItsEndDialogAndClosesItByTag) {
  Scene* scene = GuideLayer::createScene();
  auto* guide = static_cast<GuideLayer*>(scene->getChildByTag(GuideLayer::kSceneTag));
  present(scene);
  // The guide takes input only after its own opening settles; 600 frames bound the wait.
  ASSERT_TRUE(runUntil([guide] { return guide->isInputEnabled(); }, 600));
  guide->showGuideGoDialog();
  auto* end = dynamic_cast<GuideGoDialog*>(dialog(DialogLayer::kGuideGoTag));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->getLocalZOrder(), 100);
  EXPECT_EQ(guide->getDialogTags(), std::vector<int>{DialogLayer::kGuideGoTag});
  // Closing by the dialog's own close removes both the child and the guide's record of its tag at
  // once, with no frame passing.
  end->close();
  EXPECT_EQ(dialog(DialogLayer::kGuideGoTag), nullptr);
  EXPECT_TRUE(guide->getDialogTags().empty());
  // The go button leaves the guide for the board.
  guide->showGuideGoDialog();
  frames(kLanded);
  tap(Vec2(540, 660));
  EXPECT_NE(dynamic_cast<TransitionScene*>(running()), nullptr);
  leaveAndSettleLoads();
}

TEST_F(DialogButtonsTest, PauseHelpSavesTheRoundBeforeLeavingTheBoard) {
  open(boardText({{2, 2, 3}, {3, 3, 5}}), 42, 2, 7);
  UserDataStore* store = UserDataStore::getInstance();
  // Clearing first means any saved round seen below was written by the help button, not left from
  // an earlier test.
  store->clearRound();
  Scene* boardScene = running();
  openOnBoard(PauseDialog::create(), DialogLayer::kPauseTag);
  clearClicks();
  // The sixth pause button, help: it must save the board, score and the lucky and undo counts
  // given to open before leaving.
  tap(Vec2(815, 600));
  EXPECT_EQ(clicks(), 1u);
  ASSERT_TRUE(store->hasSavedRound());
  EXPECT_EQ(store->getRoundMapString(), BoardRules::boardToString(layer->getBoard()));
  EXPECT_EQ(store->getRoundScore(), 42);
  EXPECT_EQ(store->getRoundLuckyCount(), 2);
  EXPECT_EQ(store->getRoundUndoCount(), 7);
  // Whether the scene changed depends on a guide being there to go to, so both outcomes are
  // accepted and checked.
  if (running() != boardScene) {
    // The guide fades in.
    EXPECT_NE(dynamic_cast<TransitionScene*>(running()), nullptr);
    leaveAndSettleLoads();
  } else {
    // No guide to go to: the dialog closes and the board stays.
    EXPECT_EQ(dialog(DialogLayer::kPauseTag), nullptr);
    EXPECT_TRUE(layer->getDialogTags().empty());
  }
}

TEST_F(DialogButtonsTest, CloseDuringASceneTransitionDoesNothing) {
  open(boardText({{2, 2, 3}}));
  Scene* boardScene = running();
  DialogLayer* pause = openOnBoard(PauseDialog::create(), DialogLayer::kPauseTag);
  // A half-second fade, 40 frames; two frames in, the running scene is the transition.
  driver->director()->replaceScene(TransitionFade::create(0.5f, Scene::create()));
  frames(2);
  ASSERT_NE(dynamic_cast<TransitionScene*>(running()), nullptr);
  // While the transition runs, close leaves the dialog on the old board scene and its tag
  // registered.
  pause->close();
  EXPECT_EQ(boardScene->getChildByTag(DialogLayer::kPauseTag), pause);
  EXPECT_EQ(layer->getDialogTags(), std::vector<int>{DialogLayer::kPauseTag});
  // Lets the fade finish before teardown so the next test starts from a settled scene.
  frames(60);
}

TEST_F(DialogButtonsTest, ADialogOutlivesTheCallbackThatClosesItAndSkipsAMissingBackground) {
  open(boardText({{2, 2, 3}}));
  // Resets the shared flag, which an earlier probe could have left true.
  ProbeDialog::destroyed = false;
  ProbeDialog* probe = ProbeDialog::create("no_such_sheet.png");
  ASSERT_NE(probe, nullptr);
  // The tag is free for any dialog; the callback reads it back after close to prove the dialog was
  // still there.
  layer->openDialog(probe, 230);
  // The background file does not exist, so neither the child nor the getter holds a sheet.
  EXPECT_EQ(probe->getChildByTag(DialogLayer::kBackgroundTag), nullptr);
  EXPECT_EQ(probe->getBackground(), nullptr);
  frames(kLanded);
  tap(Vec2(540, 700));
  EXPECT_TRUE(ProbeDialog::aliveAfterClose);
  EXPECT_EQ(ProbeDialog::tagAfterClose, 230);
  // Freed only after the callback returned, since destroyed is true now but was false inside it.
  EXPECT_TRUE(ProbeDialog::destroyed);  // and gone once the callback returned
  EXPECT_EQ(dialog(230), nullptr);

  // The lucky dialog rejects these states by returning null, while state 3 in the first test
  // builds one.
  for (int state : {-1, 4}) EXPECT_EQ(LuckyDialog::create(state), nullptr) << state;
}

}  // namespace
}  // namespace test
}  // namespace vane
