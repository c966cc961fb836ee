#include "engine/audio/PlatformAudioFacade.h"

#include <mutex>
#include <vector>

#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSBufferManager.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/foundation/Assert.h"
#include "engine/foundation/Log.h"

namespace vane {
namespace {

std::recursive_mutex g_classLock;
AudioFacade* g_instance = nullptr;

// An instance that leaves the books is never freed: a caller may keep its
// pointer, and a kept one acts on nothing (and says so) for as long as it
// is kept. What it held goes now; the instance itself is a few bytes.
std::vector<AudioFacade*>* g_retired = new std::vector<AudioFacade*>();

}  // namespace

void AudioFacade::retire(AudioFacade* facade) {
  if (!facade) return;
  facade->letGo();
  std::lock_guard<std::recursive_mutex> lock(g_classLock);
  g_retired->push_back(facade);
}

void AudioFacade::dropIfOrphaned() {
  if (!g_instance || g_instance->managerAlive()) return;
  vane::log("the audio manager ended behind the audio facade; the facade starts afresh");
  AudioFacade* orphan = g_instance;
  g_instance = nullptr;
  retire(orphan);
}

AudioFacade* AudioFacade::sharedEngine() {
  std::lock_guard<std::recursive_mutex> lock(g_classLock);
  dropIfOrphaned();
  if (g_instance) return g_instance;
  // The manager first: its start is announced, and a listener that calls
  // the facade from there makes it itself, rather than a second one beside
  // the one under construction here.
  VSAudioManager::sharedManager();
  if (!g_instance) allocate();
  return g_instance;
}

AudioFacade* AudioFacade::allocate() {
  std::lock_guard<std::recursive_mutex> lock(g_classLock);
  VANE_ASSERT(g_instance == nullptr, "Attempted to allocate a second instance of a singleton.");
  g_instance = new AudioFacade();
  return g_instance;
}

void AudioFacade::end() {
  // Out of the books first: the manager's end calls out, and a call back
  // into the facade from there finds none rather than the one going. Gone
  // with no lock held: what the manager lets go of may wait for a thread
  // that calls the facade.
  AudioFacade* ending = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    ending = g_instance;
    g_instance = nullptr;
  }
  retire(ending);
}

bool AudioFacade::hasSharedEngine() {
  std::lock_guard<std::recursive_mutex> lock(g_classLock);
  dropIfOrphaned();
  return g_instance != nullptr;
}

AudioFacade::AudioFacade() {
  _manager = VSAudioManager::sharedManager();
  _managerGeneration = VSAudioManager::sharedGeneration();
  _engine = _manager->soundEngine();
  _buffers = new VSBufferManager(_engine);
}

void AudioFacade::letGo() {
  // A manager that ended behind the facade took its engine with it, and a
  // manager made since is someone else's: neither is touched.
  const bool alive = managerAlive();
  _managerGeneration = 0;
  _manager = nullptr;
  _engine = nullptr;
  if (alive) VSAudioManager::end();
  VSBufferManager* buffers = _buffers;
  _buffers = nullptr;
  delete buffers;
}

bool AudioFacade::managerAlive() const {
  return _manager && _managerGeneration != 0 && VSAudioManager::sharedGeneration() == _managerGeneration;
}

bool AudioFacade::live() {
  if (managerAlive()) return true;
  // A caller kept this instance past its manager's end: it acts on nothing
  // (sharedEngine answers a new one).
  if (!_reportedEnded) {
    _reportedEnded = true;
    vane::log("the audio facade's manager has ended; this facade plays nothing more");
  }
  return false;
}

void AudioFacade::preloadBackgroundMusic(const std::string& path) {
  if (!live()) return;
  _manager->preloadBackgroundMusic(path);
}
void AudioFacade::playBackgroundMusic(const std::string& path, bool loop) {
  if (!live()) return;
  _manager->playBackgroundMusic(path, loop);
}
void AudioFacade::stopBackgroundMusic() {
  if (!live()) return;
  _manager->stopBackgroundMusic();
}
void AudioFacade::pauseBackgroundMusic() {
  if (!live()) return;
  _manager->pauseBackgroundMusic();
}
void AudioFacade::resumeBackgroundMusic() {
  if (!live()) return;
  _manager->resumeBackgroundMusic();
}
void AudioFacade::rewindBackgroundMusic() {
  if (!live()) return;
  _manager->rewindBackgroundMusic();
}
bool AudioFacade::isBackgroundMusicPlaying() {
  if (!live()) return false;
  return _manager->isBackgroundMusicPlaying();
}
bool AudioFacade::willPlayBackgroundMusic() {
  if (!live()) return false;
  return _manager->willPlayBackgroundMusic();
}
float AudioFacade::backgroundMusicVolume() {
  if (!live()) return 0.0f;
  return _manager->backgroundMusic()->volume();
}
void AudioFacade::setBackgroundMusicVolume(float volume) {
  if (!live()) return;
  _manager->backgroundMusic()->setVolume(volume);
}
float AudioFacade::effectsVolume() {
  if (!live()) return 0.0f;
  return _engine->masterGain();
}
void AudioFacade::setEffectsVolume(float volume) {
  if (!live()) return;
  _engine->setMasterGain(volume);
}

unsigned int AudioFacade::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
  if (!live()) return kSoundFailedEngine;
  const int soundId = _buffers->bufferForFile(path, true);
  if (soundId == -1) return kSoundFailedEngine;
  return _engine->playSound(soundId, 0, pitch, pan, gain, loop);
}

void AudioFacade::stopEffect(unsigned int soundId) {
  if (!live()) return;
  _engine->stopSound(soundId);
}
void AudioFacade::pauseEffect(unsigned int soundId) {
  if (!live()) return;
  _engine->pauseSound(soundId);
}
void AudioFacade::resumeEffect(unsigned int soundId) {
  if (!live()) return;
  _engine->resumeSound(soundId);
}
void AudioFacade::pauseAllEffects() {
  if (!live()) return;
  _engine->pauseAllSounds();
}
void AudioFacade::resumeAllEffects() {
  if (!live()) return;
  _engine->resumeAllSounds();
}
void AudioFacade::stopAllEffects() {
  if (!live()) return;
  _engine->stopAllSounds();
}
void AudioFacade::preloadEffect(const std::string& path) {
  if (!live()) return;
  _buffers->bufferForFile(path, true);
}
void AudioFacade::unloadEffect(const std::string& path) {
  if (!live()) return;
  _buffers->releaseBufferForFile(path);
}

VSSoundSource* AudioFacade::soundSourceForFile(const std::string& path) {
  if (!live()) return nullptr;
  const int soundId = _buffers->bufferForFile(path, true);
  if (soundId == -1) return nullptr;
  return _engine->soundSourceForSound(soundId, 0);
}

void AudioFacade::setMute(bool mute) {
  if (mute == _mute) return;
  _mute = mute;
  if (live()) _manager->setMute(mute);
}

void AudioFacade::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  if (live()) _manager->setEnabled(enabled);
}

}  // namespace vane
