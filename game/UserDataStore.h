#pragma once
// Everything the game keeps between launches: sound switches, records, the
// guide and rating flags, the install date and the saved round. Each call
// reads or writes one key of the engine's preferences (no cache; a saved
// round writes its four at once), which writes every change to disk before
// returning.
#include <string>

class UserDataStore {
 public:
  // Created on first use and kept for the life of the process.
  static UserDataStore* getInstance();

  std::string getInstallDate();
  void setInstallDate(const std::string& date);

  bool isMusicOn();
  void setMusicOn(bool on);
  bool isEffectOn();
  void setEffectOn(bool on);

  // Records: stored as given; the caller decides whether a value beats the old one.
  // Read back into the range the game uses: a negative best score reads as 0,
  // a highest number outside 0..20 (no board holds one) as 0.
  int getBestScore();
  void setBestScore(int score);
  int getMaxNumber();
  void setMaxNumber(int number);

  bool isWatchGuide();
  void setWatchGuide(bool watched);

  // A negative stored count reads as 0.
  int getRateUsCheckPointCount();
  void setRateUsCheckPointCount(int count);
  bool isRatedUs();
  void setRatedUs(bool rated);

  // The saved round. Stored values out of range read as 0: a score below 0,
  // a lucky count outside 0..3, an undo count outside 0..10. The undo count
  // reads 10 only when no round was ever saved.
  std::string getRoundMapString();
  int getRoundScore();
  int getRoundLuckyCount();
  int getRoundUndoCount();

  // Writes the board text, score, lucky count and undo count in one write of
  // the preferences file, so they are on disk together or not at all;
  // out-of-range numbers are stored as 0 (as is a score of 0 or less).
  void saveRound(const std::string& boardText, int score, int luckyCount, int undoCount);
  // Saves an empty round: empty text and 0, 0, 0.
  void clearRound();
  // True when the saved board text is not empty.
  bool hasSavedRound();

  static constexpr int kMaxLuckyCount = 3;
  static constexpr int kMaxUndoCount = 10;

 private:
  UserDataStore() = default;
};
