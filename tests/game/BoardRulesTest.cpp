/*
 * Checks the pure board rules on a 5x5 grid indexed board[x][y], with y = 0 at the bottom: listing
 * empty cells and neighbours, picking and placing new numbers, deciding when a round is over, and
 * turning boards into dash-joined text and back. Boards come from small helpers (a drawing in
 * screen order, a list of {x, y, value} triples, a full checkerboard of 1s and 3s), and the rules'
 * results are compared with them. Random draws are scripted: each expected draw names the
 * inclusive range the rules must ask for and the value handed back. A scoped source sends the
 * rules' draws to the script for one case, and finished() with problems() checks that the script
 * was followed. Text reading is tested through both stringToBoard and readBoardText, so the two
 * must agree on the board, on whether the text is well formed and on what was dropped.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/BoardRules.h"
#include "game/RandomSource.h"

namespace {

using BoardRules::Board;
using BoardRules::Cell;
using BoardRules::CellList;

// A board drawn as it shows on screen: the top row (y = 4) first, columns x = 0 to 4.
Board drawn(const std::array<std::array<int, 5>, 5>& rowsFromTop) {
  Board board = BoardRules::makeEmptyBoard();
  for (int row = 0; row < 5; ++row)
    for (int x = 0; x < 5; ++x) board[x][4 - row] = rowsFromTop[row][x];
  return board;
}

// Each triple is {x, y, value}; a later triple for the same cell overwrites an earlier one.
Board with(std::initializer_list<std::array<int, 3>> cells) {
  Board board = BoardRules::makeEmptyBoard();
  for (const auto& c : cells) board[c[0]][c[1]] = c[2];
  return board;
}

// Every cell filled: 1s and 3s alternating, so no two neighbours differ by one.
Board checkerboard() {
  Board board = BoardRules::makeEmptyBoard();
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y) board[x][y] = (x + y) % 2 ? 3 : 1;
  return board;
}

std::string str(const CellList& cells) {
  std::string s;
  // Coordinates are cast to int, so each cell prints as five characters such as (3,1), and a list
  // is their plain concatenation; an empty list gives an empty string.
  for (const Cell& c : cells) s += "(" + std::to_string(int(c.x)) + "," + std::to_string(int(c.y)) + ")";
  return s;
}

struct Draw {
  // One scripted draw: the inclusive range the rules must request and the value the script returns
  // for it.
  int min, max, value;
};

ScriptedRandomSource scriptOf(const std::vector<Draw>& draws) {
  ScriptedRandomSource script;
  // Draws are expected in the listed order, so a case must list them in the order the rules make
  // them.
  for (const Draw& d : draws) script.expect(d.min, d.max, d.value);
  return script;
}

TEST(BoardRulesCells, EmptyCellsInColumnMajorOrder) {
  EXPECT_EQ(BoardRules::getEmptyCells(BoardRules::makeEmptyBoard()).size(), 25u);
  // Six cells of five characters make 30 characters: the whole first column comes out before x
  // moves on to 1.
  EXPECT_EQ(str(BoardRules::getEmptyCells(BoardRules::makeEmptyBoard())).substr(0, 30),
            "(0,0)(0,1)(0,2)(0,3)(0,4)(1,0)");
  Board board = checkerboard();
  board[3][1] = 0;
  board[0][4] = 0;
  board[1][0] = 0;
  // The holes come out sorted by x and then by y, not in the order they were cleared.
  EXPECT_EQ(str(BoardRules::getEmptyCells(board)), "(0,4)(1,0)(3,1)");
  EXPECT_TRUE(BoardRules::getEmptyCells(checkerboard()).empty());
}

TEST(BoardRulesCells, MaxNumber) {
  EXPECT_EQ(BoardRules::getMaxNumber(BoardRules::makeEmptyBoard()), 0);
  EXPECT_EQ(BoardRules::getMaxNumber(checkerboard()), 3);
  EXPECT_EQ(BoardRules::getMaxNumber(with({{4, 4, 20}, {0, 0, 19}})), 20);
  EXPECT_EQ(BoardRules::getMaxNumber(with({{2, 3, 7}})), 7);
}

TEST(BoardRulesCells, NeighboursAboveRightBelowLeftOnTheBoard) {
  // The order is above, right, below, left, and any neighbour off the board is skipped; (3, 4) has
  // nothing above it, so its list starts with its right neighbour.
  const std::pair<Cell, const char*> cases[] = {
      {{0, 0}, "(0,1)(1,0)"},
      {{4, 4}, "(4,3)(3,4)"},
      {{2, 2}, "(2,3)(3,2)(2,1)(1,2)"},
      {{0, 2}, "(0,3)(1,2)(0,1)"},
      {{4, 0}, "(4,1)(3,0)"},
      {{3, 4}, "(4,4)(3,3)(2,4)"},
  };
  for (const auto& c : cases) EXPECT_EQ(str(BoardRules::getNeighbours(c.first)), c.second);
}

TEST(BoardRulesCells, IsNeighbourHasNoRangeCheck) {
  struct Case {
    Cell a, b;
    bool expected;
  };
  // Adjacency means a difference of exactly one in one coordinate and none in the other. (-1, 0)
  // and (4, 5) count even though they lie off the board, while a cell is not its own neighbour and
  // diagonal cells are not neighbours.
  const Case cases[] = {
      {{2, 2}, {2, 3}, true},  {{2, 2}, {3, 2}, true},   {{2, 2}, {2, 1}, true},  {{2, 2}, {1, 2}, true},
      {{2, 2}, {2, 2}, false}, {{2, 2}, {3, 3}, false},  {{2, 2}, {2, 4}, false}, {{0, 0}, {-1, 0}, true},
      {{4, 4}, {4, 5}, true},  {{0, 0}, {1, -1}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoardRules::isNeighbour(c.a, c.b), c.expected) << str({c.a}) << " " << str({c.b});
}

TEST(BoardRulesNewNumbers, OneOrTwoKeepsTheBalance) {
  struct Case {
    const char* name;
    Board board;
    std::vector<Draw> draws;
    int expected;
  };
  // These cases trace the rule. With no 1 or 2 on the board, a 1 or 2 is drawn; with only one kind
  // present, the other kind is given without a draw. With both present, a draw from 0 to (count of
  // 1s and 2s minus 1) gives a 1 when it is below the number of 2s, and a 2 otherwise. For
  // example, three 1s and one 2 draw from 0 to 3, and only 0 gives a 1.
  const Case cases[] = {
      {"neither, draws 1", BoardRules::makeEmptyBoard(), {{1, 2, 1}}, 1},
      {"neither, draws 2", with({{0, 0, 5}}), {{1, 2, 2}}, 2},
      {"only a 2", with({{1, 1, 2}}), {}, 1},
      {"only 1s", with({{1, 1, 1}, {2, 2, 1}}), {}, 2},
      {"three 1s one 2, r 0", with({{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {4, 4, 2}}), {{0, 3, 0}}, 1},
      {"three 1s one 2, r 1", with({{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {4, 4, 2}}), {{0, 3, 1}}, 2},
      {"three 1s one 2, r 3", with({{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {4, 4, 2}}), {{0, 3, 3}}, 2},
      {"two 1s three 2s, r 2", with({{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}, {1, 2, 2}}), {{0, 4, 2}}, 1},
      {"two 1s three 2s, r 3", with({{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}, {1, 2, 2}}), {{0, 4, 3}}, 2},
  };
  for (const Case& c : cases) {
    ScriptedRandomSource script = scriptOf(c.draws);
    ScopedRandomSource scope(script);
    EXPECT_EQ(BoardRules::chooseOneOrTwo(c.board), c.expected) << c.name;
    EXPECT_TRUE(script.finished()) << c.name << ": " << script.problems();
  }
}

TEST(BoardRulesNewNumbers, CellThenValueByTheBoardMaximum) {
  // Board with a given maximum at (4, 4) and a 1 and a 2 at (4, 3), (4, 2): 22 empty cells.
  auto topped = [](int maximum) { return with({{4, 4, maximum}, {4, 3, 1}, {4, 2, 2}}); };
  struct Case {
    const char* name;
    Board board;
    std::vector<Draw> draws;
    Cell cell;
    int value;
  };
  // The first draw picks one of the 22 empty cells in column-major order: index 21 is (4, 1) and
  // index 5 is (1, 0). Below a maximum of 6, the value comes from the one-or-two choice. From 6
  // up, a draw of 85 or more from 0 to 99 gives a value from 3 to half the maximum rounded down: 8
  // and 9 give 3 to 4, 20 gives 3 to 10, and no draw is made when that range holds only 3. A draw
  // below 85 leads to the one-or-two choice.
  const Case cases[] = {
      {"empty board", BoardRules::makeEmptyBoard(), {{0, 24, 7}, {1, 2, 2}}, {1, 2}, 2},
      {"maximum 5: no high draw", topped(5), {{0, 21, 0}, {0, 1, 1}}, {0, 0}, 2},
      {"maximum 6, r 84: one or two", topped(6), {{0, 21, 21}, {0, 99, 84}, {0, 1, 0}}, {4, 1}, 1},
      {"maximum 6, r 85: 3", topped(6), {{0, 21, 3}, {0, 99, 85}}, {0, 3}, 3},
      {"maximum 7, r 99: 3", topped(7), {{0, 21, 5}, {0, 99, 99}}, {1, 0}, 3},
      {"maximum 8, r 85: 3 to 4", topped(8), {{0, 21, 1}, {0, 99, 85}, {3, 4, 4}}, {0, 1}, 4},
      {"maximum 9, r 90: 3 to 4", topped(9), {{0, 21, 1}, {0, 99, 90}, {3, 4, 3}}, {0, 1}, 3},
      {"maximum 20, r 85: 3 to 10", topped(20), {{0, 21, 2}, {0, 99, 85}, {3, 10, 10}}, {0, 2}, 10},
      {"maximum 20, r 84: one or two", topped(20), {{0, 21, 2}, {0, 99, 84}, {0, 1, 1}}, {0, 2}, 2},
      {"maximum 20, r 0: one or two", topped(20), {{0, 21, 2}, {0, 99, 0}, {0, 1, 0}}, {0, 2}, 1},
  };
  for (const Case& c : cases) {
    ScriptedRandomSource script = scriptOf(c.draws);
    ScopedRandomSource scope(script);
    Board board = c.board;
    const Cell cell = BoardRules::fillOneNumber(board);
    EXPECT_TRUE(cell.equals(c.cell)) << c.name << ": " << str({cell});
    EXPECT_EQ(board[int(c.cell.x)][int(c.cell.y)], c.value) << c.name;
    Board expected = c.board;
    expected[int(c.cell.x)][int(c.cell.y)] = c.value;
    // Comparing the whole board shows that no cell other than the chosen one was written.
    EXPECT_EQ(board, expected) << c.name << ": only the chosen cell changes";
    EXPECT_TRUE(script.finished()) << c.name << ": " << script.problems();
  }
}

TEST(BoardRulesNewNumbers, LastEmptyCellIsTakenWithoutADraw) {
  Board board = checkerboard();
  board[2][3] = 0;
  // A single empty cell is taken without drawing an index, and a maximum of 3 is below the
  // high-value threshold, so no draw happens at all.
  ScriptedRandomSource script;  // no draw at all
  ScopedRandomSource scope(script);
  // Maximum 3 with 1s and 3s only: the balance asks for a 2 without drawing.
  EXPECT_TRUE(BoardRules::fillOneNumber(board).equals(Cell(2, 3)));
  EXPECT_EQ(board[2][3], 2);
  EXPECT_TRUE(script.finished()) << script.problems();
}

TEST(BoardRulesNewNumbers, FillSeesTheNumbersPlacedBeforeIt) {
  struct Case {
    const char* name;
    Board board;
    int count;
    std::vector<Draw> draws;
    const char* cells;
    std::vector<int> values;
  };
  // In the new round the maximum stays 2, so only cell indexes and one-or-two draws occur. For
  // example, after 2, 1, 1 (one 2 and two 1s), the draw from 0 to 2 returns 2, which is not below
  // the single 2, so (0, 2) gets a 2. Asking for more numbers than there are empty cells fills
  // only the empty cells, and a count of zero or below fills nothing and draws nothing.
  const Case cases[] = {
      // The first number is drawn; the second is the other one of 1 and 2.
      {"empty board, two", BoardRules::makeEmptyBoard(), 2, {{0, 24, 0}, {1, 2, 1}, {0, 23, 23}}, "(0,0)(4,4)",
       {1, 2}},
      {"empty board, two, 2 first", BoardRules::makeEmptyBoard(), 2, {{0, 24, 12}, {1, 2, 2}, {0, 23, 0}},
       "(2,2)(0,0)", {2, 1}},
      {"one empty cell, two asked", [] { Board b = checkerboard(); b[4][4] = 0; return b; }(), 2, {}, "(4,4)",
       {2}},
      {"full board", checkerboard(), 2, {}, "", {}},
      {"count 0", BoardRules::makeEmptyBoard(), 0, {}, "", {}},
      {"count -1", BoardRules::makeEmptyBoard(), -1, {}, "", {}},
      // A new round: six numbers, the balance counted afresh for each.
      {"new round",
       BoardRules::makeEmptyBoard(),
       6,
       {{0, 24, 24}, {1, 2, 2}, {0, 23, 0}, {0, 22, 0}, {0, 1, 0}, {0, 21, 0}, {0, 2, 2}, {0, 20, 20},
        {0, 3, 1}, {0, 19, 10}, {0, 4, 4}},
       "(4,4)(0,0)(0,1)(0,2)(4,3)(2,3)",
       {2, 1, 1, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    ScriptedRandomSource script = scriptOf(c.draws);
    ScopedRandomSource scope(script);
    Board board = c.board;
    const CellList filled = BoardRules::fillNewNumbers(board, c.count);
    EXPECT_EQ(str(filled), c.cells) << c.name;
    std::vector<int> values;
    for (const Cell& cell : filled) values.push_back(board[int(cell.x)][int(cell.y)]);
    EXPECT_EQ(values, c.values) << c.name;
    EXPECT_TRUE(script.finished()) << c.name << ": " << script.problems();
  }
}

TEST(BoardRulesNewNumbersDeathTest, FullBoardHasNoCellToChoose) {
  // The threadsafe style runs the dying statement in a freshly started copy of the test binary
  // rather than in a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Board board = checkerboard();
  // With no empty cell, the cell draw has an empty range and the process dies with a message
  // matching this pattern.
  EXPECT_DEATH(BoardRules::fillOneNumber(board), "generate_random_in_range .* at Classes/Utils:84");
}

TEST(BoardRulesRoundOver, OnlyAFullBoardWithoutPairsDifferingByOne) {
  auto placed = [](std::initializer_list<std::array<int, 3>> cells) {
    Board b = checkerboard();
    for (const auto& c : cells) b[c[0]][c[1]] = c[2];
    return b;
  };
  struct Case {
    const char* name;
    Board board;
    bool over;
  };
  // A board is over only when no cell is empty and no two orthogonal neighbours differ by exactly
  // one. Equal neighbours and a gap of two (18 beside 20) leave the board over, while a 2 among
  // the 1s and 3s differs by one from each of its neighbours.
  const Case cases[] = {
      {"checkerboard of 1s and 3s", checkerboard(), true},
      {"one empty cell", placed({{2, 2, 0}}), false},
      {"empty corner of a stuck board", placed({{4, 4, 0}}), false},
      {"empty board", BoardRules::makeEmptyBoard(), false},
      {"7 left of 8", placed({{1, 2, 7}, {2, 2, 8}}), false},
      {"8 left of 7", placed({{1, 2, 8}, {2, 2, 7}}), false},
      {"7 below 8 on the top edge", placed({{4, 3, 7}, {4, 4, 8}}), false},
      {"8 below 7 in a corner", placed({{0, 0, 8}, {0, 1, 7}}), false},
      {"7 and 8 apart", placed({{0, 0, 7}, {4, 4, 8}}), true},
      {"a 2 among 1s and 3s", placed({{2, 2, 2}}), false},
      {"19 beside 20 is still a move", placed({{3, 3, 19}, {3, 4, 20}}), false},
      {"18 beside 20", placed({{3, 3, 18}, {3, 4, 20}}), true},
      {"equal neighbours", placed({{0, 0, 5}, {0, 1, 5}, {1, 0, 5}}), true},
      {"drawn", drawn({{{1, 3, 1, 3, 1}, {3, 1, 3, 1, 3}, {1, 3, 9, 3, 1}, {3, 1, 3, 1, 3}, {1, 3, 1, 3, 1}}}),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(BoardRules::isRoundOver(c.board), c.over) << c.name;
}

// 25 zeros joined by 24 dashes make 49 characters.
const std::string kEmptyText =
    "0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0";

TEST(BoardRulesText, BoardToStringIsColumnMajorJoinedByDashes) {
  EXPECT_EQ(BoardRules::boardToString(BoardRules::makeEmptyBoard()), kEmptyText);
  EXPECT_EQ(kEmptyText.size(), 49u);
  const std::string text = BoardRules::boardToString(with({{0, 1, 2}, {4, 4, 1}}));
  // Piece k is board[k / 5][k % 5], so (0, 1) is the second piece and (4, 4) is the last, with 22
  // zeros (43 characters) between them.
  EXPECT_EQ(text, "0-2-" + kEmptyText.substr(0, 43) + "-1");
  EXPECT_EQ(text.size(), 49u);
  EXPECT_EQ(BoardRules::boardToString(with({{0, 0, 20}, {1, 0, 10}, {4, 3, 19}})),
            "20-0-0-0-0-10-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-19-0");
}

TEST(BoardRulesText, RoundTripsEveryBoard) {
  std::vector<Board> boards = {BoardRules::makeEmptyBoard(), checkerboard(), with({{0, 1, 2}, {4, 4, 1}})};
  Board full = BoardRules::makeEmptyBoard();
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y) full[x][y] = 1 + (x * 5 + y) % 20;
  boards.push_back(full);
  // A fixed seed makes the 50 random boards the same on every run, and counts of 0 to 25 cover
  // every case from an empty board to a full one.
  SeededRandomSource seeded(3u);
  ScopedRandomSource scope(seeded);
  for (int i = 0; i < 50; ++i) {
    Board b = BoardRules::makeEmptyBoard();
    BoardRules::fillNewNumbers(b, i % 26);
    boards.push_back(b);
  }
  for (const Board& b : boards) {
    // The target starts as a one-cell board, so a passing round trip also shows that reading
    // rebuilds the board's shape.
    Board back = {{9}};
    EXPECT_TRUE(BoardRules::stringToBoard(BoardRules::boardToString(b), back));
    EXPECT_EQ(back, b);
  }
}

TEST(BoardRulesText, DamagedTextsNeverEscapeTheBoard) {
  // Pieces of a base text in which piece `at` is replaced.
  auto replaced = [](int at, const std::string& piece) {
    std::string text;
    for (int k = 0; k < 25; ++k) {
      if (k) text += '-';
      // Piece k holds k % 20 + 1, so piece 5 is 6 and piece 19 is 20; an `at` of -1 replaces
      // nothing.
      text += k == at ? piece : std::to_string(k % 20 + 1);
    }
    return text;
  };
  auto expectedWithout = [](int at) {
    Board b = BoardRules::makeEmptyBoard();
    for (int k = 0; k < 25; ++k)
      if (k != at) b[k / 5][k % 5] = k % 20 + 1;
    return b;
  };
  Board base = expectedWithout(-1);
  std::string text26 = replaced(-1, "") + "-7";
  // Cutting at the last dash drops piece 24, leaving 24 pieces.
  std::string text24 = replaced(-1, "").substr(0, replaced(-1, "").rfind('-'));
  Board short24 = expectedWithout(24);
  std::string manyPieces = replaced(-1, "");
  for (int i = 0; i < 1000; ++i) manyPieces += "-20";

  struct Case {
    const char* name;
    std::string text;
    Board board;
    bool wellFormed;
    const char* dropped;  // what the reading says it dropped
  };
  // A value above 20, even one too long for an int, counts as a value past 20 and not as
  // unreadable. Signs, blanks, trailing letters, an empty piece and an embedded NUL make a piece
  // unreadable. 0 and 00 are well-formed empty cells, and the leading zero in 01 still reads as 1.
  const Case cases[] = {
      {"21 leaves its cell empty", replaced(6, "21"), expectedWithout(6), false, "1 value past 20 read as empty cells"},
      {"0 is an empty cell", replaced(6, "0"), expectedWithout(6), true, ""},
      {"00 is a zero", replaced(0, "00"), expectedWithout(0), true, ""},
      {"leading zero", replaced(0, "01"), base, true, ""},
      {"empty piece", replaced(12, ""), expectedWithout(12), false, "1 unreadable piece read as empty cells"},
      {"abc", replaced(24, "abc"), expectedWithout(24), false, "1 unreadable piece read as empty cells"},
      {"digits then letters", replaced(3, "4x"), expectedWithout(3), false, "1 unreadable piece read as empty cells"},
      {"blank before digits", replaced(3, " 4"), expectedWithout(3), false, "1 unreadable piece read as empty cells"},
      {"plus sign", replaced(3, "+4"), expectedWithout(3), false, "1 unreadable piece read as empty cells"},
      {"number too long for an int", replaced(9, "99999999999999999999999"), expectedWithout(9), false,
       "1 value past 20 read as empty cells"},
      {"24 pieces", text24, short24, false, "1 missing piece read as empty cells"},
      {"26 pieces: the last is ignored", text26, base, false, "1 piece past the 25th ignored"},
      {"1025 pieces", manyPieces, base, false, "1000 pieces past the 25th ignored"},
      {"separator at the end", replaced(-1, "") + "-", base, false, "1 piece past the 25th ignored"},
      {"separator at the start", "-" + replaced(-1, ""),
       [] {
         Board b = BoardRules::makeEmptyBoard();
         // A leading dash adds an empty first piece and shifts every value one cell on: cell k
         // gets piece k - 1's value, and the 25th base piece falls past the end.
         for (int k = 1; k < 25; ++k) b[k / 5][k % 5] = (k - 1) % 20 + 1;
         return b;
       }(),
       false, "1 unreadable piece read as empty cells; 1 piece past the 25th ignored"},
      {"empty text", "", BoardRules::makeEmptyBoard(), false,
       "1 unreadable piece and 24 missing pieces read as empty cells"},
      {"only separators", "----", BoardRules::makeEmptyBoard(), false,
       "5 unreadable pieces and 20 missing pieces read as empty cells"},
      {"three kinds of damage", "21-x-3",
       [] {
         Board b = BoardRules::makeEmptyBoard();
         // 21 and x leave (0, 0) and (0, 1) empty, and 3 is the third piece, so it lands at (0,
         // 2).
         b[0][2] = 3;
         return b;
       }(),
       false, "1 unreadable piece, 1 value past 20 and 22 missing pieces read as empty cells"},
      {"text with a NUL", replaced(5, std::string("1\0", 2)), expectedWithout(5), false,
       "1 unreadable piece read as empty cells"},
  };
  for (const Case& c : cases) {
    Board board = checkerboard();
    // This checkerboard has a sixth entry in column 0, so a result equal to c.board shows that
    // every cell was overwritten and the shape rebuilt.
    board[0].push_back(7);  // a board of the wrong shape is rebuilt too
    // Starting from the opposite of the expected answer makes the check fail if the call throws
    // and never assigns a result.
    bool wellFormed = !c.wellFormed;
    EXPECT_NO_THROW(wellFormed = BoardRules::stringToBoard(c.text, board)) << c.name;
    EXPECT_EQ(wellFormed, c.wellFormed) << c.name;
    EXPECT_EQ(board, c.board) << c.name;
    Board read;
    // readBoardText must give the same board and verdict as stringToBoard, plus a summary of what
    // it dropped, which is empty for well-formed text.
    const BoardRules::TextReading reading = BoardRules::readBoardText(c.text, read);
    EXPECT_EQ(reading.wellFormed(), c.wellFormed) << c.name;
    EXPECT_EQ(reading.describe(), c.dropped) << c.name;
    EXPECT_EQ(read, c.board) << c.name;
  }
}

TEST(BoardRulesText, DumpShowsRowsFromTheTop) {
  // The title comes first, then one line per row from y = 4 down to y = 0, with each value
  // followed by a space. (4, 4) ends the top line, (0, 1) starts the fourth line and (1, 0) is
  // second on the bottom line.
  EXPECT_EQ(BoardRules::describeBoard(with({{0, 1, 2}, {4, 4, 1}, {1, 0, 20}}), "reset"),
            "reset\n"
            "0 0 0 0 1 \n"
            "0 0 0 0 0 \n"
            "0 0 0 0 0 \n"
            "2 0 0 0 0 \n"
            "0 20 0 0 0 \n");
}

}  // namespace
