#pragma once
// The game's sounds by name: the three effects and the looping music. Music
// and effects are switched by volume, never stopped. Callers decide from the
// settings store whether sound is on.
//
// The audio engine is not in yet: until it is, every operation records what
// it asked for (the file and the volumes) and nothing is heard.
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

  float musicVolume() const { return _musicVolume; }
  float effectsVolume() const { return _effectsVolume; }
  // Every effect started since the last clear, oldest first.
  const std::vector<std::string>& playedEffects() const { return _played; }
  void clearPlayedEffects() { _played.clear(); }

 private:
  SoundPlayer() = default;
  void playEffect(const char* file);

  float _musicVolume = 1.0f;
  float _effectsVolume = 1.0f;
  std::vector<std::string> _played;
};
