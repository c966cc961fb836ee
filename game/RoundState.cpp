#include "game/RoundState.h"

#include <climits>
#include <string>

#include "engine/foundation/Log.h"
#include "game/UserDataStore.h"

bool RoundState::begin(Board& board) {
  _over = false;
  _luckyPending = false;
  _movesInRound = 0;
  _boardHistory.clear();
  _scoreHistory.clear();
  UserDataStore* store = UserDataStore::getInstance();
  const bool restored = store->hasSavedRound();
  if (restored) {
    // The saved text comes from a file that may be damaged: what can be read
    // is restored, the rest of the board is empty, and the score and counts
    // stay whatever the board lost.
    const BoardRules::TextReading reading = BoardRules::readBoardText(store->getRoundMapString(), board);
    _score = store->getRoundScore();
    _luckyCount = store->getRoundLuckyCount();
    _undoCount = store->getRoundUndoCount();
    std::string dropped = reading.describe();
    if (BoardRules::getMaxNumber(board) == 0) {
      // No dot could ever be dragged on it: it gets a new round's numbers.
      BoardRules::fillNewNumbers(board, 6);
      dropped += std::string(dropped.empty() ? "" : "; ") + "no dot was left, so six new numbers are placed";
    }
    if (!dropped.empty()) {
      vane::log("the saved round's board is damaged: %s; the score and counts are kept", dropped.c_str());
    }
  } else {
    _score = 0;
    _luckyCount = kLuckies;
    _undoCount = kUndos;
    board = BoardRules::makeEmptyBoard();
    BoardRules::fillNewNumbers(board, 6);
  }
  BoardRules::logBoard(board, "reset");
  return restored;
}

void RoundState::save(const Board& board) const {
  if (_over) return;
  // A reshuffle paid for but not yet carried out must not be lost with the
  // run: the saved round is the one from before it was spent.
  const int lucky = _luckyPending ? _luckyCount + 1 : _luckyCount;
  UserDataStore::getInstance()->saveRound(BoardRules::boardToString(board), _score, lucky, _undoCount);
}

void RoundState::clearSaved() { UserDataStore::getInstance()->clearRound(); }

void RoundState::recordPath(const Board& board) {
  ++_movesInRound;
  _boardHistory.push_back(BoardRules::boardToString(board));
  _scoreHistory.push_back(_score);
  if (_boardHistory.size() > static_cast<size_t>(kMaxHistory)) {
    _boardHistory.erase(_boardHistory.begin());
    _scoreHistory.erase(_scoreHistory.begin());
  }
}

void RoundState::addScore(int points) {
  if (__builtin_add_overflow(_score, points, &_score)) _score = points > 0 ? INT_MAX : INT_MIN;
}

RoundState::Undo RoundState::undo(Board& board) {
  if (_boardHistory.empty()) return Undo::kNothingToUndo;
  if (_undoCount < 1) return Undo::kNoneLeft;
  --_undoCount;
  BoardRules::stringToBoard(_boardHistory.back(), board);
  _boardHistory.pop_back();
  _score = _scoreHistory.back();
  _scoreHistory.pop_back();
  return Undo::kUndone;
}

int RoundState::spendLucky() {
  if (_luckyCount < 1 || _luckyCount > kLuckies) return -1;
  --_luckyCount;
  _luckyPending = true;
  // The notice tells how many remain: state 0 leaves two, 2 leaves none.
  return 2 - _luckyCount;
}
