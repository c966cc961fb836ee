#pragma once
// A long sound (the music) played by the host's streaming player. The
// source keeps its own volume, loop count, mute and enabled flags and hands
// them to whatever player it holds; it tells its delegate on the main
// thread when a file is opened and when playback has finished.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/VSAudioInterruptTargetGroup.h"
#include "engine/foundation/LivenessToken.h"
#include "engine/foundation/Ref.h"
#include "engine/platform/host/AudioPlayer.h"

namespace vane {

class VSLongAudioSource;

class VSLongAudioSourceDelegate {
 public:
  virtual ~VSLongAudioSourceDelegate() = default;
  virtual void vsAudioSourceDidFinishPlaying(VSLongAudioSource* /*source*/) {}
  virtual void vsAudioSourceFileDidChange(VSLongAudioSource* /*source*/) {}
  // Asked of the music channel's delegate when an interruption that paused
  // the music ends: whether it plays again.
  virtual bool vsAudioSourceMayPlayAgain(VSLongAudioSource* /*source*/) { return true; }
};

class VSLongAudioSource : public Ref, public VSAudioInterruptProtocol, private host::AudioPlayerDelegate {
 public:
  enum State { kStateNothingLoaded = 0, kStateLoaded = 1 };

  VSLongAudioSource();
  ~VSLongAudioSource() override;

  // Loads a file (the same file again is paused and put back to its start,
  // not played). False, and nothing loaded, when the file cannot be played.
  bool load(const std::string& path);
  void play();
  void stop();
  void pause();
  // Back to the start, playing.
  void rewind();
  // Back to the start; a source that plays goes on from there, one that
  // does not stays silent.
  void rewindWithoutPlaying();
  void resume();
  bool isPlaying() const;
  bool paused() const { return _paused; }
  bool stopped() const { return _stopped; }
  int state() const { return _state; }
  const std::string& audioSourceFilePath() const { return _audioSourceFilePath; }
  double currentTime() const;

  float volume() const { return _volume; }
  // A volume that is not finite is refused with one line; below 0 is 0.
  void setVolume(float volume);
  int64_t numberOfLoops() const { return _numberOfLoops; }
  void setNumberOfLoops(int64_t loops);

  bool mute() const override { return _mute; }
  void setMute(bool mute) override;
  bool enabled() const override { return _enabled; }
  void setEnabled(bool enabled) override;

  void setDelegate(VSLongAudioSourceDelegate* delegate) { _delegate = delegate; }
  VSLongAudioSourceDelegate* delegate() const { return _delegate; }
  bool backgroundMusic() const { return _backgroundMusic; }
  void setBackgroundMusic(bool music) { _backgroundMusic = music; }
  bool systemPaused() const { return _systemPaused; }
  void setSystemPaused(bool paused) { _systemPaused = paused; }
  double systemPauseLocation() const { return _systemPauseLocation; }
  void setSystemPauseLocation(double seconds) { _systemPauseLocation = seconds; }

 private:
  void audioPlayerDidFinishPlaying(host::AudioPlayer* player, bool successfully) override;
  void audioPlayerEndInterruption(host::AudioPlayer* player) override;
  // Lets go of the player once no call of it into this source is under way.
  void dropPlayer();

  std::unique_ptr<host::AudioPlayer> _audioSourcePlayer;
  std::string _audioSourceFilePath;
  int64_t _numberOfLoops = 0;
  float _volume = 1.0f;
  VSLongAudioSourceDelegate* _delegate = nullptr;
  bool _mute = false;
  bool _enabled = true;
  bool _backgroundMusic = false;
  bool _paused = false;
  bool _stopped = false;
  bool _systemPaused = false;
  double _systemPauseLocation = 0;
  int _state = kStateNothingLoaded;
  // Counts the loads; the player's thread reads it as a track ends.
  std::atomic<uint64_t> _track{0};
  LivenessToken _liveness;
};

}  // namespace vane
