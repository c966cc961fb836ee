#pragma once
// The application's audio policy: a mode that says whether music may play,
// the audio session, the two long-sound channels (channel 0 is the music)
// and the effects engine. Interruptions shut the effects' OpenAL context
// down and bring it back.
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/VSLongAudioSource.h"
#include "engine/foundation/LivenessToken.h"
#include "engine/platform/host/AudioSession.h"

namespace vane {

class VSSoundEngine;

class VSAudioManager : public VSLongAudioSourceDelegate, private host::AudioSessionDelegate {
 public:
  enum Mode {
    kModeFxOnly = 0,
    kModeFxPlusMusic = 1,
    kModeFxPlusMusicIfNoOtherAudio = 2,
    kModeMediaPlayback = 3,
    kModeAndRecord = 4,
  };
  enum State { kStateNotCreated = 0, kStateCreating = 1, kStateCreated = 2 };
  enum ResignBehavior { kResignNothing = 0, kResignPauseAndResume = 1, kResignStop = 2 };
  static constexpr int kChannels = 2;

  // The shared manager, made on first use in the configured mode (else
  // mode 2); kVSN_AudioManagerInitialised is posted when it is made.
  static VSAudioManager* sharedManager();
  // Allocates the instance; a second one ends the process.
  static VSAudioManager* allocate(int mode);
  static void configure(int mode);
  // Makes the shared manager on a thread of its own.
  static void initAsynchronously(int mode);
  static int sharedManagerState();
  // Which manager the shared one is (each made gets the next number); 0
  // while there is none. A holder of the manager checks this rather than
  // comparing pointers: a new manager may sit where an ended one was.
  static unsigned sharedGeneration();
  static void end();

  void setMode(int mode);
  int mode() const { return _mode; }
  bool isOtherAudioPlaying();
  bool isDeviceMuted();
  bool audioSessionSetCategory(const std::string& category);
  bool audioSessionSetActive(bool active);
  const std::string& audioSessionCategory() const { return _audioSessionCategory; }

  VSLongAudioSource* audioSourceForChannel(int channel);
  // The channel, loaded; null when there is no such channel, or when its
  // delegate ended the audio (and the channel with it) while told.
  VSLongAudioSource* audioSourceLoad(const std::string& path, int channel);

  void preloadBackgroundMusic(const std::string& path);
  void playBackgroundMusic(const std::string& path, bool loop);
  void stopBackgroundMusic();
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  // Back to the start, playing; where music may not play, back to the
  // start only.
  void rewindBackgroundMusic();
  bool isBackgroundMusicPlaying();
  bool willPlayBackgroundMusic() const { return _willPlayBackgroundMusic; }

  bool mute() const { return _mute; }
  void setMute(bool mute);
  bool enabled() const { return _enabled; }
  void setEnabled(bool enabled);

  void setBackgroundMusicCompletionListener(std::function<void()> listener);
  void vsAudioSourceDidFinishPlaying(VSLongAudioSource* source) override;
  bool vsAudioSourceMayPlayAgain(VSLongAudioSource* /*source*/) override { return _willPlayBackgroundMusic; }

  // The session's interruption calls, and what they do.
  void beginInterruption() override { audioSessionInterrupted(); }
  void endInterruption() override { audioSessionResumed(); }
  // Out of sight the effects that play pause, and those still paused play
  // on when it comes back (a looping effect would go on unheard of).
  void inBackgroundChanged(bool inBackground) override;
  void audioSessionInterrupted();
  void audioSessionResumed();
  void resumeEffectsPausedOutOfSight();
  void badAlContextHandler();
  bool interrupted() const { return _interrupted; }

  // What the application going inactive does. With auto-handle the manager
  // observes the run loop's will-resign-active, did-become-active and
  // will-terminate notifications (once) and runs the steps below; nothing
  // in the game switches it on.
  void setResignBehavior(int behavior, bool autoHandle);
  void applicationWillResignActive();
  void applicationDidBecomeActive();
  void applicationWillTerminate();

  VSSoundEngine* soundEngine() const { return _soundEngine; }
  VSLongAudioSource* backgroundMusic() const { return _backgroundMusic; }

 private:
  explicit VSAudioManager(int mode);
  ~VSAudioManager() override;
  static VSAudioManager* create(bool onOwnThread);
  void retryActivation();
  // Main thread.
  void becomeSessionDelegate();

  VSSoundEngine* _soundEngine = nullptr;
  VSLongAudioSource* _backgroundMusic = nullptr;
  VSLongAudioSource* _audioSourceChannels[kChannels] = {nullptr, nullptr};
  std::string _audioSessionCategory;
  // Kept for the layout the other fields follow; nothing sets or reads it.
  [[maybe_unused]] bool _audioWasPlayingAtStartup = false;
  int _mode = kModeFxPlusMusicIfNoOtherAudio;
  std::function<void()> _backgroundMusicCompletionListener;
  bool _willPlayBackgroundMusic = false;
  bool _mute = false;
  bool _resigned = false;
  bool _interrupted = false;
  std::vector<unsigned int> _effectsPausedOutOfSight;
  bool _audioSessionActive = false;
  bool _enabled = true;
  bool _isObservingAppEvents = false;
  int _resignBehavior = kResignNothing;
  int _activationRetriesLeft = 0;
  std::vector<int> _appEventTokens;  // the notification centre's
  // A channel's delegate may end the audio (this manager with it) when a
  // load tells it of the new file.
  LivenessToken _liveness;
};

}  // namespace vane
