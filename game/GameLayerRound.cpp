// The round's life on the board: starting (restored or new), saving and
// clearing, the undo history, the end of a round and its records, the
// drifting decorations and the answer to the resume event.
#include <algorithm>
#include <set>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/foundation/Log.h"
#include "game/GameFlow.h"
#include "game/GameLayer.h"
#include "game/LuckyDialog.h"
#include "game/PauseDialog.h"
#include "game/ResultDialog.h"
#include "game/UndoDialog.h"
#include "game/SoundPlayer.h"
#include "game/UserDataStore.h"
#include "game/Utils.h"

void GameLayer::startRound() {
  resetRound();
  createTopBar();
  createBottomBar();
  createBoard();
}

void GameLayer::resetRound() {
  _inputEnabled = false;
  _roundOver = false;
  _path.clear();
  _pathTouchId = -1;
  _applyingPath = false;
  _shownHighest = 0;
  _movesInRound = 0;
  clearHistory();
  // Waits of the round before (a cancel, a path's last steps) must not reach into this one.
  while (getActionByTag(kRoundActionTag)) stopActionByTag(kRoundActionTag);
  unschedule(vane::selectorOf(&GameLayer::onLuckyTimeout));
  removeAllChildrenWithCleanup(true);

  UserDataStore* store = UserDataStore::getInstance();
  bool restored = false;
  if (store->hasSavedRound()) {
    // The saved text comes from a file that may be damaged: only a
    // well-formed board is restored, anything else starts a new round.
    restored = BoardRules::stringToBoard(store->getRoundMapString(), _board);
    if (restored) {
      _score = store->getRoundScore();
      _luckyCount = store->getRoundLuckyCount();
      _undoCount = store->getRoundUndoCount();
    } else {
      vane::log("the saved round's board is damaged; a new round starts");
    }
  }
  if (!restored) {
    _score = 0;
    _luckyCount = 3;
    _undoCount = 10;
    _board = BoardRules::makeEmptyBoard();
    BoardRules::fillNewNumbers(_board, 6);
  }
  BoardRules::logBoard(_board, "reset");
}

void GameLayer::saveRound() {
  if (_roundOver) return;
  UserDataStore* store = UserDataStore::getInstance();
  if (_applyingPath && !_boardHistory.empty()) {
    // Mid-animation the board is half applied: keep the round as it was
    // before this path, which the history's last entry holds.
    store->saveRound(_boardHistory.back(), _scoreHistory.back(), _luckyCount, _undoCount);
    return;
  }
  store->saveRound(BoardRules::boardToString(_board), _score, _luckyCount, _undoCount);
}

void GameLayer::clearSavedRound() { UserDataStore::getInstance()->clearRound(); }

void GameLayer::saveHistory() {
  _boardHistory.push_back(BoardRules::boardToString(_board));
  _scoreHistory.push_back(_score);
  if (_boardHistory.size() > static_cast<size_t>(kMaxHistory)) {
    _boardHistory.erase(_boardHistory.begin());
    _scoreHistory.erase(_scoreHistory.begin());
  }
}

void GameLayer::clearHistory() {
  _boardHistory.clear();
  _scoreHistory.clear();
}

void GameLayer::onUndoClicked() {
  SoundPlayer::getInstance()->playClick();
  if (!_roundOver && _inputEnabled) undo();
}

void GameLayer::onSettingClicked() {
  SoundPlayer::getInstance()->playClick();
  // The records are kept each time the pause dialog opens.
  updateRecords();
  openDialog(PauseDialog::create(), DialogLayer::kPauseTag);
}

void GameLayer::onLuckyClicked() {
  if (!_inputEnabled) return;
  SoundPlayer::getInstance()->playClick();
  if (_luckyCount <= 0) {
    openDialog(LuckyDialog::create(3), DialogLayer::kLuckyTag);
    return;
  }
  useLucky();
}

void GameLayer::onShareClicked() {
  SoundPlayer::getInstance()->playClick();
  // Sharing comes with the sharing client.
}

void GameLayer::useLucky() { startLucky(); }

void GameLayer::startLucky() {
  if (_luckyCount < 1 || _luckyCount > 3) return;
  --_luckyCount;
  updateLuckyButton();
  // The notice tells how many remain: state 0 leaves two, 2 leaves none.
  openDialog(LuckyDialog::create(2 - _luckyCount), DialogLayer::kLuckyTag);
  scheduleOnce(vane::selectorOf(&GameLayer::onLuckyTimeout), 3.0f);
}

void GameLayer::onLuckyTimeout(float) {
  closeDialog(DialogLayer::kLuckyTag);
  reshuffle();
}

void GameLayer::updateLuckyButton() {
  if (_luckyCount > 3) return;
  vane::Node* menu = getChildByTag(kBottomMenuTag);
  auto* button = menu ? dynamic_cast<vane::MenuItemImage*>(menu->getChildByTag(kLuckyButtonTag)) : nullptr;
  if (button) setButtonFrames(button, luckyFrameStem());
}

void GameLayer::reshuffle() {
  // A path being drawn holds cells whose dots would move away under it.
  if (!_inputEnabled || !_path.empty()) return;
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
    return Cell(kOutside, kOutside);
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
    values.push_back(valueAt(from[i]));
    vane::Node* dot = getChildByTag(dotTag(from[i]));
    dots.push_back(dot);
    if (dot) dot->runAction(vane::MoveTo::create(0.5f, cellCentre(to[i])));
  }
  _board = BoardRules::makeEmptyBoard();
  for (size_t i = 0; i < to.size(); ++i) {
    valueAt(to[i]) = values[i];
    if (dots[i]) dots[i]->setTag(dotTag(to[i]));
  }
  runRoundAction(vane::Sequence::create(vane::DelayTime::create(0.5f),
                                        vane::CallFunc::create([this] { _inputEnabled = true; }), nullptr));
}

void GameLayer::undo() {
  if (_boardHistory.empty()) return;
  if (_undoCount < 1) {
    openDialog(UndoDialog::create(), DialogLayer::kUndoTag);
    return;
  }
  --_undoCount;
  const std::string text = _boardHistory.back();
  _boardHistory.pop_back();
  BoardRules::stringToBoard(text, _board);
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      const Cell cell(x, y);
      removeChildByTag(dotTag(cell), true);
      if (_board[x][y] <= 0) continue;
      if (vane::Sprite* dot = spriteFromFrame("m" + std::to_string(_board[x][y]) + ".png")) {
        dot->setPosition(cellCentre(cell));
        addChild(dot, 5, dotTag(cell));
      }
    }
  }
  _score = _scoreHistory.back();
  _scoreHistory.pop_back();
  updateScoreLabel();
  _shownHighest = BoardRules::getMaxNumber(_board);
  updateBestBadge();
}

void GameLayer::updateBestBadge() {
  auto* badge = dynamic_cast<vane::Sprite*>(getChildByTag(kBestBadgeTag));
  if (!badge) return;
  const std::string name = "best" + std::to_string(_shownHighest) + ".png";
  if (vane::SpriteFrame* frame = vane::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
    badge->setSpriteFrame(frame);
  } else {
    vane::log("board: no sprite frame \"%s\"; the badge keeps its picture", name.c_str());
  }
}

void GameLayer::animateGameOver() {
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      vane::Node* dot = getChildByTag(dotTag(Cell(x, y)));
      if (!dot) continue;
      auto hop = [] { return vane::MoveBy::create(0.25f, vane::Vec2(0, 60)); };
      vane::MoveBy* up1 = hop();
      vane::MoveBy* up2 = hop();
      dot->runAction(vane::Sequence::create(vane::DelayTime::create(x % 2 == 1 ? 0.5f : 0.0f), up1, up1->reverse(),
                                            vane::DelayTime::create(0.5f), up2, up2->reverse(), nullptr));
    }
  }
  runRoundAction(vane::Sequence::create(vane::DelayTime::create(2.5f),
                                        vane::CallFunc::create([this] { onGameOver(); }), nullptr));
}

void GameLayer::onGameOver() {
  updateRecords();
  showResultDialog();
}

void GameLayer::showResultDialog() {
  UserDataStore* store = UserDataStore::getInstance();
  openDialog(ResultDialog::create(_score, _shownHighest, store->getBestScore(), store->getMaxNumber()),
             DialogLayer::kResultTag);
}

void GameLayer::updateRecords() {
  UserDataStore* store = UserDataStore::getInstance();
  if (store->getBestScore() < _score) store->setBestScore(_score);
  if (store->getMaxNumber() < _shownHighest) store->setMaxNumber(_shownHighest);
}

void GameLayer::addDecorations() {
  const int count = generate_random_in_range(5, 10);
  for (int i = 0; i < count; ++i) {
    const int a = generate_random_in_range(1, 1080);
    const int b = generate_random_in_range(1, 510);
    const int c = generate_random_in_range(1410, 1920);
    const int d = generate_random_in_range(1, 1080);
    const int e = generate_random_in_range(1, 1920);
    const int f = generate_random_in_range(1, 16);
    vane::Sprite* decoration = spriteFromFrame("game" + std::to_string(f) + ".png");
    if (!decoration) continue;
    decoration->setOpacity(0);
    decoration->setPosition(static_cast<float>(a), static_cast<float>(i % 2 == 0 ? b : c));
    addChild(decoration, 0);
    decoration->runAction(vane::Sequence::create(
        vane::Spawn::create(vane::FadeIn::create(2.0f), vane::MoveTo::create(60.0f, vane::Vec2(d, e)),
                            vane::RotateBy::create(60.0f, 720.0f),
                            vane::Sequence::create(vane::DelayTime::create(58.0f), vane::FadeOut::create(2.0f), nullptr),
                            nullptr),
        vane::RemoveSelf::create(true), nullptr));
  }
  runAction(vane::Sequence::create(vane::DelayTime::create(60.0f),
                                   vane::CallFunc::create([this] { addDecorations(); }), nullptr));
}

void GameLayer::onLayerResume() {
  vane::Director::getInstance()->getScheduler()->scheduleCallback(
      [](float) { GameFlow::getInstance()->checkRatingPrompt(); }, this, 0.0f, 0, 0.5f, false, "check_point");
}
