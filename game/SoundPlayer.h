#pragma once
// The game's sounds by name: the three effects and the looping music, played
// through the engine's audio facade. Music and effects are switched by
// volume, never stopped: off is 0, on is 0.5, so the music keeps its place
// while silent. Callers decide from the settings store whether sound is on.
#include <string>
#include <vector>

class SoundPlayer {
 public:
  // Created on first use and kept for the life of the process.
  static SoundPlayer* getInstance();

  static constexpr const char* kMusic = "bg.mp3";
  static constexpr const char* kClick = "effect_click.wav";
  static constexpr const char* kActivate = "effect_activate.wav";
  static constexpr const char* kApplySteps = "effect_apply_steps.wav";
  static constexpr const char* kGameOver = "effect_game_over.mp3";
  static constexpr float kOnVolume = 0.5f;

  void preload();
  void turnMusicOff();
  void turnMusicOn();
  void turnEffectOff();
  void turnEffectOn();
  void playClick();
  void playApplySteps();
  void playActivate();
  void playMusic();
  void pauseMusic();
  void resumeMusic();
  // False without asking when no audio engine exists yet.
  bool isMusicPlaying() const;

  // The volumes the audio facade has now.
  float musicVolume() const;
  float effectsVolume() const;
  // Every effect the game started since the last clear, oldest first (kept
  // for looking into what a screen played; bounded).
  const std::vector<std::string>& playedEffects() const { return _played; }
  void clearPlayedEffects() { _played.clear(); }

 private:
  SoundPlayer() = default;
  void playEffect(const char* file);

  std::vector<std::string> _played;
};
