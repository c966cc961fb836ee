#pragma once
// The state of a round on the board that outlives its pictures: the score,
// the lucky and undo counts, the paths applied, the undo history, whether the
// round is over, and the saved round in the settings store.
#include <string>
#include <vector>

#include "game/BoardRules.h"

class RoundState {
 public:
  using Board = BoardRules::Board;

  static constexpr int kMaxHistory = 512;
  static constexpr int kLuckies = 3;
  static constexpr int kUndos = 10;

  // Starts a round: the saved round when there is one (it stays stored),
  // else a new board of six numbers. A damaged saved board gives what can be
  // read of it (six new numbers when no dot is left) with the saved score and
  // counts, and one line of log says what was dropped. True when restored.
  bool begin(Board& board);

  // Stores the round as the saved round; nothing once the round is over.
  // While a path is being applied the caller hands in the finished board.
  // While a reshuffle is spent but its dots have not moved yet, the round is
  // stored as before it was spent: the count with that reshuffle, the board
  // as it is.
  void save(const Board& board) const;
  static void clearSaved();

  // Before a path is applied: one more path, and the board for undo (the
  // oldest entry goes past kMaxHistory).
  void recordPath(const Board& board);
  // Adds a path's points; a score (restored from the settings store, say)
  // that would pass the largest int stays there.
  void addScore(int points);

  enum class Undo { kNothingToUndo, kNoneLeft, kUndone };
  // Puts the board and score of before the last path back.
  Undo undo(Board& board);
  // Spends one lucky reshuffle; the lucky dialog's state (0 to 2), or -1
  // when none is left. The reshuffle is pending until endLucky.
  int spendLucky();
  // The notice is over: the reshuffle is carried out now.
  void endLucky() { _luckyPending = false; }

  void setOver() { _over = true; }
  bool isOver() const { return _over; }
  int score() const { return _score; }
  int luckyCount() const { return _luckyCount; }
  int undoCount() const { return _undoCount; }
  int movesInRound() const { return _movesInRound; }
  const std::vector<std::string>& boardHistory() const { return _boardHistory; }
  const std::vector<int>& scoreHistory() const { return _scoreHistory; }

 private:
  int _score = 0;
  int _luckyCount = kLuckies;
  int _undoCount = kUndos;
  int _movesInRound = 0;
  bool _luckyPending = false;
  bool _over = false;
  std::vector<std::string> _boardHistory;
  std::vector<int> _scoreHistory;
};
