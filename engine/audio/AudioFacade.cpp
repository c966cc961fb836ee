/*
 * Forwards each call to the shared platform facade in namespace vane, first turning file names
 * into full paths through the file utilities' search paths and clamping volumes before they are
 * set. The platform facade is looked up again on every call, so after an end, or after its manager
 * ended, the next call reaches a freshly made one rather than the one that was retired. end ends
 * the platform facade and then any manager left, and closes the output device only when no manager
 * is still listed.
 */
#include "engine/audio/AudioFacade.h"

#include <cmath>
#include <string>

#include "engine/audio/PlatformAudioFacade.h"
#include "engine/audio/VSAudioManager.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/AudioSession.h"

namespace vanesound {
namespace {

std::string fullPath(const char* path) {
  // A null path becomes an empty name, so the file utilities never receive a null pointer.
  return vane::FileUtils::getInstance()->fullPathForFilename(path ? path : "");
}

// Not cached: sharedEngine drops an orphaned instance and makes a new one, so asking each time
// keeps calls off a retired facade.
vane::AudioFacade* platform() { return vane::AudioFacade::sharedEngine(); }

}  // namespace

AudioFacade* AudioFacade::getInstance() {
  static AudioFacade* instance = new AudioFacade();  // lives as long as the process
  return instance;
}

void AudioFacade::end() {
  vane::AudioFacade::end();
  // Also a manager made without the facade: it would outlive the device
  // it plays on.
  vane::VSAudioManager::end();
  // A manager still listed refused its end (one ended from its own start
  // notice says so): it keeps the device it plays on.
  if (vane::VSAudioManager::sharedGeneration() != 0) return;
  // Reached only when sharedGeneration is zero, that is, no manager remains to play on the device.
  vane::host::AudioSession::shared()->closeOutputDevice();
}

bool AudioFacade::hasEngine() { return vane::AudioFacade::hasSharedEngine(); }

float AudioFacade::clampVolume(float volume) {
  // NaN compares false with everything, so it is tested first; e.g. NaN or 1.5 gives 1, -0.2 gives
  // 0, and 0.4 stays 0.4.
  if (std::isnan(volume) || volume >= 1.0f) return 1.0f;
  if (volume <= 0.0f) return 0.0f;
  return volume;
}

void AudioFacade::preloadBackgroundMusic(const char* path) { platform()->preloadBackgroundMusic(fullPath(path)); }

void AudioFacade::playBackgroundMusic(const char* path, bool loop) {
  platform()->playBackgroundMusic(fullPath(path), loop);
}

void AudioFacade::stopBackgroundMusic() { platform()->stopBackgroundMusic(); }
void AudioFacade::pauseBackgroundMusic() { platform()->pauseBackgroundMusic(); }
void AudioFacade::resumeBackgroundMusic() { platform()->resumeBackgroundMusic(); }
void AudioFacade::rewindBackgroundMusic() { platform()->rewindBackgroundMusic(); }
bool AudioFacade::willPlayBackgroundMusic() { return platform()->willPlayBackgroundMusic(); }
bool AudioFacade::isBackgroundMusicPlaying() { return platform()->isBackgroundMusicPlaying(); }
float AudioFacade::getBackgroundMusicVolume() { return platform()->backgroundMusicVolume(); }

void AudioFacade::setBackgroundMusicVolume(float volume) {
  platform()->setBackgroundMusicVolume(clampVolume(volume));
}

float AudioFacade::getEffectsVolume() { return platform()->effectsVolume(); }
void AudioFacade::setEffectsVolume(float volume) { platform()->setEffectsVolume(clampVolume(volume)); }

// Returns the platform's sound id, or its failure value when the facade is not live or the file
// yields no buffer.
unsigned int AudioFacade::playEffect(const char* path, bool loop, float pitch, float pan, float gain) {
  return platform()->playEffect(fullPath(path), loop, pitch, pan, gain);
}

void AudioFacade::pauseEffect(unsigned int soundId) { platform()->pauseEffect(soundId); }
void AudioFacade::pauseAllEffects() { platform()->pauseAllEffects(); }
void AudioFacade::resumeEffect(unsigned int soundId) { platform()->resumeEffect(soundId); }
void AudioFacade::resumeAllEffects() { platform()->resumeAllEffects(); }
void AudioFacade::stopEffect(unsigned int soundId) { platform()->stopEffect(soundId); }
void AudioFacade::stopAllEffects() { platform()->stopAllEffects(); }
void AudioFacade::preloadEffect(const char* path) { platform()->preloadEffect(fullPath(path)); }
void AudioFacade::unloadEffect(const char* path) { platform()->unloadEffect(fullPath(path)); }

}  // namespace vanesound
