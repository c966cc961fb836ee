#pragma once
// The platform side of the audio facade: one object that holds the audio
// manager (music), its sound engine (effects) and a buffer manager of the
// effect files, and forwards every call to the one that does the work.
// Paths arrive here already resolved to full paths.
#include <cstdint>
#include <string>

namespace vane {

class VSAudioManager;
class VSBufferManager;
class VSSoundEngine;
class VSSoundSource;

class AudioFacade {
 public:
  // Made under a class-wide lock on first use. An instance whose manager
  // ended behind it (from one of the manager's own listeners, say) is
  // dropped here and a new one made, as after end(). A dropped instance is
  // never freed: a pointer a caller kept acts on nothing from then on, and
  // says so once.
  static AudioFacade* sharedEngine();
  // Allocates the instance; a second one ends the process.
  static AudioFacade* allocate();
  // Drops the instance and the audio manager with it (a pointer to it that
  // a caller kept acts on nothing from then on).
  static void end();
  // Whether the instance exists (made by sharedEngine or allocate) with its
  // manager still the shared one.
  static bool hasSharedEngine();

  void preloadBackgroundMusic(const std::string& path);
  void playBackgroundMusic(const std::string& path, bool loop);
  void playBackgroundMusic(const std::string& path) { playBackgroundMusic(path, true); }
  void stopBackgroundMusic();
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  void rewindBackgroundMusic();
  bool isBackgroundMusicPlaying();
  bool willPlayBackgroundMusic();
  float backgroundMusicVolume();
  void setBackgroundMusicVolume(float volume);
  float effectsVolume();
  void setEffectsVolume(float volume);

  // The OpenAL source playing the effect, or a failure id of the sound engine.
  unsigned int playEffect(const std::string& path, bool loop, float pitch, float pan, float gain);
  unsigned int playEffect(const std::string& path, bool loop) { return playEffect(path, loop, 1.0f, 0.0f, 1.0f); }
  void stopEffect(unsigned int soundId);
  void pauseEffect(unsigned int soundId);
  void resumeEffect(unsigned int soundId);
  void pauseAllEffects();
  void resumeAllEffects();
  void stopAllEffects();
  void preloadEffect(const std::string& path);
  void unloadEffect(const std::string& path);
  // A source reserved for the file's sound (autoreleased); null when the
  // file cannot be loaded or no source is free.
  VSSoundSource* soundSourceForFile(const std::string& path);

  bool mute() const { return _mute; }
  void setMute(bool mute);
  bool enabled() const { return _enabled; }
  void setEnabled(bool enabled);

  // Null once the instance is dropped or its manager has ended.
  VSAudioManager* audioManager() const { return managerAlive() ? _manager : nullptr; }
  VSSoundEngine* soundEngine() const { return managerAlive() ? _engine : nullptr; }
  VSBufferManager* bufferManager() const { return managerAlive() ? _buffers : nullptr; }

 private:
  AudioFacade();
  ~AudioFacade() = default;

  // Ends the manager when it is still this instance's, lets go of the
  // buffer manager, and keeps the instance for whoever kept its pointer.
  static void retire(AudioFacade* facade);
  void letGo();
  // Whether the manager (and the engine it owns) is still the one this
  // instance was made with.
  bool managerAlive() const;
  // managerAlive, saying once when it is not.
  bool live();
  // Drops an instance whose manager ended behind it. Under the class lock.
  static void dropIfOrphaned();

  VSAudioManager* _manager = nullptr;
  unsigned _managerGeneration = 0;
  bool _reportedEnded = false;
  VSSoundEngine* _engine = nullptr;
  VSBufferManager* _buffers = nullptr;
  bool _mute = false;
  bool _enabled = true;
};

}  // namespace vane
