#pragma once
// Switches the game's screens and follows the application's life: the resume
// step after launch and on every return to the foreground, the save when the
// application goes to the background, the end of the process from the quit
// dialog, the rating check points and the date of the first launch. It keeps
// no state: it reads the running scene and the settings store.
#include <string>

enum SceneType { kSceneLaunch = 0, kSceneStart = 1, kSceneGame = 2, kSceneGuide = 3 };

class GameFlow {
 public:
  // Created on first use and kept for the life of the process.
  static GameFlow* getInstance();

  // Shows the screen of `type` through a 0.5 s fade; values outside 0 to 3
  // do nothing.
  void changeScene(int type);
  // Dispatches "onGameLayerResumed".
  void resume();
  // Saves the board's round when the board is showing.
  void saveRunningRound();
  // Ends the program the way closing the window does: the preferences are
  // flushed and the main run loop stops with exit code 0, after which the
  // program ends the director and returns. Returns at once; the loop stops
  // at the end of the current refresh.
  void quit();
  // One check point of the rating prompt: counts it and tells whether this
  // one should prompt (every fifth, until the player has rated).
  bool checkRatingPrompt();
  // Stores today's date as YYYYMMDD on the first launch only.
  void recordInstallDate();
  // The text recordInstallDate stores for a local time.
  static std::string formatInstallDate(int year, int month, int day);

  static constexpr const char* kResumedEvent = "onGameLayerResumed";

 private:
  GameFlow() = default;
};
