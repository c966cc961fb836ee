#include "engine/audio/VSLongAudioSource.h"

#include <cmath>

#include "engine/audio/VSUtilities.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThreadQueue.h"
#include "engine/platform/host/AudioSession.h"

namespace vane {

VSLongAudioSource::VSLongAudioSource() = default;

VSLongAudioSource::~VSLongAudioSource() {
  // Before the members the player's thread reaches go.
  dropPlayer();
}

void VSLongAudioSource::dropPlayer() {
  if (!_audioSourcePlayer) return;
  // Off first: that waits for an end being told on the player's thread,
  // which reads this source's track count. Deleting the player does not
  // wait for that call.
  _audioSourcePlayer->setDelegate(nullptr);
  _audioSourcePlayer.reset();
}

bool VSLongAudioSource::load(const std::string& path) {
  bool fileChanged = false;
  if (_state == kStateLoaded && _audioSourcePlayer && path == _audioSourceFilePath) {
    // The same file again: back to its start, but not playing.
    pause();
    // An end the player's thread found before the pause is still being told:
    // waited for, so that it reads the count of the track that ended.
    _audioSourcePlayer->setDelegate(this);
    // A new track, also when it is the same file again: an end of the one
    // before, still on its way to the main thread, is about a track gone.
    // Counted once the player can end no more (paused, or gone).
    ++_track;
    _audioSourcePlayer->setCurrentTime(0);
  } else {
    dropPlayer();
    ++_track;
    _audioSourceFilePath.clear();
    _state = kStateNothingLoaded;
    const std::string full = VSUtilities::fullPathFromRelativePath(path);
    if (full.empty()) {
      vane::log("cannot play the sound %s: it is not among the resources", path.c_str());
      return false;
    }
    auto player = std::make_unique<host::AudioPlayer>();
    std::string error;
    if (!player->open(full, &error)) {
      // Without an output device the session has already said, once, that
      // the game runs silent.
      if (host::AudioSession::shared()->outputDevice()) {
        vane::log("cannot play the sound %s: %s", path.c_str(), error.c_str());
      }
      return false;
    }
    player->prepareToPlay();
    player->setDelegate(this);
    _audioSourcePlayer = std::move(player);
    _audioSourceFilePath = path;
    fileChanged = true;
  }
  _audioSourcePlayer->setVolume(_mute ? 0.0f : _volume);
  _audioSourcePlayer->setNumberOfLoops(_numberOfLoops);
  _state = kStateLoaded;
  if (!fileChanged || !_delegate) return true;
  // Told last, once this source is whole: the delegate may load another
  // file (one that fails, too), stop, or let this source go.
  RefHold hold(this);
  _delegate->vsAudioSourceFileDidChange(this);
  return _audioSourcePlayer != nullptr;
}

void VSLongAudioSource::play() {
  if (!_enabled) return;
  _systemPaused = false;
  _paused = false;
  _stopped = false;
  if (_audioSourcePlayer) _audioSourcePlayer->play();
}

void VSLongAudioSource::stop() {
  // A stop also ends a pause the application's going inactive made: the
  // music does not come back when it returns.
  _systemPaused = false;
  _paused = false;
  _stopped = true;
  if (_audioSourcePlayer) _audioSourcePlayer->stop();
}

void VSLongAudioSource::pause() {
  // A pause asked for while the application is inactive stays when it
  // comes back.
  _systemPaused = false;
  _paused = true;
  if (_audioSourcePlayer) _audioSourcePlayer->pause();
}

void VSLongAudioSource::rewindWithoutPlaying() {
  if (_audioSourcePlayer) _audioSourcePlayer->setCurrentTime(0);
}

void VSLongAudioSource::rewind() {
  if (!_enabled) {
    // Switched off: back to the start, silent; play brings it back.
    rewindWithoutPlaying();
    return;
  }
  _paused = false;
  if (_audioSourcePlayer) {
    _audioSourcePlayer->setCurrentTime(0);
    _audioSourcePlayer->play();
  }
  _stopped = false;
}

void VSLongAudioSource::resume() {
  if (_stopped || !_enabled) return;
  _paused = false;
  if (_audioSourcePlayer) _audioSourcePlayer->play();
}

bool VSLongAudioSource::isPlaying() const {
  if (_state == kStateNothingLoaded || !_audioSourcePlayer) return false;
  return _audioSourcePlayer->isPlaying();
}

double VSLongAudioSource::currentTime() const {
  return _audioSourcePlayer ? _audioSourcePlayer->currentTime() : 0.0;
}

void VSLongAudioSource::setVolume(float volume) {
  // A caller's number: what is not a volume is refused, and below silence
  // is silence, so the volume kept is always one the player takes.
  if (!std::isfinite(volume)) {
    vane::log("the sound volume %g is not a number the player takes; the volume stays %g", volume, _volume);
    return;
  }
  if (volume < 0) volume = 0;
  _volume = volume;
  if (_state == kStateLoaded && !_mute && _audioSourcePlayer) _audioSourcePlayer->setVolume(volume);
}

void VSLongAudioSource::setNumberOfLoops(int64_t loops) {
  _numberOfLoops = loops;
  if (_audioSourcePlayer) _audioSourcePlayer->setNumberOfLoops(loops);
}

void VSLongAudioSource::setMute(bool mute) {
  if (mute == _mute) return;
  if (_audioSourcePlayer) _audioSourcePlayer->setVolume(mute ? 0.0f : _volume);
  _mute = mute;
}

void VSLongAudioSource::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  if (!enabled) {
    // A disabled source falls silent at its start; play brings it back.
    pause();
    if (_audioSourcePlayer) _audioSourcePlayer->setCurrentTime(0);
  }
}

void VSLongAudioSource::audioPlayerDidFinishPlaying(host::AudioPlayer* /*player*/, bool /*successfully*/) {
  // Called on the player's thread: the delegate hears of it on the main
  // thread, from whichever director runs by then (the manager outlives
  // directors, so a scheduler kept from an earlier one may be gone).
  // The notice names its track, and is dropped when another has been
  // loaded meanwhile (a playlist would skip the new one).
  const LivenessToken::Watch alive = _liveness.watch();
  const uint64_t track = _track.load();
  MainThreadQueue::perform([alive, this, track] {
    if (!alive.alive() || _track.load() != track) return;
    if (_delegate) _delegate->vsAudioSourceDidFinishPlaying(this);
  });
}

void VSLongAudioSource::audioPlayerEndInterruption(host::AudioPlayer* player) {
  // The music comes back only when the manager still lets music play. The
  // delegate may load another file meanwhile (the player goes) or let this
  // source go.
  RefHold hold(this);
  if (_backgroundMusic && _delegate && !_delegate->vsAudioSourceMayPlayAgain(this)) return;
  // Re-read after the delegate: it may have switched this source off.
  if (_enabled && _audioSourcePlayer.get() == player) player->play();
}

}  // namespace vane
