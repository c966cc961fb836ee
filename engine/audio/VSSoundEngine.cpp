#include "engine/audio/VSSoundEngine.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/audio/AudioNotifications.h"
#include "engine/audio/VSAsynchBufferLoader.h"
#include "engine/audio/VSSoundSource.h"
#include "engine/audio/VSUtilities.h"
#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/ALErrors.h"
#include "engine/platform/host/AudioFile.h"
#include "engine/platform/host/AudioSession.h"

namespace vane {
namespace {

// Read by an engine made on the manager's start thread while the main thread
// may set the rate.
std::atomic<float> g_mixerRate{44100.0f};
std::atomic<bool> g_mixerRateSet{false};

using SetThreadContext = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using GetThreadContext = ALCcontext*(ALC_APIENTRY*)();

SetThreadContext setThreadContext() {
  static const SetThreadContext f =
      reinterpret_cast<SetThreadContext>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
  return f;
}

GetThreadContext getThreadContext() {
  static const GetThreadContext f =
      reinterpret_cast<GetThreadContext>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
  return f;
}

}  // namespace

VSSoundEngine::ContextScope::ContextScope(const VSSoundEngine* engine, bool evenWhenNoneIsCurrent) {
  // The engine's context is valid while it is set: the engine releases it
  // before the session closes the device under it.
  ALCcontext* own = engine ? engine->_context : nullptr;
  if (!own || !_span.open()) return;
  const bool threadContexts = setThreadContext() && getThreadContext();
  ALCcontext* current = alcGetCurrentContext();
  // Plays go through the process's current context: with none (an
  // interruption) they fail, and that failure is reported.
  const bool byCurrent = !evenWhenNoneIsCurrent || !threadContexts;
  if (byCurrent && (current == own || (!current && !evenWhenNoneIsCurrent))) {
    _reached = true;
    return;
  }
  if (!threadContexts) return;
  // Everything else takes this thread's own context, which no other thread
  // changes: the loader's uploads would otherwise land wherever the main
  // thread's interruption leaves the process's context mid-call.
  _previous = getThreadContext()();
  if (_previous == own) {
    _reached = true;
    return;
  }
  _set = setThreadContext()(own) == ALC_TRUE;
  _reached = _set;
}

VSSoundEngine::ContextScope::~ContextScope() {
  if (_set) setThreadContext()(_previous);
}

bool VSSoundEngine::setMixerSampleRate(float rate) {
  // Converted to whole hertz for the device: checked first, and within
  // what the mixer takes (a rate it refuses stalls the engine's release).
  if (!fitsInt(rate) || rate < kMinMixerRate || rate > kMaxMixerRate || std::floor(rate) != rate) {
    vane::log("mixer rate %g is not a whole number of hertz from %g to %g; the rate stays %g", rate,
              kMinMixerRate, kMaxMixerRate, g_mixerRate.load());
    return false;
  }
  g_mixerRate = rate;
  g_mixerRateSet = true;
  return true;
}

float VSSoundEngine::mixerSampleRate() { return g_mixerRate; }

VSSoundEngine::VSSoundEngine() {
  host::AudioSession::shared()->addDeviceUser(this);
  _buffers.resize(kInitialBuffers);
  if (!initOpenAL()) {
    _functioning = false;
    return;
  }
  setUpSourceGroups({_sourceTotal});
  _functioning = true;
  _preMuteGain = listenerGain();
  testGetGain();
}

VSSoundEngine::~VSSoundEngine() {
  host::AudioSession::shared()->removeDeviceUser(this);
  if (_loader) {
    delete _loader;  // joins the loader thread
    _loader = nullptr;
  }
  // Handles still held elsewhere must not reach this engine, nor the sources
  // deleted below, when they are released later.
  for (VSSoundSource* handle : _lentSources) handle->detachFromEngine();
  _lentSources.clear();
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  releaseContext();
  // The device belongs to the audio session, which the music shares.
}

void VSSoundEngine::releaseContext() {
  if (!_context) return;
  {
    ContextScope scope(this, true);
    if (scope.reached()) {
      stopAllSounds();
      for (Source& source : _sources) {
        if (!source.usable) continue;
        alSourcei(source.name, AL_BUFFER, 0);
        alDeleteSources(1, &source.name);
        _lastErrorCode = alGetError();
      }
      for (Buffer& buffer : _buffers) alDeleteBuffers(1, &buffer.name);
      host::clearALError();
    }
  }
  _groups.clear();
  for (Source& source : _sources) source = Source();
  _sourceTotal = 0;
  _buffers.clear();
  _functioning = false;
  host::OpenALExitGate::Span span;
  // At exit the context is left to the library's own end.
  if (span.open()) {
    if (alcGetCurrentContext() == _context) alcMakeContextCurrent(nullptr);
    // Its sources and buffers are gone: the next engine may take it.
    host::AudioSession::shared()->keepSpareContext(_context, _contextAttributes);
  }
  _context = nullptr;
}

void VSSoundEngine::outputDeviceClosing(ALCdevice* device) {
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  if (!_context || alcGetContextsDevice(_context) != device) return;
  // Kept past the end of its manager and its device (by a fader, a
  // reserved source): what it is asked from now on reaches nothing.
  vane::log("a sound engine kept past its output device's close plays nothing from now on");
  // Its master gain answers what it was, as while muted.
  if (!_mute) _preMuteGain = listenerGain();
  releaseContext();
}

bool VSSoundEngine::initOpenAL() {
  _context = nullptr;
  g_mixerRateSet = true;  // the default rate is now the configured one
  // Also made on the manager's start thread, which an exit may overtake:
  // no device opens after the exit has begun.
  host::OpenALExitGate::Span span;
  if (!span.open()) return false;
  host::AudioSession* session = host::AudioSession::shared();
  ALCdevice* device = session->outputDevice();
  if (!device) return false;
  _contextAttributes = session->contextAttributes();
  if (_contextAttributes.empty()) _contextAttributes = {ALC_FREQUENCY, static_cast<ALCint>(g_mixerRate.load()), 0};
  _context = session->takeSpareContext(device, _contextAttributes);
  if (!_context) _context = alcCreateContext(device, _contextAttributes.data());
  if (!_context) {
    vane::log("no OpenAL context for the sound effects; they stay silent");
    return false;
  }
  alcMakeContextCurrent(_context);
  generateBuffers(0, static_cast<int>(_buffers.size()) - 1);
  generateSources();
  host::clearALError();
  return true;
}

void VSSoundEngine::generateBuffers(int first, int last) {
  for (int i = first; i <= last; ++i) {
    Buffer& buffer = _buffers[i];
    host::clearALError();
    alGenBuffers(1, &buffer.name);
    buffer.state = alGetError() == AL_NO_ERROR ? kBufferEmpty : kBufferFailed;
  }
}

void VSSoundEngine::generateSources() {
  _sourceTotal = 0;
  int i = 0;
  for (; i < kMaxSources; ++i) {
    Source& source = _sources[i];
    host::clearALError();
    alGenSources(1, &source.name);
    if (alGetError() != AL_NO_ERROR) break;
    alSourcei(source.name, AL_BUFFER, 0);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteSources(1, &source.name);
      break;
    }
    source.usable = true;
    ++_sourceTotal;
  }
  for (; i < kMaxSources; ++i) _sources[i].usable = false;
}

void VSSoundEngine::testGetGain() {
  if (_sourceTotal == 0) return;
  const ALuint first = _sources[0].name;
  alSourcef(first, AL_GAIN, 0.0f);
  alSourcef(first, AL_GAIN, 0.7f);
  ALfloat read = 0;
  alGetSourcef(first, AL_GAIN, &read);
  _getGainWorks = read == 0.7f;
}

bool VSSoundEngine::setUpSourceGroups(const std::vector<int>& sizes) {
  _groups.clear();
  int next = 0;
  for (int size : sizes) {
    Group group;
    for (int i = 0; i < size && next < kMaxSources; ++i) group.statuses.push_back(next++ << 1);
    _groups.push_back(std::move(group));
  }
  return true;
}

bool VSSoundEngine::defineSourceGroups(const std::vector<int>& sizes) {
  // More sources than the engine has would hand out sources that do not
  // exist; each size is checked before it is added, so the sum cannot wrap.
  int total = 0;
  for (int size : sizes) {
    if (size < 0 || size > _sourceTotal - total) return false;
    total += size;
  }
  if (!_groups.empty()) stopAllSounds();
  const bool ok = setUpSourceGroups(sizes);
  relockLentSources();
  return ok;
}

void VSSoundEngine::relockLentSources() {
  // A reserved source stays out of the rotation whatever the groups are.
  for (VSSoundSource* handle : _lentSources) lockSource(handle->sourceIndex(), true);
}

bool VSSoundEngine::resizeBuffers(int extra) {
  const int old = static_cast<int>(_buffers.size());
  if (extra <= 0 || extra > kMaxBuffers - old) return false;
  try {
    _buffers.resize(static_cast<size_t>(old) + static_cast<size_t>(extra));
  } catch (const std::bad_alloc&) {
    return false;
  }
  generateBuffers(old, old + extra - 1);
  return true;
}

bool VSSoundEngine::loadBuffer(int soundId, const std::string& filePath) {
  const std::string full = VSUtilities::fullPathFromRelativePath(filePath);
  if (full.empty()) {
    vane::log("cannot load the sound %s: it is not among the resources", filePath.c_str());
    return false;
  }
  host::PcmData pcm;
  std::string error;
  if (!host::AudioFile::decodePcm(full, &pcm, &error)) {
    vane::log("cannot load the sound %s: %s", filePath.c_str(), error.c_str());
    std::lock_guard<std::recursive_mutex> lock(_bufferLock);
    if (soundId >= 0 && soundId < static_cast<int>(_buffers.size())) _buffers[soundId].state = kBufferFailed;
    return false;
  }
  const int format = pcm.channels == 2 ? (pcm.bitsPerSample == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                                       : (pcm.bitsPerSample == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
  return loadBufferFromData(soundId, pcm.bytes.data(), format, static_cast<int>(pcm.bytes.size()), pcm.frequency);
}

bool VSSoundEngine::loadBufferFromData(int soundId, const void* data, int format, int size, int frequency) {
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  if (!_functioning || soundId < 0) return false;
  ContextScope scope(this, true);
  if (!scope.reached()) return false;
  if (soundId >= static_cast<int>(_buffers.size())) {
    // The id is checked before any arithmetic on it.
    if (soundId >= kMaxBuffers) {
      vane::log("sound id %d is beyond the %d the sound engine keeps", soundId, kMaxBuffers);
      return false;
    }
    const int missing = soundId + 1 - static_cast<int>(_buffers.size());
    const int extra = (missing + kBufferGrowth - 1) / kBufferGrowth * kBufferGrowth;
    if (!resizeBuffers(std::min(extra, kMaxBuffers - static_cast<int>(_buffers.size())))) return false;
  }
  Buffer& buffer = _buffers[soundId];
  if (!data || size <= 0) {
    buffer.state = kBufferFailed;
    return false;
  }
  if (buffer.state != kBufferEmpty && !unloadBufferLocked(soundId)) return false;
  host::clearALError();
  alBufferData(buffer.name, format, data, size, frequency);
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    buffer.state = kBufferFailed;
    _lastErrorCode = error;
    return false;
  }
  buffer.format = format;
  buffer.size = size;
  buffer.frequency = frequency;
  buffer.state = kBufferLoaded;
  return true;
}

bool VSSoundEngine::unloadBuffer(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  return unloadBufferLocked(soundId);
}

bool VSSoundEngine::unloadBufferLocked(int soundId) {
  if (!_functioning || soundId < 0 || soundId >= static_cast<int>(_buffers.size())) return false;
  ContextScope scope(this, true);
  if (!scope.reached()) return false;
  Buffer& buffer = _buffers[soundId];
  for (Source& source : _sources) {
    if (!source.usable || source.attachedBuffer != buffer.name) continue;
    host::clearALError();
    alSourceStop(source.name);
    alSourcei(source.name, AL_BUFFER, 0);
    if (alGetError() == AL_NO_ERROR) source.attachedBuffer = 0;
  }
  host::clearALError();
  alDeleteBuffers(1, &buffer.name);
  alGenBuffers(1, &buffer.name);
  buffer.format = buffer.size = buffer.frequency = 0;
  if (alGetError() != AL_NO_ERROR) {
    buffer.state = kBufferFailed;
    return false;
  }
  buffer.state = kBufferEmpty;
  return true;
}

bool VSSoundEngine::validLocked(int soundId) const {
  return soundId >= 0 && soundId < static_cast<int>(_buffers.size()) && _buffers[soundId].state == kBufferLoaded;
}

bool VSSoundEngine::validateBufferId(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  return validLocked(soundId);
}

float VSSoundEngine::bufferDurationInSeconds(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  if (!validLocked(soundId)) return -1.0f;
  const Buffer& buffer = _buffers[soundId];
  float factor = 0.0f;
  switch (buffer.format) {
    case AL_FORMAT_MONO8: factor = 1.0f; break;
    case AL_FORMAT_MONO16: factor = 0.5f; break;
    case AL_FORMAT_STEREO8: factor = 0.5f; break;
    case AL_FORMAT_STEREO16: factor = 0.25f; break;
    default: break;
  }
  if (buffer.frequency <= 0) return 0.0f;
  return factor * buffer.size / buffer.frequency;
}

int VSSoundEngine::bufferSizeInBytes(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  return validLocked(soundId) ? _buffers[soundId].size : -1;
}

int VSSoundEngine::bufferFrequencyInHertz(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  return validLocked(soundId) ? _buffers[soundId].frequency : -1;
}

int VSSoundEngine::bufferFormat(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  return validLocked(soundId) ? _buffers[soundId].format : -1;
}

int VSSoundEngine::bufferTotal() {
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  return static_cast<int>(_buffers.size());
}

void VSSoundEngine::loadBuffersAsynchronously(const std::vector<VSBufferLoadRequest>& requests) {
  std::lock_guard<std::mutex> lock(_loaderLock);
  _asynchLoadProgress = 0.0f;
  if (!_loader) _loader = new VSAsynchBufferLoader(this);
  _loader->enqueue(requests);
}

int VSSoundEngine::sourceIndexForGroup(int group) {
  ContextScope scope(this);
  if (!scope.reached()) return -1;
  if (group < 0 || group >= static_cast<int>(_groups.size())) return -1;
  Group& g = _groups[group];
  const int total = static_cast<int>(g.statuses.size());
  if (total == 0) return -1;
  if (g.startIndex >= total) g.startIndex = 0;
  int cursor = g.startIndex;
  int taken = -1;
  for (;;) {
    const int status = g.statuses[cursor];
    if ((status & 1) == 0) {
      const int index = status >> 1;
      bool take = true;
      if (g.nonInterruptible) {
        ALint state = AL_STOPPED;
        alGetSourcei(_sources[index].name, AL_SOURCE_STATE, &state);
        take = state != AL_PLAYING;
      }
      if (take) {
        taken = index;
        g.startIndex = cursor + 1;
        break;
      }
    }
    cursor = cursor + 1 >= total ? 0 : cursor + 1;
    if (cursor == g.startIndex) break;
  }
  g.currentIndex = cursor;
  if (g.startIndex >= total) g.startIndex = 0;
  return taken;
}

unsigned int VSSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop) {
  // Checked before a source is taken: OpenAL refuses these only once the
  // buffer is attached, which would leave it attached to a refused play.
  if (!std::isfinite(pitch) || pitch < 0 || !std::isfinite(gain) || gain < 0 || !std::isfinite(pan)) {
    vane::log("a sound played at pitch %g, pan %g, gain %g is refused: pitch and gain are finite and at least 0, "
              "pan finite", pitch, pan, gain);
    return kSoundFailedSource;
  }
  bool contextMissing = false;
  {
    ContextScope scope(this);
    if (!scope.reached()) return kSoundFailedEngine;
    {
      // Held from reading the buffer's name to recording it on the source: the
      // loader thread may unload that buffer, and it detaches every source the
      // books say holds it.
      std::lock_guard<std::recursive_mutex> lock(_bufferLock);
      if (!_enabled || !_functioning || !validLocked(soundId)) return kSoundFailedEngine;
      const unsigned int bufferName = _buffers[soundId].name;
      if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(_groups.size())) return kSoundFailedSource;
      if (_groups[sourceGroupId].blocked) return kSoundFailedEngine;
      const int index = sourceIndexForGroup(sourceGroupId);
      if (index < 0) return kSoundFailedSource;
      Source& source = _sources[index];
      forgetHeld(source.name);
      host::clearALError();
      // A playing or paused source must stop before its buffer can change;
      // otherwise the old sound would carry on (or resume) under this one's id.
      ALint state = AL_INITIAL;
      alGetSourcei(source.name, AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(source.name);
      alSourcei(source.name, AL_BUFFER, static_cast<ALint>(bufferName));
      alSourcef(source.name, AL_PITCH, pitch);
      alSourcei(source.name, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
      alSourcef(source.name, AL_GAIN, gain);
      alSource3f(source.name, AL_POSITION, pan, 0.0f, 0.0f);
      ALenum error = alGetError();
      if (error == AL_NO_ERROR) {
        alSourcePlay(source.name);
        error = alGetError();
      }
      if (error == AL_NO_ERROR && alcGetCurrentContext()) {
        source.attachedBuffer = bufferName;
        return source.name;
      }
      // A refused play leaves no buffer behind on its source, so the buffer
      // unloads.
      alSourceStop(source.name);
      alSourcei(source.name, AL_BUFFER, 0);
      if (alGetError() == AL_NO_ERROR) source.attachedBuffer = 0;
      _lastErrorCode = error;
    }
    contextMissing = !alcGetCurrentContext();
  }
  // Outside the lock and the OpenAL span: the report calls out, and an exit
  // on another thread waits for spans, never for what a call-out waits for.
  if (contextMissing) reportBadContext();
  return kSoundFailedSource;
}

void VSSoundEngine::reportBadContext() {
  // A listener that plays again while the context is still missing would
  // report again from inside its own report, without end.
  if (_reportingBadContext) {
    vane::log("a play from inside the report of a missing OpenAL context found none either; not reported again");
    return;
  }
  // A listener or the handler may end the manager, and with it this engine.
  RefHold hold(this);
  _reportingBadContext = true;
  // The handler first, so that a listener that plays again finds the
  // context back. A copy: the handler may replace itself.
  callAsCopy(_badContextHandler);
  postAudioNotification(kVSN_BadAlContext);
  _reportingBadContext = false;
}

VSSoundSource* VSSoundEngine::soundSourceForSound(int soundId, int sourceGroupId) {
  if (!_functioning) return nullptr;
  ContextScope scope(this);
  if (!scope.reached()) return nullptr;
  const int index = sourceIndexForGroup(sourceGroupId);
  if (index < 0) return nullptr;
  VSSoundSource* handle = new VSSoundSource(_sources[index].name, index, this);
  _lentSources.push_back(handle);
  lockSource(index, true);
  if (!soundSourceAttachToBuffer(handle, soundId)) {
    handle->release();
    return nullptr;
  }
  handle->setPitch(1.0f);
  handle->setPan(0.0f);
  handle->setGain(1.0f);
  handle->setLooping(false);
  handle->autorelease();
  return handle;
}

void VSSoundEngine::soundSourcePreRelease(VSSoundSource* source) {
  _lentSources.erase(std::remove(_lentSources.begin(), _lentSources.end(), source), _lentSources.end());
  lockSource(source->sourceIndex(), false);
}

void VSSoundEngine::lockSource(int sourceIndex, bool lock) {
  for (Group& group : _groups) {
    for (int& status : group.statuses) {
      if ((status >> 1) != sourceIndex) continue;
      status = lock ? (status | 1) : (status & ~1);
      return;
    }
  }
}

bool VSSoundEngine::soundSourceAttachToBuffer(VSSoundSource* handle, int soundId) {
  ContextScope scope(this);
  if (!scope.reached()) return false;
  // As in playSound: the buffer may not be unloaded while it is attached.
  std::lock_guard<std::recursive_mutex> lock(_bufferLock);
  if (!validLocked(soundId)) return false;
  const unsigned int bufferName = _buffers[soundId].name;
  const ALuint name = handle->sourceId();
  host::clearALError();
  ALint state = AL_INITIAL;
  alGetSourcei(name, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(name);
  alSourcei(name, AL_BUFFER, static_cast<ALint>(bufferName));
  if (alGetError() != AL_NO_ERROR) return false;
  _sources[handle->sourceIndex()].attachedBuffer = bufferName;
  handle->storeSoundId(soundId);
  return true;
}

void VSSoundEngine::forgetHeld(unsigned int sourceName) {
  _heldOutOfSight.erase(std::remove(_heldOutOfSight.begin(), _heldOutOfSight.end(), sourceName),
                        _heldOutOfSight.end());
}

void VSSoundEngine::stopSound(unsigned int sourceName) {
  forgetHeld(sourceName);
  if (!_functioning) return;
  ContextScope scope(this, true);
  if (!scope.reached()) return;
  alSourceStop(sourceName);
  host::clearALError();
}

void VSSoundEngine::pauseSound(unsigned int sourceName) {
  // The game's own pause (or stop, or a new sound on the source) outlasts
  // the window's hiding: the source is no longer given back when it shows.
  forgetHeld(sourceName);
  if (!_functioning) return;
  ContextScope scope(this, true);
  if (!scope.reached()) return;
  alSourcePause(sourceName);
  host::clearALError();
}

void VSSoundEngine::resumeSound(unsigned int sourceName) {
  if (!_functioning) return;
  ContextScope scope(this);
  if (!scope.reached()) return;
  ALint state = AL_INITIAL;
  alGetSourcei(sourceName, AL_SOURCE_STATE, &state);
  if (state == AL_PAUSED) alSourcePlay(sourceName);
  host::clearALError();
}

void VSSoundEngine::stopAllSounds() {
  for (const Source& source : _sources)
    if (source.usable) stopSound(source.name);
}

void VSSoundEngine::pauseAllSounds() {
  for (const Source& source : _sources)
    if (source.usable) pauseSound(source.name);
}

void VSSoundEngine::resumeAllSounds() {
  for (const Source& source : _sources)
    if (source.usable) resumeSound(source.name);
}

std::vector<unsigned int> VSSoundEngine::pausePlayingSounds() {
  std::vector<unsigned int> paused;
  if (!_functioning) return paused;
  ContextScope scope(this, true);
  if (!scope.reached()) return paused;
  for (const Source& source : _sources) {
    if (!source.usable) continue;
    ALint state = AL_INITIAL;
    alGetSourcei(source.name, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) continue;
    alSourcePause(source.name);
    paused.push_back(source.name);
    _heldOutOfSight.push_back(source.name);
  }
  host::clearALError();
  return paused;
}

void VSSoundEngine::resumePausedSounds(const std::vector<unsigned int>& sourceNames) {
  for (unsigned int name : sourceNames) {
    if (std::find(_heldOutOfSight.begin(), _heldOutOfSight.end(), name) == _heldOutOfSight.end()) continue;
    forgetHeld(name);
    resumeSound(name);
  }
}

void VSSoundEngine::stopSourceGroup(int group) {
  if (!_functioning || group < 0 || group >= static_cast<int>(_groups.size())) return;
  for (int status : _groups[group].statuses) stopSound(_sources[status >> 1].name);
}

void VSSoundEngine::setSourceGroupNonInterruptible(int group, bool nonInterruptible) {
  if (group < 0 || group >= static_cast<int>(_groups.size())) return;
  _groups[group].nonInterruptible = nonInterruptible;
}

void VSSoundEngine::setSourceGroupEnabled(int group, bool blocked) {
  if (group < 0 || group >= static_cast<int>(_groups.size())) return;
  _groups[group].blocked = blocked;
  if (blocked) stopSourceGroup(group);
}

bool VSSoundEngine::sourceGroupEnabled(int group) const {
  if (group < 0 || group >= static_cast<int>(_groups.size())) return false;
  return _groups[group].blocked;
}

float VSSoundEngine::listenerGain() {
  if (!_context) return _preMuteGain;
  ContextScope scope(this, true);
  if (!scope.reached()) return _preMuteGain;
  ALfloat gain = 1.0f;
  alGetListenerf(AL_GAIN, &gain);
  host::clearALError();
  return gain;
}

void VSSoundEngine::setListenerGain(float gain) {
  if (!_context) return;
  ContextScope scope(this, true);
  if (!scope.reached()) return;
  alListenerf(AL_GAIN, gain);
  host::clearALError();
}

float VSSoundEngine::masterGain() {
  if (_mute || !_context) return _preMuteGain;
  return listenerGain();
}

void VSSoundEngine::setMasterGain(float gain) {
  if (_mute || !_context) {
    _preMuteGain = gain;
    return;
  }
  setListenerGain(gain);
}

void VSSoundEngine::setMute(bool mute) {
  if (mute == _mute) return;
  if (mute) {
    _preMuteGain = masterGain();
    _mute = true;
    setListenerGain(0.0f);
  } else {
    _mute = false;
    setListenerGain(_preMuteGain);
  }
}

void VSSoundEngine::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  if (!enabled) stopAllSounds();
}

}  // namespace vane
