#include "game/PathApplier.h"

#include <algorithm>

#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Node.h"
#include "game/BoardView.h"
#include "game/GameAssert.h"
#include "game/PathInput.h"
#include "game/SoundPlayer.h"

PathApplier::PathApplier(Board& board, PathInput& path, BoardView& view) : _board(board), _path(path), _view(view) {}

int PathApplier::analyze() const {
  // Named for the failed check's line, which reads "vPath.size() > 1".
  const auto& vPath = _path.cells();
  GAME_ASSERT(vPath.size() > 1, "analyzeApplyAction", _view.style().source, _view.style().analyzeLine);
  for (size_t i = 1; i < vPath.size(); ++i) {
    if (_board[static_cast<int>(vPath[i].x)][static_cast<int>(vPath[i].y)] >= 1) return kMerge;
  }
  return kMove;
}

PathApplier::Board PathApplier::finalBoard(const Board& board, const std::vector<Cell>& cells) {
  Board result = board;
  auto at = [&result](const Cell& cell) -> int& { return result[static_cast<int>(cell.x)][static_cast<int>(cell.y)]; };
  size_t lastNumbered = 0;
  for (size_t i = 1; i < cells.size(); ++i) {
    if (at(cells[i]) >= 1) lastNumbered = i;
  }
  if (lastNumbered == 0) {
    // A move: the dot ends on the last cell.
    const int v = at(cells.front());
    at(cells.front()) = 0;
    at(cells.back()) = v;
    return result;
  }
  // A merge: every number up to the last one goes, and that one grows by one.
  const int w = at(cells[lastNumbered]);
  for (size_t i = 0; i < lastNumbered; ++i) at(cells[i]) = 0;
  at(cells[lastNumbered]) = w + 1;
  return result;
}

PathApplier::Outcome PathApplier::apply(const std::function<void()>& applied) {
  SoundPlayer::getInstance()->playApplySteps();
  _applying = true;
  _applied = applied;
  Outcome outcome;
  outcome.kind = analyze();

  const auto& cells = _path.cells();
  vane::Node* host = _view.host();
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    const int v = valueAt(cell);
    if (v >= 1) {
      if (vane::Node* dot = _view.nodeAt(cell)) {
        // A grow still running from the press would leave the dot enlarged.
        dot->stopActionByTag(BoardView::kGrowAction);
        dot->stopActionByTag(BoardView::kShrinkAction);
        dot->setScale(1.0f);
        dot->setLocalZOrder(_view.style().dotZ + 1 + outcome.numbers);
      }
      ++outcome.numbers;
      outcome.largest = std::max(outcome.largest, v);
      if (outcome.kind == kMerge) _lastNumberedStep = i;
    }
    host->removeChildByTag(BoardView::segmentTag(cell), true);
  }
  _currentStep = 0;
  _nextStep = 1;
  if (outcome.kind == kMove) {
    moveStep();
  } else {
    chainStep();
  }
  return outcome;
}

void PathApplier::moveDot(const Cell& from, const Cell& to, bool removeSelf, bool removeTarget, vane::CallFunc* cf) {
  // `cf`, the continuation, is named for the failed check's line: "cf != nullptr".
  GAME_ASSERT(cf != nullptr, "moveDot", _view.style().source, _view.style().moveDotLine);
  vane::Node* host = _view.host();
  vane::Node* dot = _view.nodeAt(from);
  // Moves fold into each other, so a dot still travelling (a reshuffle) would
  // carry that travel into the hop and land off its cell: the hop takes over
  // from where the dot is, and goes to the cell's centre, not to where a
  // travelling target happens to be.
  if (dot) dot->stopActionByTag(BoardView::kTravelAction);
  const vane::Vec2 targetPosition = _view.layout().cellCentre(to);
  const int targetTag = BoardView::dotTag(to);
  const float hop = _view.style().hopSeconds;

  // The target goes before the moving dot takes its tag: a lookup by tag
  // finds the first child that has it.
  auto land = vane::CallFunc::create([host, dot, removeSelf, removeTarget, targetTag] {
    if (removeTarget) host->removeChildByTag(targetTag, true);
    if (!removeSelf && dot) dot->setTag(targetTag);
  });
  if (!dot) {
    // A dot whose frame was missing: the board still changes in step.
    _view.runRoundAction(vane::Sequence::create(vane::DelayTime::create(hop), land, cf, nullptr));
    return;
  }
  if (removeSelf) {
    dot->runAction(vane::Sequence::create(vane::MoveTo::create(hop, targetPosition), vane::RemoveSelf::create(true),
                                          land, cf, nullptr));
  } else {
    dot->runAction(vane::Sequence::create(vane::MoveTo::create(hop, targetPosition), land, cf, nullptr));
  }
}

void PathApplier::moveStep() {
  const auto& cells = _path.cells();
  if (_nextStep >= cells.size()) {
    if (vane::Node* dot = _view.nodeAt(cells[_currentStep])) dot->setLocalZOrder(_view.style().dotZ);
    finish();
    return;
  }
  const Cell from = cells[_currentStep];
  const Cell to = cells[_nextStep];
  valueAt(to) = valueAt(from);
  valueAt(from) = 0;
  moveDot(from, to, false, true, vane::CallFunc::create([this] { moveStep(); }));
  _currentStep = _nextStep;
  ++_nextStep;
}

void PathApplier::chainStep() {
  const auto& cells = _path.cells();
  if (_nextStep <= _lastNumberedStep) {
    const Cell from = cells[_currentStep];
    const Cell to = cells[_nextStep];
    const int v = valueAt(from);
    const int w = valueAt(to);
    valueAt(from) = 0;
    vane::CallFunc* next = vane::CallFunc::create([this] { chainStep(); });
    if (_nextStep == _lastNumberedStep) {
      // Both the moving dot and the last number go; the merged dot comes next.
      valueAt(to) = w + 1;
      moveDot(from, to, true, true, next);
    } else if (w < 1) {
      valueAt(to) = v;
      moveDot(from, to, false, true, next);
    } else {
      moveDot(from, to, true, false, next);
    }
    _currentStep = _nextStep;
    ++_nextStep;
    return;
  }
  _view.showDot(cells[_currentStep], valueAt(cells[_currentStep]), 0.0f, 0.2f);
  for (size_t i = _currentStep + 1; i < cells.size(); ++i) _view.deactivateEmptyCell(cells[i]);
  _view.after(0.2f, [this] { finish(); });
}

void PathApplier::finish() {
  _path.clear();
  _applying = false;
  // The callback may start the next path's waits; keep it alive while it runs.
  const std::function<void()> applied = _applied;
  if (applied) applied();
}
