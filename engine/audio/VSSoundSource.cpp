/*
 * Wraps one reserved OpenAL source of the sound engine. Each setter, getter and transport call
 * first checks that the handle is attached to an engine that still has a context, then opens a
 * ContextScope so the call lands on that engine's own context, and does nothing when the scope
 * misses. After each call, check stores alGetError as the last error. Mute is kept in the handle:
 * the OpenAL gain is zeroed, and a remembered gain answers gain() and takes setGain until unmute
 * restores it.
 */
#include "engine/audio/VSSoundSource.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "engine/audio/VSSoundEngine.h"
#include "engine/platform/host/ALErrors.h"

namespace vane {

VSSoundSource::VSSoundSource(unsigned int sourceId, int sourceIndex, VSSoundEngine* engine)
    : _sourceId(sourceId), _sourceIndex(sourceIndex), _engine(engine) {
  // _mute starts false, so this reads the live OpenAL gain; it seeds the value that unmuting
  // restores.
  _preMuteGain = gain();
}

VSSoundSource::~VSSoundSource() {
  // Only while attached: after detachFromEngine the engine may already be gone.
  if (_engine) _engine->soundSourcePreRelease(this);
}

void VSSoundSource::detachFromEngine() {
  _engine = nullptr;
  // live() tests _engine, so every later call on this handle fails with AL_INVALID_NAME.
  _sourceId = 0;
}

bool VSSoundSource::check() {
  // alGetError also resets OpenAL's error flag, so the next check sees only later errors.
  _lastError = alGetError();
  return _lastError == AL_NO_ERROR;
}

bool VSSoundSource::live() {
  // An engine whose device closed has no context: the source is gone.
  if (_engine && _engine->openALContext()) return true;
  _lastError = AL_INVALID_NAME;
  return false;
}

void VSSoundSource::setPitch(float pitch) {
  if (!live()) return;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return;
  alSourcef(_sourceId, AL_PITCH, pitch);
  check();
}

float VSSoundSource::pitch() {
  ALfloat value = 1.0f;
  if (!live()) return value;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return value;
  alGetSourcef(_sourceId, AL_PITCH, &value);
  check();
  return value;
}

void VSSoundSource::setGain(float gain) {
  // While muted, the OpenAL gain stays 0. The new gain is only stored here, and setMute(false)
  // applies it.
  if (_mute) {
    _preMuteGain = gain;
    return;
  }
  if (!live()) return;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return;
  alSourcef(_sourceId, AL_GAIN, gain);
  check();
}

float VSSoundSource::gain() {
  if (_mute) return _preMuteGain;
  ALfloat value = 1.0f;
  if (!live()) return value;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return value;
  alGetSourcef(_sourceId, AL_GAIN, &value);
  check();
  return value;
}

void VSSoundSource::setPan(float pan) {
  if (!live()) return;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return;
  alSource3f(_sourceId, AL_POSITION, pan, 0.0f, 0.0f);
  check();
}

float VSSoundSource::pan() {
  ALfloat x = 0, y = 0, z = 0;
  if (!live()) return x;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return x;
  alGetSource3f(_sourceId, AL_POSITION, &x, &y, &z);
  check();
  return x;
}

void VSSoundSource::setLooping(bool looping) {
  if (!live()) return;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return;
  alSourcei(_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
  check();
}

bool VSSoundSource::looping() {
  ALint value = AL_FALSE;
  if (!live()) return false;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return false;
  alGetSourcei(_sourceId, AL_LOOPING, &value);
  check();
  return value == AL_TRUE;
}

bool VSSoundSource::play() {
  // A disabled handle refuses to play until setEnabled(true).
  if (!_enabled || !live()) return false;
  {
    const VSSoundEngine::ContextScope scope(_engine);
    if (!scope.reached()) return false;
    // Clears stale errors so that check() reflects only this play.
    host::clearALError();
    alSourcePlay(_sourceId);
    // Success needs both no error and a still-current context. An error while a context is current
    // is a plain failure, while no current context means an interruption, which is reported below.
    if (check() && alcGetCurrentContext()) return true;
    if (alcGetCurrentContext()) return false;
  }
  // The report calls out, outside the OpenAL span (an exit on another thread
  // waits for spans), and a listener may release this handle or end the
  // engine: neither is used afterwards.
  VSSoundEngine* engine = _engine;
  engine->reportBadContext();
  return false;
}

bool VSSoundSource::stop() {
  if (!live()) return false;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return false;
  alSourceStop(_sourceId);
  return check();
}

bool VSSoundSource::pause() {
  if (!live()) return false;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return false;
  alSourcePause(_sourceId);
  return check();
}

bool VSSoundSource::rewind() {
  if (!live()) return false;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return false;
  alSourceRewind(_sourceId);
  return check();
}

bool VSSoundSource::isPlaying() {
  ALint state = AL_STOPPED;
  if (!live()) return false;
  const VSSoundEngine::ContextScope scope(_engine);
  if (!scope.reached()) return false;
  alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
  check();
  return state == AL_PLAYING;
}

bool VSSoundSource::setSoundId(int soundId) { return live() && _engine->soundSourceAttachToBuffer(this, soundId); }

// -1 marks a detached handle or an engine whose device closed.
float VSSoundSource::durationInSeconds() { return live() ? _engine->bufferDurationInSeconds(_soundId) : -1.0f; }

void VSSoundSource::setMute(bool mute) {
  if (mute == _mute) return;
  if (mute) {
    // gain() still reads OpenAL here because _mute is not yet set, so the audible gain is saved
    // before it is zeroed.
    _preMuteGain = gain();
    if (live()) {
      const VSSoundEngine::ContextScope scope(_engine);
      if (scope.reached()) {
        alSourcef(_sourceId, AL_GAIN, 0.0f);
        check();
      }
    }
    // Set even when the scope missed, so the handle reports muted and stores later gains.
    _mute = true;
  } else {
    _mute = false;
    if (live()) {
      const VSSoundEngine::ContextScope scope(_engine);
      if (scope.reached()) {
        alSourcef(_sourceId, AL_GAIN, _preMuteGain);
        check();
      }
    }
  }
}

void VSSoundSource::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  // Disabling also stops the sound now, not only later plays.
  if (!enabled) stop();
}

}  // namespace vane
