// The board screen: construction, its resources, the bars and buttons, the
// path's cycle from the lift to the next input, and its dialogs.
#include "game/GameLayer.h"

#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/EventListenerKeyboard.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/Log.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "game/AnalyticsClient.h"
#include "game/BoardView.h"
#include "game/GameFlow.h"
#include "game/LabelFit.h"
#include "game/LuckyDialog.h"
#include "game/PathApplier.h"
#include "game/PathInput.h"
#include "game/PauseDialog.h"
#include "game/RatingDialog.h"
#include "game/ScreenFactory.h"
#include "game/ScreenResources.h"
#include "game/Utils.h"

namespace {

constexpr float kEntranceShift = 300.0f;
// Above this the score label is drawn smaller.
constexpr int kLargestFullSizeScore = 99999;

// Places `node` at `target` shifted by `shift` and runs a clone of the
// bar's eased entrance on it, which brings it home.
void enter(vane::Node* node, const vane::Vec2& target, const vane::Vec2& shift) {
  node->setPosition(target + shift);
  node->runAction(vane::EaseBackOut::create(vane::MoveBy::create(1.0f, vane::Vec2(-shift.x, -shift.y))));
}

}  // namespace

GameLayer* GameLayer::create() { return initAutoreleased(new (std::nothrow) GameLayer()); }

vane::Scene* GameLayer::createScene() { return sceneHolding<GameLayer>(kSceneTag); }

GameLayer::GameLayer()
    : BoardScreen(Placement::kBoardCentre, BoardStyle::board(), {{"game.plist", "game.png"}},
                  {"game_bg.png", "game_label.png"}) {
  _path.setOnLifted([this] { onPathLifted(); });
}

GameLayer::~GameLayer() = default;

int GameLayer::dotTag(const Cell& cell) { return BoardView::dotTag(cell); }
int GameLayer::segmentTag(const Cell& cell) { return BoardView::segmentTag(cell); }
bool GameLayer::isApplyingPath() const { return _applier.isApplying(); }

void GameLayer::onEnter() {
  BoardScreen::onEnter();
  vane::EventDispatcher* dispatcher = getEventDispatcher();

  auto* keys = vane::EventListenerKeyboard::create();
  keys->onKeyReleased = [this](vane::EventKeyboard::KeyCode code, vane::Event*) {
    if (code == vane::EventKeyboard::KeyCode::KEY_BACK) onBackKey();
  };
  dispatcher->addEventListenerWithSceneGraphPriority(keys, this);

  auto* resumed = vane::EventListenerCustom::create(GameFlow::kResumedEvent,
                                                     [this](vane::EventCustom*) { onLayerResume(); });
  dispatcher->addEventListenerWithSceneGraphPriority(resumed, this);
}

void GameLayer::onResourcesLoaded() {
  startRound();
  addDecorations();
}

// ---------------------------------------------------------------------------
// The round's start.

void GameLayer::startRound() {
  resetRound();
  createTopBar();
  createBottomBar();
  _view.createBoard([this] { _view.showAllDots(_board, [this] { onDotsShown(); }); });
  AnalyticsClient::getInstance()->event("game_newround");
}

void GameLayer::onDotsShown() {
  // A saved round may be over already: it ends as if just played out.
  if (BoardRules::isRoundOver(_board)) {
    _round.setOver();
    clearSavedRound();
    animateGameOver();
    return;
  }
  _path.setInputEnabled(true);
}

void GameLayer::restartRound() {
  clearSavedRound();
  startRound();
}

void GameLayer::resetRound() {
  _path.reset();
  _applier.reset();
  _shownHighest = 0;
  _newNumberCount = 0;
  // Waits of the round before (a cancel, a path's last steps) must not reach into this one.
  _view.stopRoundActions();
  unschedule(vane::selectorOf(&GameLayer::onLuckyTimeout));
  // The notices of the round before go with it: the lucky notice has no
  // button and would cover the new round for good without its timeout.
  for (int tag : {DialogLayer::kLuckyTag, DialogLayer::kUndoTag, DialogLayer::kResultTag}) _dialogs.closeEvery(tag);
  // Everything of the round goes; the decorations drift on.
  std::vector<vane::Node*> doomed;
  for (vane::Node* child : getChildren()) {
    if (child->getName() != kDecorationName) doomed.push_back(child);
  }
  for (vane::Node* child : doomed) removeChild(child, true);
  _round.begin(_board);
}

// During the hops the board is half applied: the finished round is stored.
// A round that is over is not stored, but its records are: the program may
// end while the dots still bounce, before the result dialog keeps them.
void GameLayer::saveRound() {
  if (isRoundOver()) {
    updateRecords();
    return;
  }
  _round.save(_applier.isApplying() ? _finishedBoard : _board);
}

void GameLayer::clearSavedRound() { RoundState::clearSaved(); }

// ---------------------------------------------------------------------------
// The bars.

vane::Vec2 GameLayer::scoreLabelPosition(float scale) const {
  return _layout.position(scale < 1.0f ? Placement::kScoreLabelSmall : Placement::kScoreLabel);
}

void GameLayer::createTopBar() {
  const float scale = getScore() <= kLargestFullSizeScore ? 1.0f : 0.75f;
  vane::Label* label = vane::Label::createWithBMFont("score_fnt.fnt", Utils::to_string(getScore()),
                                                     vane::TextHAlignment::LEFT, 0, vane::Vec2(0, 0));
  if (label) {
    label->setScale(scale);
    addChild(label, 2, kScoreLabelTag);
    enter(label, scoreLabelPosition(scale), vane::Vec2(0, kEntranceShift));
  } else {
    vane::log("board: the score font could not be loaded");
  }

  vane::MenuItemImage* undo = makeButton("game_undo", [this](vane::Ref*) { onUndoClicked(); });
  vane::MenuItemImage* setting = makeButton("game_setting", [this](vane::Ref*) { onSettingClicked(); });
  enter(setting, _layout.position(Placement::kSettingButton), vane::Vec2(kEntranceShift, 0));
  enter(undo, _layout.position(Placement::kUndoButton), vane::Vec2(kEntranceShift, 0));
  vane::Menu* menu = vane::Menu::create(undo, setting, nullptr);
  menu->setPosition(0, 0);
  addChild(menu, 2, kTopMenuTag);

  _shownHighest = BoardRules::getMaxNumber(_board);
  if (vane::Sprite* badge = BoardView::spriteFromFrame("best" + std::to_string(_shownHighest) + ".png")) {
    addChild(badge, 2, kBestBadgeTag);
    enter(badge, _layout.position(Placement::kBestBadge), vane::Vec2(-kEntranceShift, 0));
  }
  fitScoreLabel(scale);
}

void GameLayer::fitScoreLabel(float scale) {
  vane::Node* label = getChildByTag(kScoreLabelTag);
  if (!label) return;
  // Between the best badge and the buttons, at their places once they have entered.
  float left = -LabelFit::kNoLimit;
  float right = LabelFit::kNoLimit;
  if (vane::Node* badge = getChildByTag(kBestBadgeTag)) {
    left = _layout.position(Placement::kBestBadge).x +
           (1.0f - badge->getAnchorPoint().x) * badge->getContentSize().width + LabelFit::kGap;
  }
  vane::Node* menu = getChildByTag(kTopMenuTag);
  if (menu && menu->getChildrenCount() > 1) {
    vane::Node* setting = menu->getChildren().at(1);
    right = _layout.position(Placement::kSettingButton).x -
            setting->getAnchorPoint().x * setting->getContentSize().width - LabelFit::kGap;
  }
  LabelFit::fit(label, scale, left, right);
}

void GameLayer::createBottomBar() {
  if (vane::Sprite* goal = BoardView::spriteFromFrame("get16.png")) {
    addChild(goal, 2, kGoalTag);
    enter(goal, _layout.position(Placement::kGoalPicture), vane::Vec2(0, -kEntranceShift));
  }
  vane::MenuItemImage* lucky = makeButton(luckyFrameStem(), [this](vane::Ref*) { onLuckyClicked(); });
  vane::MenuItemImage* share = makeButton("game_share", [this](vane::Ref*) { onShareClicked(); });
  enter(lucky, _layout.position(Placement::kLuckyButton), vane::Vec2(0, -kEntranceShift));
  enter(share, _layout.position(Placement::kShareButton), vane::Vec2(0, -kEntranceShift));
  vane::Menu* menu = vane::Menu::create(lucky, share, nullptr);
  menu->setPosition(0, 0);
  addChild(menu, 2, kBottomMenuTag);
  // The board finds the lucky button by this tag inside its menu.
  lucky->setTag(kLuckyButtonTag);
}

std::string GameLayer::luckyFrameStem() const {
  const int count = getLuckyCount();
  return "game_lucky_" + std::to_string(count >= 0 && count <= 3 ? count : 0);
}

vane::MenuItemImage* GameLayer::makeButton(const std::string& stem, const std::function<void(vane::Ref*)>& callback) {
  vane::MenuItemImage* item = vane::MenuItemImage::create();
  setButtonFrames(item, stem);
  item->setCallback(callback);
  return item;
}

void GameLayer::setButtonFrames(vane::MenuItemImage* item, const std::string& stem) {
  vane::SpriteFrameCache* frames = vane::SpriteFrameCache::getInstance();
  // A missing frame leaves that state without a picture (logged by the item).
  item->setNormalSpriteFrame(frames->getSpriteFrameByName(stem + "_nor.png"));
  item->setSelectedSpriteFrame(frames->getSpriteFrameByName(stem + "_hl.png"));
}

void GameLayer::updateScoreLabel() {
  auto* label = dynamic_cast<vane::Label*>(getChildByTag(kScoreLabelTag));
  if (!label) return;
  const float scale = getScore() <= kLargestFullSizeScore ? 1.0f : 0.75f;
  label->setString(Utils::to_string(getScore()));
  label->setPosition(scoreLabelPosition(scale));
  fitScoreLabel(scale);
}

// ---------------------------------------------------------------------------
// A path's cycle: the lift, the hops, new numbers, the best badge, the end test.

void GameLayer::onPathLifted() {
  if (_path.cells().size() < 2) {
    _path.cancel();
    return;
  }
  _round.recordPath(_board);
  _finishedBoard = PathApplier::finalBoard(_board, _path.cells());
  const PathApplier::Outcome outcome = _applier.apply([this] { onPathApplied(); });
  _round.addScore(outcome.score());
  if (outcome.kind == PathApplier::kMove) {
    _newNumberCount = 2;
  } else {
    _newNumberCount = outcome.numbers == 2 ? generate_random_in_range(1, 2) : 2;
  }
  // The new numbers are drawn now (in the same order as ever), so that the
  // finished round is known while the dots are still moving.
  _newCells = BoardRules::fillNewNumbers(_finishedBoard, _newNumberCount);
}

void GameLayer::onPathApplied() {
  updateScoreLabel();
  _board = _finishedBoard;
  BoardRules::logBoard(_board, "fill new");
  _view.showDots(_board, _newCells, [this] { onNewDotsShown(); });
}

void GameLayer::onNewDotsShown() {
  BoardRules::logBoard(_board, "fill new finished");
  animateUpdateBestBadge();
  checkRoundState();
}

void GameLayer::animateUpdateBestBadge() {
  const int highest = BoardRules::getMaxNumber(_board);
  if (highest <= _shownHighest) return;
  vane::Node* badge = getChildByTag(kBestBadgeTag);
  if (!badge) {
    // No badge to fade (its frame was missing): the number still counts.
    _shownHighest = highest;
    return;
  }
  auto replace = [this, highest](const vane::Vec2& position) {
    _shownHighest = highest;
    vane::Sprite* fresh = BoardView::spriteFromFrame("best" + std::to_string(highest) + ".png");
    if (!fresh) return;
    fresh->setOpacity(0);
    fresh->setPosition(position);
    addChild(fresh, 2, kBestBadgeTag);
    fresh->runAction(vane::FadeIn::create(0.5f));
  };
  const vane::Vec2 oldPosition = badge->getPosition();
  vane::Action* change = vane::Sequence::create(
      vane::Spawn::create(vane::MoveBy::create(0.5f, vane::Vec2(-badge->getContentSize().width, 0)),
                          vane::FadeOut::create(0.5f), nullptr),
      vane::RemoveSelf::create(true), vane::CallFunc::create([replace, oldPosition] { replace(oldPosition); }),
      nullptr);
  change->setTag(kBadgeChangeActionTag);
  badge->runAction(change);
}

void GameLayer::checkRoundState() {
  if (!BoardRules::isRoundOver(_board)) {
    const int moves = getMovesInRound();
    if (moves > 0 && moves % 5 == 0) saveRound();
    _newNumberCount = 0;
    _path.setInputEnabled(true);
    if (moves == 10) showHintHand();
    return;
  }
  _round.setOver();
  clearSavedRound();
  animateGameOver();
}

void GameLayer::showHintHand() {
  vane::Sprite* hand = BoardView::spriteFromFrame("game_hand.png");
  if (!hand) return;
  hand->setOpacity(0);
  hand->setScale(1.5f);
  hand->setPosition(_layout.position(Placement::kHintHand));
  addChild(hand, 25, kHintHandTag);
  auto tap = [] {
    return vane::Sequence::create(vane::MoveBy::create(0.2f, vane::Vec2(0, -20)),
                                  vane::MoveBy::create(0.2f, vane::Vec2(0, 20)), nullptr);
  };
  hand->runAction(vane::Sequence::create(
      vane::Spawn::create(vane::FadeIn::create(0.5f), vane::ScaleTo::create(0.5f, 1.0f), nullptr),
      vane::DelayTime::create(0.6f), tap(), vane::DelayTime::create(0.6f), tap(), vane::DelayTime::create(0.6f),
      vane::FadeOut::create(0.5f), vane::RemoveSelf::create(true), nullptr));
}

// ---------------------------------------------------------------------------
// Dialogs.

void GameLayer::showRatingDialog() { openDialog(RatingDialog::create(), DialogLayer::kBoardRatingTag); }

void GameLayer::onBackKey() {
  const int last = _dialogs.last();
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  switch (last) {
    case DialogLayer::kPauseTag:
    case DialogLayer::kBoardRatingTag: closeDialog(last); break;
    case DialogLayer::kResultTag:
      closeDialog(last);
      startRound();
      break;
    case DialogLayer::kLuckyTag:
      // Only the notice that none is left closes by key; the others go with their reshuffle.
      if (auto* lucky = dynamic_cast<LuckyDialog*>(scene ? scene->getChildByTag(last) : nullptr)) {
        if (lucky->getState() == 3) lucky->close();
      }
      break;
    case 0: openDialog(PauseDialog::create(), DialogLayer::kPauseTag); break;
    default: break;
  }
}
