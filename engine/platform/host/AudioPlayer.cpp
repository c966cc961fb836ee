#include "engine/platform/host/AudioPlayer.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "engine/foundation/Log.h"
#include "engine/platform/host/ALErrors.h"
#include "engine/platform/host/AudioSession.h"
#include "engine/platform/host/HostError.h"
#include "engine/platform/host/OpenALExitGate.h"

namespace vane {
namespace host {
namespace {

using SetThreadContext = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using GetThreadContext = ALCcontext*(ALC_APIENTRY*)();

SetThreadContext setThreadContext() {
  static SetThreadContext f =
      reinterpret_cast<SetThreadContext>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
  return f;
}

GetThreadContext getThreadContext() {
  static GetThreadContext f =
      reinterpret_cast<GetThreadContext>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
  return f;
}

// Makes the player's context current for this thread only, leaving the
// process-wide current context (the effects') alone. When the switch fails
// nothing in the scope may run: the calls would reach whichever context is
// current.
class ContextScope {
 public:
  explicit ContextScope(ALCcontext* context) {
    if (!_span.open() || !context || !setThreadContext() || !getThreadContext()) return;
    _previous = getThreadContext()();
    _set = setThreadContext()(context) == ALC_TRUE;
  }
  ~ContextScope() {
    if (_set) setThreadContext()(_previous);
  }
  bool reached() const { return _set; }

 private:
  OpenALExitGate::Span _span;
  ALCcontext* _previous = nullptr;
  bool _set = false;
};

// The delegate lines of every player: one lock, and the line each thread
// waits on in setDelegate. Never destroyed: a player's thread may tell its
// delegate while the process exits.
std::mutex& linesMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::condition_variable& linesIdle() {
  static auto* idle = new std::condition_variable();
  return *idle;
}

std::unordered_map<std::thread::id, const void*>& lineWaits() {
  static auto* waits = new std::unordered_map<std::thread::id, const void*>();
  return *waits;
}

// The player thread each thread joins in a player's destructor.
std::unordered_map<std::thread::id, std::thread::id>& threadJoins() {
  static auto* joins = new std::unordered_map<std::thread::id, std::thread::id>();
  return *joins;
}

void destroyContext(ALCcontext* context) {
  OpenALExitGate::Span span;
  // At exit the context is left to the library's own end.
  if (span.open()) alcDestroyContext(context);
}

}  // namespace

AudioPlayer::AudioPlayer() {
  AudioSession::shared()->addPlayer(this);
  AudioSession::shared()->addDeviceUser(this);
}

AudioPlayer::~AudioPlayer() {
  // First, so the session never reaches a player on its way out.
  AudioSession::shared()->removePlayer(this);
  AudioSession::shared()->removeDeviceUser(this);
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _quit = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) {
    const std::thread::id self = std::this_thread::get_id();
    // Deleted from a call-out on the player's own thread (a one-shot player
    // that goes when it is done), that thread cannot wait for itself. Nor is
    // it waited for while it tells the delegate of the end: the call may wait
    // for a lock the deleting thread holds (the quit above keeps it from
    // beginning another). Either way it is let go, and once the call is back
    // it leaves without touching the player.
    bool letGo = _thread.get_id() == self;
    {
      std::lock_guard<std::mutex> lock(linesMutex());
      const std::vector<std::thread::id>& calling = _delegateLine->calling;
      letGo = letGo || std::find(calling.begin(), calling.end(), _thread.get_id()) != calling.end();
      if (letGo) {
        *_deletedOnItsThread = true;
      } else {
        // A delegate on that thread may be waiting in setDelegate for a call
        // on this one: it is told that this thread now waits for it.
        threadJoins()[self] = _thread.get_id();
      }
    }
    if (letGo) {
      _thread.detach();
    } else {
      linesIdle().notify_all();
      _thread.join();
      std::lock_guard<std::mutex> lock(linesMutex());
      threadJoins().erase(self);
    }
  }
  std::lock_guard<std::mutex> lock(_mutex);
  closeLocked();
}

void AudioPlayer::outputDeviceClosing(ALCdevice* device) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_context || alcGetContextsDevice(_context) != device) return;
  vane::log("music: the output device of %s closed; the player is closed with it", _path.c_str());
  closeLocked();
}

void AudioPlayer::closeLocked() {
  if (_context) {
    {
      ContextScope scope(_context);
      if (scope.reached()) {
        alSourceStop(_source);
        alSourcei(_source, AL_BUFFER, 0);
        alDeleteSources(1, &_source);
        for (Piece& piece : _pieces) alDeleteBuffers(1, &piece.name);
      }
    }
    AudioSession::shared()->keepSpareContext(_context, AudioSession::shared()->contextAttributes());
  }
  _context = nullptr;
  _source = 0;
  _pieces.clear();
  _queued.clear();
  _idle.clear();
  _file.close();
  _path.clear();
  _playing = false;
  _pausedByInterruption = false;
  _decodeFrame = 0;
  _decodedToEnd = false;
  _reportedSilentRound = false;
}

bool AudioPlayer::open(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(_mutex);
  closeLocked();
  if (!setThreadContext() || !getThreadContext()) return fail(error, "OpenAL lacks thread-local contexts");
  if (!_file.open(path, error)) return false;
  ALCdevice* device = AudioSession::shared()->outputDevice();
  const std::vector<int> attributes = AudioSession::shared()->contextAttributes();
  ALCcontext* context = nullptr;
  if (device) {
    context = AudioSession::shared()->takeSpareContext(device, attributes);
    OpenALExitGate::Span span;
    if (!context && span.open()) context = alcCreateContext(device, attributes.empty() ? nullptr : attributes.data());
  }
  if (!context) {
    _file.close();
    return fail(error, device ? "cannot make an OpenAL context for the player" : "no audio output device");
  }
  std::vector<Piece> pieces(kPieces);
  ALuint source = 0;
  {
    ContextScope scope(context);
    if (!scope.reached()) {
      destroyContext(context);
      _file.close();
      return fail(error, "cannot reach the player's OpenAL context");
    }
    clearALError();
    alGenSources(1, &source);
    for (Piece& piece : pieces) alGenBuffers(1, &piece.name);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteSources(1, &source);
      for (Piece& piece : pieces) alDeleteBuffers(1, &piece.name);
      clearALError();
      source = 0;
    } else {
      // Music is not placed in space.
      alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSourcef(source, AL_GAIN, _volume);
    }
  }
  if (!source) {
    destroyContext(context);
    _file.close();
    return fail(error, "cannot make an OpenAL source for the player");
  }
  _context = context;
  _source = source;
  _pieces = std::move(pieces);
  for (int i = kPieces - 1; i >= 0; --i) _idle.push_back(i);
  _path = path;
  _loopsLeft = _loops;
  _scratch.assign(static_cast<size_t>(kPieceFrames) * 2, 0);
  return true;
}

bool AudioPlayer::isOpen() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _context != nullptr;
}

bool AudioPlayer::fillLocked(Piece* piece) {
  if (_decodedToEnd) return false;
  const int channels = _file.channels();
  int64_t have = 0;
  piece->startFrame = _decodeFrame;
  // Whether the last read came straight after going back to the top: a
  // file that gives nothing there either (cut short, damaged) has nothing
  // to loop, however long its header says it is.
  bool rewound = false;
  while (have < kPieceFrames) {
    const int64_t got = _file.readFrames(_scratch.data() + have * channels, kPieceFrames - have);
    if (got > 0) {
      have += got;
      _decodeFrame += got;
      rewound = false;
      continue;
    }
    if (rewound) {
      if (!_reportedSilentRound) {
        _reportedSilentRound = true;
        vane::log("music: %s gives no sound from its start; it plays no further round", _path.c_str());
      }
      _decodedToEnd = true;
      break;
    }
    // End of the file: go round again while loops are left.
    if (_loopsLeft == 0 || _file.frames() <= 0 || !_file.seek(0)) {
      _decodedToEnd = true;
      break;
    }
    if (_loopsLeft > 0) --_loopsLeft;
    _decodeFrame = 0;
    rewound = true;
    if (have == 0) piece->startFrame = 0;
  }
  if (have == 0) return false;
  alBufferData(piece->name, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, _scratch.data(),
               static_cast<ALsizei>(have * channels * 2), _file.sampleRate());
  return alGetError() == AL_NO_ERROR;
}

void AudioPlayer::primeLocked() {
  while (!_idle.empty()) {
    const int index = _idle.back();
    if (!fillLocked(&_pieces[index])) break;
    alSourceQueueBuffers(_source, 1, &_pieces[index].name);
    _idle.pop_back();
    _queued.push_back(index);
  }
}

void AudioPlayer::unqueueAllLocked() {
  alSourceStop(_source);
  alSourcei(_source, AL_BUFFER, 0);
  while (!_queued.empty()) {
    _idle.push_back(_queued.front());
    _queued.pop_front();
  }
  clearALError();
}

int64_t AudioPlayer::positionLocked() const {
  if (_queued.empty()) return _decodeFrame;
  ALint offset = 0;
  alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
  int64_t frame = _pieces[_queued.front()].startFrame + offset;
  if (_file.frames() > 0) frame %= _file.frames();
  return frame;
}

bool AudioPlayer::prepareToPlay() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_context) return false;
  ContextScope scope(_context);
  if (!scope.reached()) return false;
  primeLocked();
  return !_queued.empty();
}

bool AudioPlayer::play() {
  std::lock_guard<std::mutex> lock(_mutex);
  _pausedByInterruption = false;
  if (!_context) return false;
  ContextScope scope(_context);
  if (!scope.reached()) return false;
  if (_decodedToEnd && _queued.empty()) {
    // Played out: start over from the top.
    _file.seek(0);
    _decodeFrame = 0;
    _decodedToEnd = false;
    _loopsLeft = _loops;
  }
  primeLocked();
  if (_queued.empty()) return false;
  clearALError();
  alSourcePlay(_source);
  if (alGetError() != AL_NO_ERROR) return false;
  _playing = true;
  startThreadLocked();
  _wake.notify_all();
  return true;
}

void AudioPlayer::pause() {
  std::lock_guard<std::mutex> lock(_mutex);
  _pausedByInterruption = false;
  if (!_context) return;
  ContextScope scope(_context);
  if (!scope.reached()) return;
  alSourcePause(_source);
  _playing = false;
}

void AudioPlayer::stop() {
  std::lock_guard<std::mutex> lock(_mutex);
  _pausedByInterruption = false;
  if (!_context) return;
  ContextScope scope(_context);
  if (!scope.reached()) return;
  const int64_t at = positionLocked();
  unqueueAllLocked();
  _file.seek(at);
  _decodeFrame = at;
  _decodedToEnd = false;
  _playing = false;
}

bool AudioPlayer::isPlaying() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _playing;
}

void AudioPlayer::setVolume(float volume) {
  if (!std::isfinite(volume)) {
    vane::log("music: volume %g is not a number a player takes; it stays", volume);
    return;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _volume = volume < 0 ? 0 : volume;
  if (!_context) return;
  ContextScope scope(_context);
  if (!scope.reached()) return;
  alSourcef(_source, AL_GAIN, _volume);
}

float AudioPlayer::volume() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _volume;
}

void AudioPlayer::setNumberOfLoops(int64_t loops) {
  std::lock_guard<std::mutex> lock(_mutex);
  _loops = loops < -1 ? -1 : loops;
  _loopsLeft = _loops;
  // Pieces decoded up to the end can be followed by the next round now.
  if (_loops != 0) _decodedToEnd = false;
}

int64_t AudioPlayer::numberOfLoops() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _loops;
}

double AudioPlayer::duration() const {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_context || _file.sampleRate() <= 0) return 0;
  return static_cast<double>(_file.frames()) / _file.sampleRate();
}

double AudioPlayer::currentTime() const {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_context || _file.sampleRate() <= 0) return 0;
  ContextScope scope(_context);
  if (!scope.reached()) return 0;
  return static_cast<double>(positionLocked()) / _file.sampleRate();
}

void AudioPlayer::setCurrentTime(double seconds) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_context) return;
  ContextScope scope(_context);
  if (!scope.reached()) return;
  // Checked as a double first: not a number, or beyond the file (or what a
  // frame count holds), starts from the top.
  const double at = seconds * _file.sampleRate();
  const int64_t frame =
      at >= 0 && at < 0x1p62 && at <= static_cast<double>(_file.frames()) ? static_cast<int64_t>(at) : 0;
  unqueueAllLocked();
  _file.seek(frame);
  _decodeFrame = frame;
  _decodedToEnd = false;
  if (_playing) {
    primeLocked();
    alSourcePlay(_source);
  }
}

bool AudioPlayer::waitWouldCycle(const DelegateLine& line, std::thread::id self) {
  // The threads calling `line` wait in turn for the other callers of a line
  // they set a delegate on, or for a player's thread they join: reaching
  // this thread means they wait for it, which would wait for them.
  std::vector<std::thread::id> next;
  auto waitsFor = [&next](const DelegateLine& waited, std::thread::id waiter) {
    for (std::thread::id caller : waited.calling) {
      if (caller != waiter) next.push_back(caller);
    }
  };
  waitsFor(line, self);
  std::unordered_set<std::thread::id> seen;
  while (!next.empty()) {
    const std::thread::id thread = next.back();
    next.pop_back();
    if (thread == self) return true;
    if (!seen.insert(thread).second) continue;
    const auto waiting = lineWaits().find(thread);
    if (waiting != lineWaits().end()) waitsFor(*static_cast<const DelegateLine*>(waiting->second), thread);
    const auto joining = threadJoins().find(thread);
    if (joining != threadJoins().end()) next.push_back(joining->second);
  }
  return false;
}

void AudioPlayer::setDelegate(AudioPlayerDelegate* delegate) {
  DelegateLine& line = *_delegateLine;
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(linesMutex());
  lineWaits()[self] = &line;
  linesIdle().wait(lock, [&line, self] {
    return std::all_of(line.calling.begin(), line.calling.end(), [self](std::thread::id id) { return id == self; }) ||
           waitWouldCycle(line, self);
  });
  lineWaits().erase(self);
  line.delegate = delegate;
}

AudioPlayer::Notice AudioPlayer::takeNotice(std::function<void(AudioPlayerDelegate*)> tell) {
  std::shared_ptr<DelegateLine> line = _delegateLine;
  {
    std::lock_guard<std::mutex> lock(linesMutex());
    if (!line->delegate) return nullptr;
    line->calling.push_back(std::this_thread::get_id());
  }
  // Nothing of the player is touched here: it may have gone. The delegate
  // is read again, as only this thread can have changed it meanwhile.
  return [line, tell = std::move(tell)] {
    const std::thread::id self = std::this_thread::get_id();
    AudioPlayerDelegate* delegate = nullptr;
    {
      std::lock_guard<std::mutex> lock(linesMutex());
      delegate = line->delegate;
    }
    if (delegate) tell(delegate);
    {
      std::lock_guard<std::mutex> lock(linesMutex());
      const auto mine = std::find(line->calling.begin(), line->calling.end(), self);
      if (mine != line->calling.end()) line->calling.erase(mine);
    }
    linesIdle().notify_all();
  };
}

AudioPlayer::Notice AudioPlayer::interruptionBegan() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_context || !_playing) return nullptr;
    ContextScope scope(_context);
    if (!scope.reached()) return nullptr;
    alSourcePause(_source);
    _playing = false;
    _pausedByInterruption = true;
  }
  return takeNotice([this](AudioPlayerDelegate* delegate) { delegate->audioPlayerBeginInterruption(this); });
}

AudioPlayer::Notice AudioPlayer::interruptionEnded() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_pausedByInterruption) return nullptr;
    _pausedByInterruption = false;
  }
  // Made outside the lock: the delegate plays the player again.
  return takeNotice([this](AudioPlayerDelegate* delegate) { delegate->audioPlayerEndInterruption(this); });
}

bool AudioPlayer::pumpLocked() {
  if (!_context || !_playing) return false;
  ContextScope scope(_context);
  if (!scope.reached()) return false;
  ALint processed = 0;
  alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed && !_queued.empty(); ++i) {
    ALuint name = 0;
    alSourceUnqueueBuffers(_source, 1, &name);
    _idle.push_back(_queued.front());
    _queued.pop_front();
  }
  primeLocked();
  ALint state = AL_STOPPED;
  alGetSourcei(_source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return false;
  if (!_queued.empty()) {
    // Ran dry before the refill: carry on from where the queue is.
    alSourcePlay(_source);
    return false;
  }
  // Played out: the next play starts from the top.
  _playing = false;
  _file.seek(0);
  _decodeFrame = 0;
  _decodedToEnd = false;
  _loopsLeft = _loops;
  clearALError();
  return true;
}

void AudioPlayer::pump() {
  Notice notice;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Taken under the lock that found the end: once a pause, stop or seek
    // on another thread has returned, an end found before it is a call under
    // way, which setDelegate waits for. None once the player is going.
    if (!_quit && pumpLocked()) {
      notice = takeNotice([this](AudioPlayerDelegate* delegate) { delegate->audioPlayerDidFinishPlaying(this, true); });
    }
  }
  if (notice) notice();
}

void AudioPlayer::startThreadLocked() {
  if (_thread.joinable()) return;
  _deletedOnItsThread = std::make_shared<std::atomic<bool>>(false);
  _thread = std::thread(&AudioPlayer::threadMain, this, _deletedOnItsThread);
}

void AudioPlayer::threadMain(std::shared_ptr<std::atomic<bool>> deleted) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(_mutex);
      // Sleeps long while idle, a few milliseconds while playing.
      _wake.wait_for(lock, std::chrono::milliseconds(_playing ? 10 : 200), [this] { return _quit; });
      if (_quit) return;
    }
    pump();
    // The player may have been deleted while its delegate was told of the
    // end (on this thread, or on another one that let this thread go).
    if (*deleted) return;
  }
}

}  // namespace host
}  // namespace vane
