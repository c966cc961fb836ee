#pragma once
// One finger's drag turned into a path of cells on a board: the path rule,
// backtracking through the second-to-last cell, the path's visuals (through
// the view), and the touch handlers. One touch owns the path from its began
// to its end; a cancelled touch cancels the path. What a lifted path does is
// the screen's: it is told through `onLifted` and either applies the path or
// calls cancel().
#include <functional>

#include "game/BoardLayout.h"
#include "game/BoardRules.h"

namespace vane {
class EventListenerTouchOneByOne;
class Touch;
}  // namespace vane

class BoardView;

class PathInput {
 public:
  using Cell = BoardRules::Cell;
  using CellList = BoardRules::CellList;
  using Board = BoardRules::Board;
  // Whether `cell` may join the path as it stands.
  using Rule = std::function<bool(const PathInput& path, const Cell& cell)>;

  // The board's values and the view live as long as this input.
  PathInput(const Board& board, BoardView& view);

  // The board screen's rule: a path starts on a number, goes on through
  // neighbours not yet on it, and climbs by exactly one at every number (a
  // 20 never joins).
  static bool climbingRule(const PathInput& path, const Cell& cell);
  void setRule(Rule rule) { _rule = std::move(rule); }
  // Called when the owning finger lifts; input is already off.
  void setOnLifted(std::function<void()> lifted) { _onLifted = std::move(lifted); }

  // A touch listener (began, moved, ended, cancelled; not swallowing) for the screen's layer.
  vane::EventListenerTouchOneByOne* createListener();

  bool isInputEnabled() const { return _inputEnabled; }
  void setInputEnabled(bool enabled) { _inputEnabled = enabled; }
  const CellList& cells() const { return _path; }
  const Board& board() const { return _board; }
  bool canAdd(const Cell& cell) const;
  bool contains(const Cell& cell) const;
  // The largest value on the path's cells (0 for an empty path).
  int highestNumber() const;
  // A finger owns the path being drawn.
  bool isOwned() const { return _touchId != -1; }

  // Takes back a path that is not applied: the visuals go back, and after
  // 0.2 s the path is emptied and input comes back.
  void cancel();
  // Cancels a path still being drawn (something covers the board).
  void cancelOwned();
  // Empties the path once it has been applied.
  void clear() { _path.clear(); }
  // Forgets the path and its touch, for a new round.
  void reset();

 private:
  bool touchBegan(vane::Touch* touch);
  void touchMoved(vane::Touch* touch);
  void touchEnded(vane::Touch* touch);
  void touchCancelled(vane::Touch* touch);
  void add(const Cell& cell);
  void removeLast();
  bool isFirst(const Cell& cell) const;
  bool isLast(const Cell& cell) const;
  bool isBacktrack(const Cell& cell) const;
  int valueAt(const Cell& cell) const { return _board[static_cast<int>(cell.x)][static_cast<int>(cell.y)]; }

  const Board& _board;
  BoardView& _view;
  Rule _rule = climbingRule;
  std::function<void()> _onLifted;
  CellList _path;
  bool _inputEnabled = false;
  // The touch slot that owns the path (-1 when none).
  int _touchId = -1;
};
