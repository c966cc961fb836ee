/*
 * Applies the board rules to a caller-owned 5x5 grid of ints indexed [x][y]. fillNewNumbers calls
 * fillOneNumber once per new number, so each draw sees the cells and values added before it;
 * fillOneNumber draws an empty cell, then a value chosen from the largest number and the counts of
 * 1s and 2s. The neighbour lookups feed isRoundOver. boardToString and readBoardText use the same
 * x-major order, so a saved text rebuilds the same board, and readBoardText tallies every piece it
 * could not use in a TextReading.
 */
#include "game/BoardRules.h"

#include "game/Utils.h"

namespace BoardRules {

namespace {

int valueAt(const Board& board, const Cell& cell) {
  return board[static_cast<int>(cell.x)][static_cast<int>(cell.y)];
}

// Bounds a neighbour candidate, which is -1 or 5 when it lies one step off an edge.
bool onBoard(float x, float y) { return x >= 0 && x < kBoardSize && y >= 0 && y < kBoardSize; }

// The value of a piece that is one or more decimal digits and nothing else;
// -1 for anything else, including numbers too long to be a board value.
int parsePiece(const std::string& text, size_t begin, size_t end) {
  if (begin == end) return -1;
  int value = 0;
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    // Example: "123456" builds 1, 12 and 123, then 1234 is held at 200 and every later digit keeps
    // it at 200, so a long run of digits cannot overflow int.
    if (value > kHighestNumber * 10) value = kHighestNumber * 10;  // out of range either way; keeps it small
  }
  return value;
}

}  // namespace

Board makeEmptyBoard() { return Board(kBoardSize, std::vector<int32_t>(kBoardSize, 0)); }

CellList getEmptyCells(const Board& board) {
  CellList cells;
  for (int x = 0; x < kBoardSize; ++x)
    for (int y = 0; y < kBoardSize; ++y)
      if (board[x][y] == 0) cells.emplace_back(static_cast<float>(x), static_cast<float>(y));
  return cells;
}

int getMaxNumber(const Board& board) {
  int best = 0;
  for (const auto& column : board)
    for (int value : column)
      if (value > best) best = value;
  return best;
}

int chooseOneOrTwo(const Board& board) {
  int ones = 0;
  int twos = 0;
  for (const auto& column : board)
    for (int value : column) {
      if (value == 1) ++ones;
      if (value == 2) ++twos;
    }
  // With only 2s present the answer is 1, with only 1s it is 2, and with neither it is drawn from
  // 1 to 2.
  if (ones == 0 && twos > 0) return 1;
  if (ones > 0 && twos == 0) return 2;
  if (ones == 0 && twos == 0) return generate_random_in_range(1, 2);
  // A 1 comes with probability twos / (ones + twos): the rarer number is the likelier.
  const int r = generate_random_in_range(0, ones + twos - 1);
  return r < twos ? 1 : 2;
}

Cell fillOneNumber(Board& board) {
  // The cell is drawn before the value, and the value sees the board without it.
  const CellList empties = getEmptyCells(board);
  // A single empty cell is taken without drawing.
  const Cell cell = empties.size() == 1
                        ? empties[0]
                        : empties[generate_random_in_range(0, static_cast<int>(empties.size()) - 1)];
  const int best = getMaxNumber(board);
  int value;
  // Once the largest value passes 5, an r of 85 to 99 gives a bigger number: 3 when the largest is
  // 6 or 7, otherwise a draw from 3 to half the largest, e.g. 3 to 5 for a largest of 10 or 11.
  if (best > 5) {
    const int r = generate_random_in_range(0, 99);
    if (r > 84)
      value = (best == 6 || best == 7) ? 3 : generate_random_in_range(3, best / 2);
    else
      value = chooseOneOrTwo(board);
  } else {
    value = chooseOneOrTwo(board);
  }
  board[static_cast<int>(cell.x)][static_cast<int>(cell.y)] = value;
  return cell;
}

CellList fillNewNumbers(Board& board, int count) {
  CellList filled;
  for (int i = 0; i < count; ++i) {
    // Checked before each number because the previous one filled a cell; asking for more numbers
    // than there are empty cells returns only as many cells as were empty.
    if (getEmptyCells(board).empty()) break;
    filled.push_back(fillOneNumber(board));
  }
  return filled;
}

CellList getNeighbours(const Cell& cell) {
  const Cell around[] = {
      {cell.x, cell.y + 1}, {cell.x + 1, cell.y}, {cell.x, cell.y - 1}, {cell.x - 1, cell.y}};
  CellList cells;
  for (const Cell& c : around)
    if (onBoard(c.x, c.y)) cells.push_back(c);
  return cells;
}

bool isNeighbour(const Cell& a, const Cell& b) {
  const Cell around[] = {{a.x, a.y + 1}, {a.x + 1, a.y}, {a.x, a.y - 1}, {a.x - 1, a.y}};
  for (const Cell& c : around)
    if (b.equals(c)) return true;
  return false;
}

bool isRoundOver(const Board& board) {
  if (!getEmptyCells(board).empty()) return false;
  // A 19 beside a 20 counts as a move here although no path can join a 20.
  for (int x = 0; x < kBoardSize; ++x)
    for (int y = 0; y < kBoardSize; ++y) {
      const int a = board[x][y];
      for (const Cell& n : getNeighbours(Cell(static_cast<float>(x), static_cast<float>(y)))) {
        const int b = valueAt(board, n);
        // Both orders are tested, so either cell of an adjacent pair may hold the larger value.
        if (a + 1 == b || a == b + 1) return false;
      }
    }
  return true;
}

std::string boardToString(const Board& board) {
  std::string text;
  for (int x = 0; x < kBoardSize; ++x)
    for (int y = 0; y < kBoardSize; ++y) {
      // The separator goes before every value but the first, giving 25 values and 24 dashes.
      if (!text.empty()) text += '-';
      text += std::to_string(board[x][y]);
    }
  return text;
}

TextReading readBoardText(const std::string& text, Board& board) {
  // The board is reset first, so every cell the text does not set ends up empty (0).
  board = makeEmptyBoard();
  // The text may come from a damaged preferences file: read what fits, count the rest.
  TextReading reading;
  int k = 0;
  size_t begin = 0;
  for (;;) {
    // Example: "3--7" splits into "3", "" and "7". The empty piece counts as unreadable, and since
    // the text ends after 3 pieces, missing is 22.
    size_t end = text.find('-', begin);
    if (end == std::string::npos) end = text.size();
    // Pieces past the 25th are still split and counted, but only tallied as extra.
    if (k >= kCellCount) {
      ++reading.extra;
    } else {
      const int value = parsePiece(text, begin, end);
      if (value >= 1 && value <= kHighestNumber) {
        // This uses the same x-major order as boardToString: piece k goes to column k / 5 and row
        // k % 5, so piece 7 lands at (1, 2).
        board[k / kBoardSize][k % kBoardSize] = value;
      } else if (value < 0) {
        ++reading.unreadable;
      } else if (value != 0) {
        ++reading.outOfRange;
      }
    }
    ++k;
    // The loop breaks only after handling the last piece, so an empty text still yields one empty
    // piece: 1 unreadable and 24 missing.
    if (end == text.size()) break;
    begin = end + 1;
  }
  if (k < kCellCount) reading.missing = kCellCount - k;
  return reading;
}

bool stringToBoard(const std::string& text, Board& board) { return readBoardText(text, board).wellFormed(); }

std::string TextReading::describe() const {
  auto count = [](int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
  std::vector<std::string> emptied;
  if (unreadable > 0) emptied.push_back(count(unreadable, "unreadable piece", "unreadable pieces"));
  if (outOfRange > 0) emptied.push_back(count(outOfRange, "value past 20", "values past 20"));
  if (missing > 0) emptied.push_back(count(missing, "missing piece", "missing pieces"));
  std::string text;
  for (size_t i = 0; i < emptied.size(); ++i) {
    // Items are joined with commas and a final " and ", so three items read "a, b and c".
    if (i > 0) text += i + 1 == emptied.size() ? " and " : ", ";
    text += emptied[i];
  }
  if (!emptied.empty()) text += " read as empty cells";
  if (extra > 0) {
    if (!text.empty()) text += "; ";
    text += count(extra, "piece past the 25th ignored", "pieces past the 25th ignored");
  }
  return text;
}

std::string describeBoard(const Board& board, const std::string& label) {
  std::string dump = label + "\n";
  // y counts down so the top row prints first, since rows are stored from the bottom up.
  for (int y = kBoardSize - 1; y >= 0; --y) {
    for (int x = 0; x < kBoardSize; ++x) dump += std::to_string(board[x][y]) + " ";
    dump += "\n";
  }
  return dump;
}

void logBoard(const Board&, const std::string&) {}

}  // namespace BoardRules
