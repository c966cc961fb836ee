#pragma once
// The engine's entry to sound: takes file names, finds them through the
// file utilities' search paths and hands the full paths to the platform
// side. Music is one looping track; effects are short sounds played at
// once. Volumes are clamped to 0..1.
namespace vanesound {

class AudioFacade {
 public:
  // Made on first use and kept for the life of the process.
  static AudioFacade* getInstance();
  // Ends the audio engine behind the facade (music stopped, its contexts
  // gone; also a manager made without the facade) and closes the output
  // device it opened, which finishes what the device wrote. What a caller
  // keeps past this (faders, channels, reserved sources) acts on nothing
  // from then on. A later call makes a new engine on a new device, as it
  // does after the manager ended behind the facade.
  static void end();
  // Whether the engine behind the facade exists; asking this opens nothing.
  static bool hasEngine();

  AudioFacade() = default;
  virtual ~AudioFacade() = default;
  AudioFacade(const AudioFacade&) = delete;
  AudioFacade& operator=(const AudioFacade&) = delete;

  virtual void preloadBackgroundMusic(const char* path);
  virtual void playBackgroundMusic(const char* path, bool loop = false);
  virtual void stopBackgroundMusic();
  virtual void pauseBackgroundMusic();
  virtual void resumeBackgroundMusic();
  virtual void rewindBackgroundMusic();
  virtual bool willPlayBackgroundMusic();
  virtual bool isBackgroundMusicPlaying();
  virtual float getBackgroundMusicVolume();
  virtual void setBackgroundMusicVolume(float volume);
  virtual float getEffectsVolume();
  virtual void setEffectsVolume(float volume);
  virtual unsigned int playEffect(const char* path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                                  float gain = 1.0f);
  virtual void pauseEffect(unsigned int soundId);
  virtual void pauseAllEffects();
  virtual void resumeEffect(unsigned int soundId);
  virtual void resumeAllEffects();
  virtual void stopEffect(unsigned int soundId);
  virtual void stopAllEffects();
  virtual void preloadEffect(const char* path);
  virtual void unloadEffect(const char* path);

  // 1 for 1 and above or not a number, 0 for 0 and below.
  static float clampVolume(float volume);
};

}  // namespace vanesound
