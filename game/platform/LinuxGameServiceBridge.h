#pragma once
// The platform half of the game-service client: each request becomes a
// named notification for the platform shell, and the shell's sign-in
// answers come back here.
#include <string>

class LinuxGameServiceBridge {
 public:
  static constexpr const char* kAuthenticate = "GAME_CENTER_AUTHENTICATE";
  // The name carries an N after the E of its last word; the observer
  // registers exactly this text.
  static constexpr const char* kOpenLeaderboard = "GAME_CENTER_OPEN_LEANDERBOARD";
  static constexpr const char* kReportBestScore = "GAME_CENTER_REPORT_BEST_SCORE";
  static constexpr const char* kReportMaxNumber = "GAME_CENTER_REPORT_MAX_NUMBER";
  static constexpr const char* kBestKey = "best";
  static constexpr const char* kMaxKey = "max";

  // Created on first use and kept for the life of the process.
  static LinuxGameServiceBridge* getInstance();

  void authenticate();
  void openLeaderboard();
  // Post {"best": value} and {"max": value}.
  void reportBestScore(int value);
  void reportMaxNumber(int value);

  // Called by the platform shell with the sign-in answer.
  void onConnected();
  void onConnectionFailed();

 private:
  LinuxGameServiceBridge() = default;
};
