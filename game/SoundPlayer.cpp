#include "game/SoundPlayer.h"

SoundPlayer* SoundPlayer::getInstance() {
  static SoundPlayer* instance = new SoundPlayer();  // lives as long as the process
  return instance;
}

void SoundPlayer::preload() {}

void SoundPlayer::turnMusicOff() { _musicVolume = 0.0f; }
void SoundPlayer::turnMusicOn() { _musicVolume = 0.5f; }
void SoundPlayer::turnEffectOff() { _effectsVolume = 0.0f; }
void SoundPlayer::turnEffectOn() { _effectsVolume = 0.5f; }

void SoundPlayer::playEffect(const char* file) {
  // Bounded: a long session must not grow this without end.
  if (_played.size() >= 1024) _played.erase(_played.begin(), _played.begin() + 512);
  _played.emplace_back(file);
}

void SoundPlayer::playClick() { playEffect(kClick); }
void SoundPlayer::playApplySteps() { playEffect(kApplySteps); }
void SoundPlayer::playActivate() { playEffect(kActivate); }
void SoundPlayer::playMusic() {}
void SoundPlayer::pauseMusic() {}
void SoundPlayer::resumeMusic() {}
