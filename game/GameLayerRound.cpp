// The board screen's buttons and the round's other turns: undo, the lucky
// reshuffle, the end of a round with its records, the drifting decorations
// and the answer to the resume event.
#include <set>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/AnalyticsClient.h"
#include "game/BoardView.h"
#include "game/GameFlow.h"
#include "game/GameLayer.h"
#include "game/GameServiceClient.h"
#include "game/LuckyDialog.h"
#include "game/PathInput.h"
#include "game/PauseDialog.h"
#include "game/ResultDialog.h"
#include "game/SoundPlayer.h"
#include "game/UndoDialog.h"
#include "game/UserDataStore.h"
#include "game/Utils.h"
#include "game/platform/LinuxHelperBridge.h"

void GameLayer::onUndoClicked() {
  SoundPlayer::getInstance()->playClick();
  // A path being drawn (another finger) holds cells the undo would change
  // under it; as the reshuffle, undo waits until no path is drawn.
  if (!isRoundOver() && isInputEnabled() && getPath().empty()) undo();
}

void GameLayer::onSettingClicked() {
  SoundPlayer::getInstance()->playClick();
  // The records are kept each time the pause dialog opens.
  updateRecords();
  openDialog(PauseDialog::create(), DialogLayer::kPauseTag);
}

void GameLayer::onLuckyClicked() {
  if (!isInputEnabled()) return;
  SoundPlayer::getInstance()->playClick();
  AnalyticsClient::getInstance()->event("game_luck_v2", "click");
  if (getLuckyCount() <= 0) {
    openDialog(LuckyDialog::create(3), DialogLayer::kLuckyTag);
    return;
  }
  startLucky();
}

void GameLayer::onShareClicked() {
  SoundPlayer::getInstance()->playClick();
  share();
}

void GameLayer::share() {
  const int best = UserDataStore::getInstance()->getBestScore();
  const bool chinese = LinuxHelperBridge::getInstance()->isChineseLanguage();
  // A tap while an earlier share's screenshot is still being taken is no share of its own.
  if (AnalyticsClient::getInstance()->socialShare(chinese, best != 0 ? best : getScore())) {
    AnalyticsClient::getInstance()->event("game_share");
  }
}

namespace {

vane::Node* resultDialogOnScreen() {
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  return scene ? scene->getChildByTag(DialogLayer::kResultTag) : nullptr;
}

}  // namespace

void GameLayer::addShareLabel(vane::Node* target) {
  vane::Node* result = resultDialogOnScreen();
  vane::Node* holder = result ? result : target;
  if (!holder) return;
  vane::Sprite* label = vane::Sprite::create("game_label.png");
  if (!label) {
    vane::log("game_label.png is missing; the screenshot goes without its label");
    return;
  }
  label->setAnchorPoint(vane::Vec2(0.5f, 0));
  const ScreenMetrics metrics = ScreenMetrics::current();
  label->setPosition(
      BoardLayout::position(result ? Placement::kShareLabelOnResult : Placement::kShareLabel, metrics));
  holder->addChild(label, 26, kShareLabelTag);
}

void GameLayer::removeShareLabel(vane::Node* target) {
  vane::Node* result = resultDialogOnScreen();
  vane::Node* holder = result ? result : target;
  if (holder && holder->getChildByTag(kShareLabelTag)) holder->removeChildByTag(kShareLabelTag, true);
}

void GameLayer::undo() {
  switch (_round.undo(_board)) {
    case RoundState::Undo::kNothingToUndo: return;
    case RoundState::Undo::kNoneLeft: openDialog(UndoDialog::create(), DialogLayer::kUndoTag); return;
    case RoundState::Undo::kUndone: break;
  }
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      const Cell cell(x, y);
      removeChildByTag(dotTag(cell), true);
      if (_board[x][y] > 0) _view.placeDot(cell, _board[x][y]);
    }
  }
  updateScoreLabel();
  _shownHighest = BoardRules::getMaxNumber(_board);
  updateBestBadge();
}

void GameLayer::updateBestBadge() {
  auto* badge = dynamic_cast<vane::Sprite*>(getChildByTag(kBestBadgeTag));
  if (!badge) return;
  // An undo right after a new highest number finds the badge still changing
  // to it: the change stops, or it would put back the number just undone.
  if (badge->getActionByTag(kBadgeChangeActionTag)) {
    badge->stopActionByTag(kBadgeChangeActionTag);
    badge->setPosition(_layout.position(Placement::kBestBadge));
    badge->setOpacity(255);
  }
  const std::string name = "best" + std::to_string(_shownHighest) + ".png";
  if (vane::SpriteFrame* frame = vane::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
    badge->setSpriteFrame(frame);
  } else {
    vane::log("board: no sprite frame \"%s\"; the badge keeps its picture", name.c_str());
  }
}

// ---------------------------------------------------------------------------
// The lucky reshuffle: one of three spent at once, the dots move 3 s later.

void GameLayer::startLucky() {
  const int state = _round.spendLucky();
  if (state < 0) return;
  updateLuckyButton();
  openDialog(LuckyDialog::create(state), DialogLayer::kLuckyTag);
  scheduleOnce(vane::selectorOf(&GameLayer::onLuckyTimeout), 3.0f);
}

void GameLayer::onLuckyTimeout(float) {
  closeDialog(DialogLayer::kLuckyTag);
  _round.endLucky();
  reshuffle();
}

void GameLayer::updateLuckyButton() {
  if (getLuckyCount() > 3) return;
  vane::Node* menu = getChildByTag(kBottomMenuTag);
  auto* button = menu ? dynamic_cast<vane::MenuItemImage*>(menu->getChildByTag(kLuckyButtonTag)) : nullptr;
  if (button) setButtonFrames(button, luckyFrameStem());
}

void GameLayer::reshuffle() {
  // A path being drawn holds cells whose dots would move away under it.
  if (!isInputEnabled() || !getPath().empty()) return;
  // The smallest a with both a and a + 1 on the board.
  std::set<int> values;
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      if (_board[x][y] > 0) values.insert(_board[x][y]);
    }
  }
  int pair = 0;
  for (int v : values) {
    if (values.count(v + 1)) {
      pair = v;
      break;
    }
  }
  CellList free;
  std::vector<std::pair<Cell, int>> numbered;
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      free.push_back(Cell(x, y));
      if (_board[x][y] > 0) numbered.emplace_back(Cell(x, y), _board[x][y]);
    }
  }
  auto takeFree = [&free](const Cell& cell) {
    for (auto it = free.begin(); it != free.end(); ++it) {
      if (it->equals(cell)) {
        free.erase(it);
        return;
      }
    }
  };
  auto takeNumbered = [&numbered](int value) {
    for (auto it = numbered.begin(); it != numbered.end(); ++it) {
      if (it->second == value) {
        const Cell cell = it->first;
        numbered.erase(it);
        return cell;
      }
    }
    return Cell(BoardLayout::kOutside, BoardLayout::kOutside);
  };
  CellList from;
  CellList to;
  if (pair > 0) {
    from.push_back(takeNumbered(pair));
    const Cell first = free[generate_random_in_range(0, static_cast<int>(free.size()) - 1)];
    to.push_back(first);
    takeFree(first);
    from.push_back(takeNumbered(pair + 1));
    const CellList around = BoardRules::getNeighbours(first);
    const Cell second = around[generate_random_in_range(0, static_cast<int>(around.size()) - 1)];
    to.push_back(second);
    takeFree(second);
  }
  for (const auto& entry : numbered) {
    from.push_back(entry.first);
    const Cell target =
        free.size() == 1 ? free[0] : free[generate_random_in_range(0, static_cast<int>(free.size()) - 1)];
    to.push_back(target);
    takeFree(target);
  }
  BoardRules::logBoard(_board, "before");
  animateReshuffle(from, to);
  BoardRules::logBoard(_board, "after");
}

void GameLayer::animateReshuffle(const CellList& from, const CellList& to) {
  std::vector<int> values;
  std::vector<vane::Node*> dots;
  for (size_t i = 0; i < from.size(); ++i) {
    values.push_back(_board[static_cast<int>(from[i].x)][static_cast<int>(from[i].y)]);
    vane::Node* dot = _view.nodeAt(from[i]);
    dots.push_back(dot);
    if (!dot) continue;
    vane::Action* travel = vane::MoveTo::create(0.5f, _layout.cellCentre(to[i]));
    travel->setTag(BoardView::kTravelAction);
    dot->runAction(travel);
  }
  _board = BoardRules::makeEmptyBoard();
  for (size_t i = 0; i < to.size(); ++i) {
    _board[static_cast<int>(to[i].x)][static_cast<int>(to[i].y)] = values[i];
    if (dots[i]) dots[i]->setTag(dotTag(to[i]));
  }
  // Input stays on while the dots travel; nothing is given back when they
  // arrive, since a path drawn meanwhile holds input off until its new
  // numbers are in (or for good, when it ends the round).
}

// ---------------------------------------------------------------------------
// The end of a round.

void GameLayer::animateGameOver() {
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      vane::Node* dot = _view.nodeAt(Cell(x, y));
      if (!dot) continue;
      auto hop = [] { return vane::MoveBy::create(0.25f, vane::Vec2(0, 60)); };
      vane::MoveBy* up1 = hop();
      vane::MoveBy* up2 = hop();
      dot->runAction(vane::Sequence::create(vane::DelayTime::create(x % 2 == 1 ? 0.5f : 0.0f), up1, up1->reverse(),
                                            vane::DelayTime::create(0.5f), up2, up2->reverse(), nullptr));
    }
  }
  _view.after(2.5f, [this] { onGameOver(); });
}

void GameLayer::onGameOver() {
  updateRecords();
  showResultDialog();
}

void GameLayer::showResultDialog() {
  UserDataStore* store = UserDataStore::getInstance();
  openDialog(ResultDialog::create(getScore(), _shownHighest, store->getBestScore(), store->getMaxNumber()),
             DialogLayer::kResultTag);
  AnalyticsClient::getInstance()->event("game_result", "show");
}

void GameLayer::updateRecords() {
  UserDataStore* store = UserDataStore::getInstance();
  // Only a new record goes to the leaderboards.
  if (store->getBestScore() < getScore()) {
    store->setBestScore(getScore());
    GameServiceClient::getInstance()->reportBestScore(getScore());
  }
  if (store->getMaxNumber() < _shownHighest) {
    store->setMaxNumber(_shownHighest);
    GameServiceClient::getInstance()->reportMaxNumber(_shownHighest);
  }
}

// ---------------------------------------------------------------------------
// Decorations and resume.

void GameLayer::addDecorations() {
  const int count = generate_random_in_range(5, 10);
  for (int i = 0; i < count; ++i) {
    const int a = generate_random_in_range(1, 1080);
    const int b = generate_random_in_range(1, 510);
    const int c = generate_random_in_range(1410, 1920);
    const int d = generate_random_in_range(1, 1080);
    const int e = generate_random_in_range(1, 1920);
    const int f = generate_random_in_range(1, 16);
    vane::Sprite* decoration = BoardView::spriteFromFrame("game" + std::to_string(f) + ".png");
    if (!decoration) continue;
    decoration->setOpacity(0);
    decoration->setPosition(static_cast<float>(a), static_cast<float>(i % 2 == 0 ? b : c));
    decoration->setName(kDecorationName);
    addChild(decoration, 0);
    decoration->runAction(vane::Sequence::create(
        vane::Spawn::create(vane::FadeIn::create(2.0f), vane::MoveTo::create(60.0f, vane::Vec2(d, e)),
                            vane::RotateBy::create(60.0f, 720.0f),
                            vane::Sequence::create(vane::DelayTime::create(58.0f), vane::FadeOut::create(2.0f), nullptr),
                            nullptr),
        vane::RemoveSelf::create(true), nullptr));
  }
  // Not one of the round's waits: the decorations outlive every round.
  runAction(vane::Sequence::create(vane::DelayTime::create(60.0f),
                                   vane::CallFunc::create([this] { addDecorations(); }), nullptr));
}

void GameLayer::onLayerResume() {
  vane::Director::getInstance()->getScheduler()->scheduleCallback(
      [](float) { GameFlow::getInstance()->checkRatingPrompt(); }, this, 0.0f, 0, 0.5f, false, "check_point");
}
