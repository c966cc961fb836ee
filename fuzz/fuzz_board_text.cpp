// Board texts come back from the preferences file, which may be damaged: any
// bytes must give a 5x5 board of values 0 to 20 and an honest account of what was dropped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/BoardRules.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool decimalPieces(const std::string& text) {
  // Exactly 25 pieces, each one or more digits worth 0 to 20.
  int pieces = 0;
  size_t begin = 0;
  for (;;) {
    size_t end = text.find('-', begin);
    if (end == std::string::npos) end = text.size();
    if (end == begin || end - begin > 6) return false;
    long value = 0;
    for (size_t i = begin; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    if (value > 20) return false;
    ++pieces;
    if (end == text.size()) break;
    begin = end + 1;
  }
  return pieces == 25;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  BoardRules::Board board;
  const bool wellFormed = BoardRules::stringToBoard(text, board);

  check(board.size() == 5);
  for (const auto& column : board) {
    check(column.size() == 5);
    for (int value : column) check(value >= 0 && value <= 20);
  }
  // Pieces of up to six digits cover every leading-zero form the fuzzer is likely to try.
  if (size < 512 && text.find_first_not_of("0123456789-") == std::string::npos) {
    bool shortPieces = true;
    size_t run = 0;
    for (char c : text) {
      run = c == '-' ? 0 : run + 1;
      if (run > 6) shortPieces = false;
    }
    if (shortPieces) check(wellFormed == decimalPieces(text));
  }
  if (!wellFormed) check(!decimalPieces(text));

  // The reading's counts tell the same verdict, and what they name fits the board.
  BoardRules::Board read;
  const BoardRules::TextReading reading = BoardRules::readBoardText(text, read);
  check(read == board);
  check(reading.wellFormed() == wellFormed);
  check(reading.describe().empty() == wellFormed);
  check(reading.unreadable >= 0 && reading.outOfRange >= 0 && reading.missing >= 0 && reading.extra >= 0);
  check(reading.unreadable + reading.outOfRange + reading.missing <= 25);
  check(reading.missing == 0 || reading.extra == 0);

  // Whatever was read is written back canonically and reads again unchanged.
  const std::string canonical = BoardRules::boardToString(board);
  BoardRules::Board again;
  check(BoardRules::stringToBoard(canonical, again));
  check(again == board);

  // The rest of the rules accept any board the text gives.
  BoardRules::isRoundOver(board);
  check(BoardRules::getEmptyCells(board).size() <= 25);
  check(BoardRules::getMaxNumber(board) <= 20);
  return 0;
}
