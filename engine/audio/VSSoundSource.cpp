#include "engine/audio/VSSoundSource.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "engine/audio/VSSoundEngine.h"

namespace vane {

VSSoundSource::VSSoundSource(unsigned int sourceId, int sourceIndex, VSSoundEngine* engine)
    : _sourceId(sourceId), _sourceIndex(sourceIndex), _engine(engine) {
  _preMuteGain = gain();
}

VSSoundSource::~VSSoundSource() {
  if (_engine) _engine->soundSourcePreRelease(this);
}

bool VSSoundSource::check() {
  _lastError = alGetError();
  return _lastError == AL_NO_ERROR;
}

void VSSoundSource::setPitch(float pitch) {
  alSourcef(_sourceId, AL_PITCH, pitch);
  check();
}

float VSSoundSource::pitch() {
  ALfloat value = 1.0f;
  alGetSourcef(_sourceId, AL_PITCH, &value);
  check();
  return value;
}

void VSSoundSource::setGain(float gain) {
  if (_mute) {
    _preMuteGain = gain;
    return;
  }
  alSourcef(_sourceId, AL_GAIN, gain);
  check();
}

float VSSoundSource::gain() {
  if (_mute) return _preMuteGain;
  ALfloat value = 1.0f;
  alGetSourcef(_sourceId, AL_GAIN, &value);
  check();
  return value;
}

void VSSoundSource::setPan(float pan) {
  alSource3f(_sourceId, AL_POSITION, pan, 0.0f, 0.0f);
  check();
}

float VSSoundSource::pan() {
  ALfloat x = 0, y = 0, z = 0;
  alGetSource3f(_sourceId, AL_POSITION, &x, &y, &z);
  check();
  return x;
}

void VSSoundSource::setLooping(bool looping) {
  alSourcei(_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
  check();
}

bool VSSoundSource::looping() {
  ALint value = AL_FALSE;
  alGetSourcei(_sourceId, AL_LOOPING, &value);
  check();
  return value == AL_TRUE;
}

bool VSSoundSource::play() {
  if (!_enabled) return false;
  alGetError();
  alSourcePlay(_sourceId);
  if (check() && alcGetCurrentContext()) return true;
  if (!alcGetCurrentContext() && _engine) _engine->reportBadContext();
  return false;
}

bool VSSoundSource::stop() {
  alSourceStop(_sourceId);
  return check();
}

bool VSSoundSource::pause() {
  alSourcePause(_sourceId);
  return check();
}

bool VSSoundSource::rewind() {
  alSourceRewind(_sourceId);
  return check();
}

bool VSSoundSource::isPlaying() {
  ALint state = AL_STOPPED;
  alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
  check();
  return state == AL_PLAYING;
}

bool VSSoundSource::setSoundId(int soundId) { return _engine && _engine->soundSourceAttachToBuffer(this, soundId); }

float VSSoundSource::durationInSeconds() { return _engine ? _engine->bufferDurationInSeconds(_soundId) : -1.0f; }

void VSSoundSource::setMute(bool mute) {
  if (mute == _mute) return;
  if (mute) {
    _preMuteGain = gain();
    alSourcef(_sourceId, AL_GAIN, 0.0f);
    check();
    _mute = true;
  } else {
    _mute = false;
    alSourcef(_sourceId, AL_GAIN, _preMuteGain);
    check();
  }
}

void VSSoundSource::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  if (!enabled) stop();
}

}  // namespace vane
