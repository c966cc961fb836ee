#pragma once
// The nodes of a board on its screen's layer: the background, the 25 empty-cell
// frames, the dots, the path markers and segments, and the path visuals that
// grow, shrink, extend and retract them. The board screen and the guide draw
// the same board in two styles (their own sheet frames and z orders).
//
// Tags: the dot or marker of cell (x, y) is 5x + y, the segment leaving it
// 25 + 5x + y. Waits that belong to a round (a cancel, a path's last steps,
// the dots' entrance) run on the layer under kRoundActionTag, so a new round
// can stop them all.
#include <functional>
#include <string>

#include "game/BoardLayout.h"
#include "game/BoardRules.h"

namespace vane {
class Action;
class Node;
class Sprite;
}  // namespace vane

// What differs between the board screen's board and the guide's.
struct BoardStyle {
  std::string framePrefix;  // before "f0.png", "m%d.png", "f%d.png", "l%d.png"
  std::string background;   // image file of the board's background
  int backgroundZ = 1;
  int segmentZ = 3;
  int frameZ = 4;
  int dotZ = 5;  // applied dots go on dotZ + 1, + 2 ... while they move
  float hopSeconds = 0.075f;
  // Where the invariant checks are reported: the screen's source and its lines.
  const char* source = "";
  int showDotLine = 0;
  int moveDotLine = 0;
  int analyzeLine = 0;

  static BoardStyle board();
  static BoardStyle guide();
};

class BoardView {
 public:
  using Cell = BoardRules::Cell;
  using CellList = BoardRules::CellList;
  using Board = BoardRules::Board;

  static constexpr int kBackgroundTag = 54;
  static constexpr int kSegmentTagBase = 25;
  // Action tags on the path visuals.
  static constexpr int kGrowAction = 50;
  static constexpr int kShrinkAction = 51;
  static constexpr int kExtendAction = 52;
  static constexpr int kRetractAction = 53;
  static constexpr int kRoundActionTag = 70;
  // A dot's move to a cell of its own while input stays on (the lucky
  // reshuffle); a hop that starts meanwhile ends it first.
  static constexpr int kTravelAction = 72;

  // `host` is the screen's layer, which owns this view.
  BoardView(vane::Node* host, const BoardLayout& layout, BoardStyle style);

  const BoardStyle& style() const { return _style; }
  const BoardLayout& layout() const { return _layout; }
  vane::Node* host() const { return _host; }

  static int dotTag(const Cell& cell) { return 5 * static_cast<int>(cell.x) + static_cast<int>(cell.y); }
  static int segmentTag(const Cell& cell) { return kSegmentTagBase + dotTag(cell); }
  // The dot or marker of a cell, or null.
  vane::Node* nodeAt(const Cell& cell) const;

  // The background and the 25 frames fade in over 0.5 s; then `framesIn`.
  void createBoard(const std::function<void()>& framesIn);
  // A dot of value n growing in at the cell after `delay`.
  void showDot(const Cell& cell, int n, float delay, float duration);
  // Shows the dots of `cells` one after another (0.1 s, then 0.2 s apart)
  // and calls `shown` 0.2 s per dot later.
  void showDots(const Board& board, const CellList& cells, const std::function<void()>& shown);
  // Every numbered cell in x-major order, the same way.
  void showAllDots(const Board& board, const std::function<void()>& shown);
  // A dot at full size and opacity at once (an undone board).
  void placeDot(const Cell& cell, int n);
  // Removes every dot, marker and segment.
  void removeCellNodes();

  // Path visuals; `highest` is the path's highest number, whose colour a new
  // marker or segment takes.
  void activateDot(const Cell& cell);
  void deactivateDot(const Cell& cell);
  void activateEmptyCell(const Cell& cell, int highest);
  void deactivateEmptyCell(const Cell& cell);
  void extendSegment(const Cell& from, const Cell& to, int highest);
  void retractSegment(const Cell& cell);

  // Runs `then` after `seconds` as one of the round's waits.
  void after(float seconds, const std::function<void()>& then);
  void runRoundAction(vane::Action* action);
  void stopRoundActions();

  // A sprite from a frame of the sprite-frame cache; a missing frame is
  // logged and gives null, so callers skip it instead of adding a hole.
  static vane::Sprite* spriteFromFrame(const std::string& frameName);

 private:
  std::string frame(const std::string& stem, int n) const;

  vane::Node* _host;
  const BoardLayout& _layout;
  BoardStyle _style;
};
