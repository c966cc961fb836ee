#pragma once
// Applies a lifted path to a board: decides whether it moves a dot or merges
// dots, then walks the dot along the path hop by hop (the board changing in
// step), and calls back once the last hop (or the merged dot) is in and the
// path is emptied. Scores and new numbers are the screen's.
#include <cstddef>
#include <functional>
#include <vector>

#include "game/BoardRules.h"

namespace vane {
class CallFunc;
}

class BoardView;
class PathInput;

class PathApplier {
 public:
  using Cell = BoardRules::Cell;
  using Board = BoardRules::Board;

  static constexpr int kMove = 1;
  static constexpr int kMerge = 2;

  // What a path brings: its kind, how many numbers it holds and the largest.
  struct Outcome {
    int kind = kMove;
    int numbers = 0;
    int largest = 0;
    int score() const { return numbers * largest; }
  };

  // The board, the path and the view live as long as this applier.
  PathApplier(Board& board, PathInput& path, BoardView& view);

  // The board once a path of two cells or more is through (before new
  // numbers), computed at once: what the hops leave behind.
  static Board finalBoard(const Board& board, const std::vector<Cell>& cells);

  // Starts applying the path (two cells or more); `applied` runs after the
  // animation, with the path emptied.
  Outcome apply(const std::function<void()>& applied);
  // From apply until the path is emptied.
  bool isApplying() const { return _applying; }
  // Forgets a path being applied, for a new round.
  void reset() { _applying = false; }

 private:
  int analyze() const;
  void moveDot(const Cell& from, const Cell& to, bool removeSelf, bool removeTarget, vane::CallFunc* cf);
  void moveStep();
  void chainStep();
  void finish();
  int& valueAt(const Cell& cell) { return _board[static_cast<int>(cell.x)][static_cast<int>(cell.y)]; }

  Board& _board;
  PathInput& _path;
  BoardView& _view;
  std::function<void()> _applied;
  bool _applying = false;
  // Cursors into the path: the last numbered cell, the cell the moving dot
  // is on and the one it goes to next.
  size_t _lastNumberedStep = 0;
  size_t _currentStep = 0;
  size_t _nextStep = 0;
};
