/*
 * Turns one touch into a path of cells: touchBegan accepts a first cell only if the rule allows
 * it, touchMoved either backs off the last cell or adds a new one, and touchEnded or
 * touchCancelled release the touch and turn input off. Each add and removal updates the view's
 * segment and cell highlight using the path's highest number. Cancelling reverts every cell's
 * visuals at once but empties the path and restores input only after 0.2 s, so no new path can
 * begin in between.
 */
#include "game/PathInput.h"

#include <algorithm>

#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/Touch.h"
#include "game/BoardView.h"

PathInput::PathInput(const Board& board, BoardView& view) : _board(board), _view(view) {}

// Example: a path of a 3 then an empty cell has highest number 3, so a neighbouring 4 may join but
// a 5 or another 3 may not; a value of kHighestNumber is refused even when it would climb.
bool PathInput::climbingRule(const PathInput& path, const Cell& cell) {
  const int v = path.valueAt(cell);
  // On an empty path any non-zero cell starts it.
  if (path._path.empty()) return v != 0;
  if (path.contains(cell) || !BoardRules::isNeighbour(path._path.back(), cell)) return false;
  if (v != 0) return v == path.highestNumber() + 1 && v < BoardRules::kHighestNumber;
  return true;
}

vane::EventListenerTouchOneByOne* PathInput::createListener() {
  auto* touch = vane::EventListenerTouchOneByOne::create();
  // Not swallowing lets other listeners on the layer still see the same touches.
  touch->setSwallowTouches(false);
  touch->onTouchBegan = [this](vane::Touch* t, vane::Event*) { return touchBegan(t); };
  touch->onTouchMoved = [this](vane::Touch* t, vane::Event*) { touchMoved(t); };
  touch->onTouchEnded = [this](vane::Touch* t, vane::Event*) { touchEnded(t); };
  touch->onTouchCancelled = [this](vane::Touch* t, vane::Event*) { touchCancelled(t); };
  return touch;
}

// The outside check comes first so the rule never reads the board at a cell off it.
bool PathInput::canAdd(const Cell& cell) const { return !BoardLayout::isOutside(cell) && _rule(*this, cell); }

bool PathInput::contains(const Cell& cell) const {
  return std::any_of(_path.begin(), _path.end(), [&cell](const Cell& c) { return c.equals(cell); });
}

int PathInput::highestNumber() const {
  int highest = 0;
  for (const Cell& cell : _path) highest = std::max(highest, valueAt(cell));
  return highest;
}

bool PathInput::isFirst(const Cell& cell) const { return !_path.empty() && _path.front().equals(cell); }

bool PathInput::isLast(const Cell& cell) const { return !_path.empty() && _path.back().equals(cell); }

bool PathInput::isBacktrack(const Cell& cell) const {
  // A cell equal to the second-to-last one means the finger went back, which touchMoved turns into
  // removing the last cell.
  return _path.size() >= 2 && _path[_path.size() - 2].equals(cell);
}

void PathInput::add(const Cell& cell) {
  // The segment is drawn from the previous end before the cell joins, coloured by the highest
  // number the path had so far.
  if (!_path.empty()) _view.extendSegment(_path.back(), cell, highestNumber());
  _path.push_back(cell);
  if (valueAt(cell) < 1) {
    _view.activateEmptyCell(cell, highestNumber());
  } else {
    _view.activateDot(cell);
  }
}

void PathInput::removeLast() {
  if (_path.empty()) return;
  // The segment retracted is the one starting at the cell that becomes the new last.
  if (_path.size() >= 2) _view.retractSegment(_path[_path.size() - 2]);
  const Cell last = _path.back();
  _path.pop_back();
  if (valueAt(last) < 1) {
    _view.deactivateEmptyCell(last);
  } else {
    _view.deactivateDot(last);
  }
}

void PathInput::cancel() {
  for (const Cell& cell : _path) {
    _view.retractSegment(cell);
    if (valueAt(cell) < 1) {
      _view.deactivateEmptyCell(cell);
    } else {
      _view.deactivateDot(cell);
    }
  }
  // Clearing is deferred, so touchBegan keeps refusing a non-empty path until the visuals have
  // gone back.
  _view.after(0.2f, [this] {
    _path.clear();
    _inputEnabled = true;
  });
}

void PathInput::cancelOwned() {
  // Does nothing unless a finger owns the path, so a path already lifted is left to the screen.
  if (_touchId == -1) return;
  _touchId = -1;
  _inputEnabled = false;
  cancel();
}

void PathInput::reset() {
  _path.clear();
  _touchId = -1;
  _inputEnabled = false;
}

bool PathInput::touchBegan(vane::Touch* touch) {
  // A non-empty path is still drawn, applied or cancelled, so no second finger can start another.
  if (!_inputEnabled || !_path.empty()) return false;
  const Cell cell = _view.layout().cellAt(touch->getLocation());
  if (!canAdd(cell)) return false;
  add(cell);
  // The id is kept so that the moved, ended and cancelled handlers ignore every other finger.
  _touchId = touch->getID();
  return true;
}

void PathInput::touchMoved(vane::Touch* touch) {
  if (touch->getID() != _touchId || !_inputEnabled) return;
  const Cell cell = _view.layout().cellAt(touch->getLocation());
  // Outside cells are ignored without ending the drag.
  if (BoardLayout::isOutside(cell)) return;
  if (isBacktrack(cell)) {
    removeLast();
  } else if (!isFirst(cell) && !isLast(cell) && canAdd(cell)) {
    add(cell);
  }
}

void PathInput::touchEnded(vane::Touch* touch) {
  if (touch->getID() != _touchId) return;
  _touchId = -1;
  _inputEnabled = false;
  // Without a handler the lifted path is simply cancelled.
  if (_onLifted) {
    _onLifted();
  } else {
    cancel();
  }
}

void PathInput::touchCancelled(vane::Touch* touch) {
  if (touch->getID() != _touchId) return;
  _touchId = -1;
  _inputEnabled = false;
  cancel();
}
