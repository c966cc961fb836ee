#include "game/SoundPlayer.h"

#include "engine/audio/AudioFacade.h"

namespace {

vanesound::AudioFacade* audio() { return vanesound::AudioFacade::getInstance(); }

}  // namespace

SoundPlayer* SoundPlayer::getInstance() {
  static SoundPlayer* instance = new SoundPlayer();  // lives as long as the process
  return instance;
}

void SoundPlayer::preload() {
  audio()->preloadEffect(kActivate);
  audio()->preloadEffect(kApplySteps);
  audio()->preloadEffect(kClick);
  audio()->preloadEffect(kGameOver);
  audio()->preloadBackgroundMusic(kMusic);
}

void SoundPlayer::turnMusicOff() { audio()->setBackgroundMusicVolume(0.0f); }
void SoundPlayer::turnMusicOn() { audio()->setBackgroundMusicVolume(kOnVolume); }
void SoundPlayer::turnEffectOff() { audio()->setEffectsVolume(0.0f); }
void SoundPlayer::turnEffectOn() { audio()->setEffectsVolume(kOnVolume); }

float SoundPlayer::musicVolume() const { return audio()->getBackgroundMusicVolume(); }
float SoundPlayer::effectsVolume() const { return audio()->getEffectsVolume(); }

void SoundPlayer::playEffect(const char* file) {
  audio()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
  // Bounded: a long session must not grow this without end.
  if (_played.size() >= 1024) _played.erase(_played.begin(), _played.begin() + 512);
  _played.emplace_back(file);
}

void SoundPlayer::playClick() { playEffect(kClick); }
void SoundPlayer::playApplySteps() { playEffect(kApplySteps); }
void SoundPlayer::playActivate() { playEffect(kActivate); }
void SoundPlayer::playMusic() { audio()->playBackgroundMusic(kMusic, true); }
void SoundPlayer::pauseMusic() { audio()->pauseBackgroundMusic(); }
void SoundPlayer::resumeMusic() { audio()->resumeBackgroundMusic(); }
// Without an engine nothing plays; asking must not make one (and open the
// output device) on the way out.
bool SoundPlayer::isMusicPlaying() const {
  return vanesound::AudioFacade::hasEngine() && audio()->isBackgroundMusicPlaying();
}
