#pragma once
// The rules of the 5x5 board that do not depend on the screen: where new
// numbers appear and which, which cells are empty or neighbours, when a round
// is over, and the text form in which a board is saved and kept for undo.
// Free functions over a board the caller owns; they keep no state.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/Vec2.h"

namespace BoardRules {

constexpr int kBoardSize = 5;
constexpr int kCellCount = kBoardSize * kBoardSize;
// The highest value a dot can reach; 0 is an empty cell.
constexpr int kHighestNumber = 20;

// board[x][y]: x is the column from the left, y the row from the bottom.
using Board = std::vector<std::vector<int32_t>>;
// A cell's integral column and row, read at (int)x, (int)y.
using Cell = vane::Vec2;
using CellList = std::vector<Cell>;

// A board of 5 columns of 5 empty cells.
Board makeEmptyBoard();

// Every empty cell, x outer and y inner.
CellList getEmptyCells(const Board& board);
// The largest value on the board; 0 when it is empty.
int getMaxNumber(const Board& board);
// 1 or 2, favouring whichever of the two is rarer on the board.
int chooseOneOrTwo(const Board& board);
// Puts one new number on a random empty cell and returns that cell. The board
// must have an empty cell.
Cell fillOneNumber(Board& board);
// Puts up to `count` new numbers on the board, each seeing the ones before it,
// and returns the cells filled in order; stops early when the board is full.
CellList fillNewNumbers(Board& board, int count);
// Above, right, below, left, keeping only cells on the board.
CellList getNeighbours(const Cell& cell);
// Whether b is directly above, right of, below or left of a; no range check.
bool isNeighbour(const Cell& a, const Cell& b);
// A full board with no two neighbours differing by exactly one.
bool isRoundOver(const Board& board);

// The 25 values in x-major order, joined by "-".
std::string boardToString(const Board& board);
// What reading a board text met besides 25 decimal values of 0 to 20.
struct TextReading {
  int unreadable = 0;  // empty or not decimal: the cell is left empty
  int outOfRange = 0;  // decimal but past 20: the cell is left empty
  int missing = 0;     // cells the text ends before: left empty
  int extra = 0;       // pieces past the 25th: ignored
  bool wellFormed() const { return unreadable + outOfRange + missing + extra == 0; }
  // What was dropped, for one line of a log ("1 value past 20 and 4 missing
  // pieces read as empty cells"); empty when well-formed.
  std::string describe() const;
};
// Rebuilds `board` from a board text. Never throws and never writes outside
// the 5x5 board: a piece that is empty, not a decimal number or outside 0 to
// 20 leaves its cell empty, missing pieces leave their cells empty and pieces
// past the 25th are ignored; the reading counts each of them.
TextReading readBoardText(const std::string& text, Board& board);
// The same, true only for a well-formed text: exactly 25 decimal pieces, each
// 0 to 20.
bool stringToBoard(const std::string& text, Board& board);

// The rows from the top down, each value followed by one blank, under `label`.
std::string describeBoard(const Board& board, const std::string& label);
// Debug dump at the named call site; the game's debug log is silent, so this writes nothing.
void logBoard(const Board& board, const std::string& label);

}  // namespace BoardRules
