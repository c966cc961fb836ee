// The sound stack under callbacks: each input is a sequence of calls on the
// audio manager, its effects engine, its music channels and the audio
// session: plays beyond the source limit, loads and unloads (also on the
// loader thread), reserved sources, source groups redefined, faders, mute and
// enable, the manager ended and made again (engines, channels and reserved
// sources kept past its end), interruptions begun and ended. Some calls
// install a callback (the music's completion listener, a channel delegate,
// a listener of the bad-context notification, a member of an interrupt
// group) whose body is the next few calls of the input: stop, unload, load,
// end the manager, release what the callback's caller holds. After every
// top-level call the books are checked: the session's delegate and the
// music channel's are the running manager; a channel kept past its manager
// has no delegate left; the running engine's context is current unless an
// interruption holds; reserved sources of a running engine are attached and
// never handed to a play, those of an engine that went are detached; a
// buffer's state is what its loads and unloads made it. A broken book aborts.
// A block of its own (stepEdges) goes through the application's resign
// behaviours and its becoming active, switched-off channels asked to resume
// or rewind, and interrupt groups whose members go (channels at the manager's
// end, reserved sources let go, members deleted from a member's call, groups
// deleted); its books: a switched-off channel never plays, music paused by
// going inactive plays on when the application comes back, and a group lists
// exactly the live objects added to it and not removed.
//
// Opcodes from kDeviceOps to kEdgeOps are a block of their own: the facade ended (its
// output device closed) and used again while faders, channels and reserved
// sources are kept; a bad-context listener that plays again; players whose
// delegate locks a mutex of its own on both threads and opens the next
// player from the player's thread; plays and mixer rates with numbers that
// are not a number, negative or infinite. Their books: an engine or channel
// kept past its device's close plays nothing and moves nothing of the next
// engine; a player of a closed device is closed; a retry from the
// bad-context notice is not reported again by the engine reporting, so the
// notice nests only through new engines; a refused play leaves
// its buffer free to unload; the mixer rate is always one OpenAL takes.
//
// Input: 4-byte calls (opcode, a, b, c).
#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioFacade.h"
#include "engine/audio/AudioNotifications.h"
#include "engine/audio/PlatformAudioFacade.h"
#include "engine/audio/VSAsynchBufferLoader.h"
#include "engine/audio/VSAudioInterruptTargetGroup.h"
#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSBufferManager.h"
#include "engine/audio/VSLongAudioSource.h"
#include "engine/audio/VSPropertyModifier.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/audio/VSSoundSource.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/MainThreadQueue.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/AudioSession.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/RunLoop.h"

using namespace vane;

namespace {

constexpr int kIds = 4;
constexpr int kMaxDepth = 3;
constexpr int kBodyCalls = 3;
// Opcodes from here on go to the edges block.
constexpr int kEdgeOps = 228;

struct Call {
  uint8_t op, a, b, c;
};

std::string g_tone;
std::string g_music;
std::string g_missing;

#define CHECK(cond)                                                          \
  do {                                                                       \
    if (!(cond)) {                                                           \
      std::fprintf(stderr, "audio books broken: %s (line %d)\n", #cond, __LINE__); \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

// Reserved sources and what lent them.
struct Reserved {
  VSSoundSource* handle;
  VSSoundEngine* engine;  // compared only, never called through
  unsigned generation;    // the manager generation that lent it
};

struct KeptEngine {
  VSSoundEngineFader* fader;  // retains the engine
  VSSoundEngine* engine;
  unsigned deviceEpoch = 0;  // the output device it was made on
};

struct KeptChannel {
  VSLongAudioSourceFader* fader;  // retains the channel
  VSLongAudioSource* channel;
  unsigned generation;
  unsigned deviceEpoch = 0;
};

// Opcodes from here up to the edges block's go to the device block.
constexpr int kDeviceOps = 200;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Numbers a caller may pass: some OpenAL takes, some it refuses.
constexpr float kNumbers[] = {1.0f, 0.5f, 0.0f, 2.0f, -1.0f, -2.0f, kNan, kInf, -kInf, 1e30f, -1e-30f, 0.25f};
constexpr int kNumberCount = sizeof(kNumbers) / sizeof(kNumbers[0]);
constexpr float kRates[] = {44100, 22050, 48000, 8000, 192000, kNan, kInf, -44100, 0, 1e30f, 100, 44100.5f, 7999, 192001};
constexpr int kRateCount = sizeof(kRates) / sizeof(kRates[0]);

bool takenRate(float rate) {
  return std::isfinite(rate) && rate >= VSSoundEngine::kMinMixerRate && rate <= VSSoundEngine::kMaxMixerRate &&
         std::floor(rate) == rate;
}

// A chain of players whose delegate guards its state with a mutex of its
// own on both threads: the end of one (the player's thread) opens and plays
// the next, interruptions (the main thread) count and play again.
class LockingPlaylist : public host::AudioPlayerDelegate {
 public:
  explicit LockingPlaylist(std::string path) : _path(std::move(path)), _plain(this) {}
  ~LockingPlaylist() override { stop(); }

  void open(int tracks, unsigned epoch) {
    std::lock_guard<std::mutex> lock(_mutex);
    _stopped = false;
    _tracksLeft += tracks;
    _epoch = epoch;
    openNextLocked();
  }
  void audioPlayerDidFinishPlaying(host::AudioPlayer* player, bool) override {
    // Its delegate set again from inside the delegate's own call (before the
    // lock: the set waits for calls in flight on other threads): the player
    // must not wait for this very call.
    player->setDelegate(this);
    // Closed meanwhile (its device closed on the main thread) it names no file.
    const std::string path = player->path();
    CHECK(path == _path || path.empty());
    CHECK(std::isfinite(player->volume()) && player->volume() >= 0);
    (void)player->numberOfLoops();
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_stopped) openNextLocked();
  }
  void audioPlayerBeginInterruption(host::AudioPlayer*) override {
    std::lock_guard<std::mutex> lock(_mutex);
    ++_interruptions;
  }
  void audioPlayerEndInterruption(host::AudioPlayer* player) override {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_stopped) player->play();
  }
  // Deletes outside the lock: a player's deletion waits for its thread,
  // which may be waiting for the lock.
  void stop() {
    std::vector<std::pair<std::unique_ptr<host::AudioPlayer>, unsigned>> players;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stopped = true;
      _tracksLeft = 0;
      players.swap(_players);
    }
    players.clear();
  }
  // Every player made on a device closed since is closed.
  void checkClosedBefore(unsigned epoch) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& entry : _players) {
      if (entry.second != epoch) CHECK(!entry.first->isOpen());
    }
  }
  // Runs `change` (which closes the device) and moves to the next epoch
  // with no player opening meanwhile: the one the player's thread opens
  // next is of the new epoch.
  void closeDevice(const std::function<void()>& change, unsigned epoch) {
    std::lock_guard<std::mutex> lock(_mutex);
    change();
    _epoch = epoch;
  }

 private:
  void openNextLocked() {
    if (_tracksLeft <= 0 || _players.size() >= 12) return;
    --_tracksLeft;
    auto player = std::make_unique<host::AudioPlayer>();
    if (!player->open(_path)) return;
    // Every other track's delegate leaves the interruptions to the defaults.
    if (_players.size() % 2) player->setDelegate(&_plain);
    else player->setDelegate(this);
    player->play();
    _players.emplace_back(std::move(player), _epoch);
  }

  // Hears only the ends, which go on with the chain.
  class PlainDelegate : public host::AudioPlayerDelegate {
   public:
    explicit PlainDelegate(LockingPlaylist* owner) : _owner(owner) {}
    void audioPlayerDidFinishPlaying(host::AudioPlayer* player, bool successfully) override {
      _owner->audioPlayerDidFinishPlaying(player, successfully);
    }

   private:
    LockingPlaylist* _owner;
  };

  std::mutex _mutex;
  std::string _path;
  int _tracksLeft = 0;
  int _interruptions = 0;
  bool _stopped = false;
  unsigned _epoch = 0;
  std::vector<std::pair<std::unique_ptr<host::AudioPlayer>, unsigned>> _players;
  PlainDelegate _plain;
};

class Books;

class BodyDelegate : public VSLongAudioSourceDelegate {
 public:
  explicit BodyDelegate(Books* books) : _books(books) {}
  void vsAudioSourceDidFinishPlaying(VSLongAudioSource* source) override;
  void vsAudioSourceFileDidChange(VSLongAudioSource* source) override;
  std::vector<Call> body;

 private:
  Books* _books;
};

class BodyMember : public VSAudioInterruptProtocol {
 public:
  explicit BodyMember(Books* books) : _books(books) {}
  bool mute() const override { return _mute; }
  void setMute(bool mute) override;
  bool enabled() const override { return _enabled; }
  void setEnabled(bool enabled) override;
  std::vector<Call> body;

 private:
  Books* _books;
  bool _mute = false;
  bool _enabled = true;
};

class Books {
 public:
  Books() : _delegate(this), _playlist(g_music) {
    for (auto& member : _members) member = new BodyMember(this);
  }

  void start() {
    _manager = VSAudioManager::sharedManager();
    ++_generation;
    for (int& state : _bufferState) state = kEmpty;
    _loaderUsed = false;
  }

  void begin() {
    for (int& state : _bufferState) state = kEmpty;
    _loaderUsed = false;
  }

  void finish() {
    // Leaves nothing behind for the next input but the running manager (made
    // afresh only when an input ends it: making one costs OpenAL contexts),
    // which is put back as a new one would be.
    _depth = kMaxDepth;  // callbacks from here on do nothing
    if (_badContextListener) {
      Director::getInstance()->getEventDispatcher()->removeEventListener(_badContextListener);
      _badContextListener = nullptr;
    }
    delete _group;
    _group = nullptr;
    finishEdges();
    for (VSPropertyModifier* modifier : _sourceModifiers) modifier->release();
    _sourceModifiers.clear();
    for (Reserved& r : _reserved) r.handle->release();
    _reserved.clear();
    host::AudioSession* session = host::AudioSession::shared();
    while (session->isInterrupted()) session->endInterruption();
    session->setInBackground(false);
    VSAudioManager::configure(VSAudioManager::kModeFxPlusMusicIfNoOtherAudio);
    if (_manager) {
      _manager->soundEngine()->setMute(false);
      _manager->setBackgroundMusicCompletionListener(nullptr);
      _manager->audioSourceForChannel(1)->setDelegate(nullptr);
      for (int channel = 0; channel < VSAudioManager::kChannels; ++channel) {
        _manager->audioSourceForChannel(channel)->stop();
      }
      _manager->setMute(false);
      _manager->setEnabled(true);
      VSSoundEngine* e = engine();
      if (_manager->interrupted()) _manager->audioSessionResumed();
      e->defineSourceGroups({e->sourceTotal()});
      for (int id = 0; id < kIds; ++id) e->unloadBuffer(id);
      e->setMasterGain(1.0f);
    }
    // Batches still queued could load into the next input's buffers: their
    // engine goes (its loader is joined).
    if (_loaderUsed) endManager();
    for (KeptEngine& k : _keptEngines) k.fader->release();
    _keptEngines.clear();
    for (KeptChannel& k : _keptChannels) k.fader->release();
    _keptChannels.clear();
    finishDeviceCalls();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    Director::getInstance()->getScheduler()->update(0);
    _depth = 0;
  }

  void run(const std::vector<Call>& calls, size_t& at, bool topLevel) {
    while (at < calls.size()) {
      const Call call = calls[at++];
      step(call, calls, at);
      if (topLevel) check();
      if (!topLevel) return;
    }
  }

  void runBody(const std::vector<Call>& body) {
    if (_depth >= kMaxDepth) return;
    ++_depth;
    const std::vector<Call> copy = body;  // the body may replace itself
    size_t at = 0;
    while (at < copy.size()) run(copy, at, false);
    --_depth;
  }

 private:
  enum { kUnknown = -1, kEmpty = 0, kLoaded = 1 };

  VSSoundEngine* engine() { return _manager ? _manager->soundEngine() : nullptr; }

  std::vector<Call> takeBody(const std::vector<Call>& calls, size_t& at, int count) {
    std::vector<Call> body;
    while (count-- > 0 && at < calls.size()) body.push_back(calls[at++]);
    return body;
  }

  void endManager() {
    if (!_manager) return;
    VSAudioManager::end();
    _manager = nullptr;
    ++_generation;
  }

  void step(const Call& call, const std::vector<Call>& calls, size_t& at) {
    if (!_manager) start();
    // DOTVANE_FUZZ_TRACE=1 prints each call with its depth, to read a finding.
    static const bool trace = std::getenv("DOTVANE_FUZZ_TRACE") != nullptr;
    if (trace) {
      std::fprintf(stderr, "call d%d op%d(%%25=%d) a%d b%d c%d groups=%d\n", _depth, call.op, call.op % 25, call.a,
                   call.b, call.c, engine() ? engine()->sourceGroupTotal() : -1);
    }
    // Device ends, retries, locking players and numbers: their own block.
    if (call.op >= kDeviceOps && call.op < kEdgeOps) {
      deviceStep(call, calls, at);
      return;
    }
    VSSoundEngine* e = engine();
    host::AudioSession* session = host::AudioSession::shared();
    const int id = call.a % kIds;
    if (call.op >= kEdgeOps) {
      stepEdges(call, calls, at);
      return;
    }
    switch (call.op % 25) {
      case 0: {  // play, also beyond the source limit
        const int times = 1 + call.c % 40;
        const unsigned generation = _generation;
        for (int i = 0; i < times; ++i) {
          const unsigned answer = e->playSound(id, call.b % 3, 1.0f, 0.0f, 1.0f, call.c & 1);
          // A play may call out (a bad context): the manager may be gone.
          if (_generation != generation) break;
          for (const Reserved& r : _reserved) {
            if (r.engine == e && r.generation == _generation && r.handle->attached()) {
              CHECK(answer != r.handle->sourceId());
            }
          }
        }
        break;
      }
      case 1: {  // load, or fail to
        const bool ok = e->loadBuffer(id, call.b & 1 ? g_missing : g_tone);
        CHECK(ok == !(call.b & 1));
        _bufferState[id] = ok && !_loaderUsed ? kLoaded : kUnknown;
        break;
      }
      case 2:
        if (e->unloadBuffer(id)) _bufferState[id] = _loaderUsed ? kUnknown : kEmpty;
        break;
      case 3: {  // reserve
        VSSoundSource* handle = e->soundSourceForSound(id, call.b % 3);
        if (handle) {
          handle->retain();
          _reserved.push_back({handle, e, _generation});
        }
        break;
      }
      case 4:
        if (!_reserved.empty()) {
          const size_t i = call.a % _reserved.size();
          VSSoundSource* handle = _reserved[i].handle;
          _reserved.erase(_reserved.begin() + static_cast<long>(i));
          handle->release();
        }
        break;
      case 5:
        if (!_reserved.empty()) {
          VSSoundSource* handle = _reserved[call.a % _reserved.size()].handle;
          switch (call.b % 6) {
            case 0: handle->play(); break;
            case 1: handle->stop(); break;
            case 2: handle->setGain(static_cast<float>(call.c) / 255.0f); break;
            case 3: handle->setMute(call.c & 1); break;
            case 4: handle->setSoundId(call.c % kIds); break;
            default: handle->setEnabled(call.c & 1); break;
          }
        }
        break;
      case 6: {  // groups, valid or not
        std::vector<int> sizes;
        const int groups = call.a % 4;
        for (int i = 0; i < groups; ++i) {
          const int raw = (i == 0 ? call.b : call.c) + i * 7;
          sizes.push_back(raw % 3 == 0 ? raw - 200 : raw % 20);
        }
        if (call.c == 255) sizes.push_back(INT32_MAX);
        // An empty list is taken: the engine then has no group and refuses
        // every play until groups are defined again.
        if (e->defineSourceGroups(sizes)) _emptyGroupsEngine = sizes.empty() ? e : nullptr;
        break;
      }
      case 7:
        if (call.c & 1) {
          e->setSourceGroupEnabled(call.a % 3, call.b & 1);
        } else {
          e->setSourceGroupNonInterruptible(call.a % 3, call.b & 1);
        }
        break;
      case 8:
        switch (call.a % 4) {
          case 0: e->stopAllSounds(); break;
          case 1: e->pauseAllSounds(); break;
          case 2: e->resumeAllSounds(); break;
          default: e->stopSourceGroup(call.b % 3); break;
        }
        break;
      case 9:
        if (call.a & 1) {
          _manager->setMute(call.b & 1);
        } else {
          _manager->setEnabled(call.b & 1);
        }
        break;
      case 10: {  // an engine fader, kept
        auto* fader = new VSSoundEngineFader(e, call.a % 3, 1.0f, static_cast<float>(call.b) / 255.0f);
        fader->setStopTargetWhenComplete(call.c & 1);
        _keptEngines.push_back({fader, e, _deviceEpoch});
        break;
      }
      case 11:
        if (!_keptEngines.empty()) {
          const KeptEngine& k = _keptEngines[call.a % _keptEngines.size()];
          const float before = k.engine != e ? e->masterGain() : 0.0f;
          k.fader->modify(static_cast<float>(call.b) / 200.0f);
          // Another engine's fader never moves this one's gain.
          if (k.engine != e) CHECK(e->masterGain() == before);
        }
        break;
      case 12:  // end; the next call makes a manager again
        endManager();
        break;
      case 13:
        if (call.a & 1) {
          session->beginInterruption();
        } else {
          session->endInterruption();
        }
        break;
      case 14:
        switch (call.a % 6) {
          case 0: _manager->playBackgroundMusic(call.b & 1 ? g_missing : g_music, call.c & 1); break;
          case 1: _manager->stopBackgroundMusic(); break;
          case 2: _manager->pauseBackgroundMusic(); break;
          case 3: _manager->resumeBackgroundMusic(); break;
          case 4: _manager->rewindBackgroundMusic(); break;
          default: _manager->audioSourceLoad(call.b & 1 ? g_missing : g_music, 1); break;
        }
        break;
      case 15: {  // a delegate with a body on channel 1
        _delegate.body = takeBody(calls, at, 1 + call.a % kBodyCalls);
        _manager->audioSourceForChannel(1)->setDelegate(&_delegate);
        break;
      }
      case 16: {  // the music's completion listener with a body
        auto body = std::make_shared<std::vector<Call>>(takeBody(calls, at, 1 + call.a % kBodyCalls));
        _manager->setBackgroundMusicCompletionListener([this, body] { runBody(*body); });
        break;
      }
      case 17: {  // a listener of the bad-context notification with a body
        EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
        dispatcher->setEnabled(true);
        if (_badContextListener) dispatcher->removeEventListener(_badContextListener);
        auto body = std::make_shared<std::vector<Call>>(takeBody(calls, at, 1 + call.a % kBodyCalls));
        _badContextListener =
            dispatcher->addCustomEventListener(kVSN_BadAlContext, [this, body](EventCustom*) { runBody(*body); });
        break;
      }
      case 18:  // time passes: ends of music reach the main thread
        if (call.a % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(call.b % 40));
        Director::getInstance()->getScheduler()->update(1.0f / 60);
        break;
      case 19: {  // loads on the loader thread
        std::vector<VSBufferLoadRequest> requests;
        for (int i = 0; i <= call.b % 3; ++i) requests.push_back({(id + i) % kIds, (call.c >> i) & 1 ? g_missing : g_tone});
        // The loader may still load any of them at any later step.
        _loaderUsed = true;
        for (int& state : _bufferState) state = kUnknown;
        e->loadBuffersAsynchronously(requests);
        break;
      }
      case 20: {  // the interrupt group: members with bodies, reserved sources, channels
        if (!_group) _group = new VSAudioInterruptTargetGroup();
        switch (call.a % 5) {
          case 0: {
            BodyMember* member = _members[call.b % 3];
            member->body = takeBody(calls, at, 1 + call.c % kBodyCalls);
            _group->addAudioInterruptTarget(member);
            break;
          }
          case 1: _group->removeAudioInterruptTarget(_members[call.b % 3]); break;
          case 2: _group->setMute(call.c & 1); break;
          case 3: _group->setEnabled(call.c & 1); break;
          default: break;
        }
        break;
      }
      case 21: {  // keep a channel past the manager
        VSLongAudioSource* channel = _manager->audioSourceForChannel(call.a & 1);
        auto* fader = new VSLongAudioSourceFader(channel, call.b % 3, 1.0f, 0.0f);
        _keptChannels.push_back({fader, channel, _generation, _deviceEpoch});
        break;
      }
      case 22:
        if (!_keptChannels.empty()) {
          const KeptChannel& k = _keptChannels[call.a % _keptChannels.size()];
          k.fader->setStopTargetWhenComplete(call.c & 1);
          k.fader->modify(static_cast<float>(call.b) / 200.0f);
          if (call.c & 2) k.channel->play();
        }
        break;
      case 23:  // let a kept engine or channel go
        if (call.b & 1 && !_keptEngines.empty()) {
          const size_t i = call.a % _keptEngines.size();
          VSSoundEngineFader* fader = _keptEngines[i].fader;
          _keptEngines.erase(_keptEngines.begin() + static_cast<long>(i));
          fader->release();
        } else if (!_keptChannels.empty()) {
          const size_t i = call.a % _keptChannels.size();
          VSLongAudioSourceFader* fader = _keptChannels[i].fader;
          _keptChannels.erase(_keptChannels.begin() + static_cast<long>(i));
          fader->release();
        }
        break;
      default:
        // The upper half: facades, sound-source modifiers, the session's
        // notices and every reading the books compare.
        if (call.b & 0x80) {
          wideStep(call);
        } else {
          e->setMasterGain(static_cast<float>(call.a) / 255.0f);
        }
        break;
    }
  }

  // ---- Facades, modifiers of reserved sources, the session's notices ----

  void wideStep(const Call& call) {
    VSSoundEngine* e = engine();
    const int id = call.a % kIds;
    const int kind = (call.b & 0x7f) % 8;
    // The facades and a buffer manager load into the engine's ids as well.
    if (kind <= 1 || kind == 6) {
      for (int& state : _bufferState) state = kUnknown;
    }
    switch (kind) {
      case 0: {  // the engine's own facade, which finds files by name
        vanesound::AudioFacade* facade = vanesound::AudioFacade::getInstance();
        const char* path = call.a & 1 ? g_missing.c_str() : g_tone.c_str();
        _facadeUsed = true;
        switch (call.c % 20) {
          case 0: facade->preloadBackgroundMusic(g_music.c_str()); break;
          case 1: facade->stopBackgroundMusic(); break;
          case 2: facade->pauseBackgroundMusic(); break;
          case 3: facade->resumeBackgroundMusic(); break;
          case 4: facade->rewindBackgroundMusic(); break;
          case 5: (void)facade->willPlayBackgroundMusic(); (void)facade->isBackgroundMusicPlaying(); break;
          case 6: facade->setBackgroundMusicVolume(kNumbers[call.a % kNumberCount]); break;
          case 7: facade->setEffectsVolume(kNumbers[call.a % kNumberCount]); break;
          case 8: {
            const float volumes[] = {facade->getBackgroundMusicVolume(), facade->getEffectsVolume()};
            for (float v : volumes) CHECK(v >= 0.0f && v <= 1.0f);
            break;
          }
          case 9: _lastEffect = facade->playEffect(path, call.a & 2); break;
          case 10: facade->pauseEffect(_lastEffect); break;
          case 11: facade->resumeEffect(_lastEffect); break;
          case 12: facade->stopEffect(_lastEffect); break;
          case 13: facade->pauseAllEffects(); break;
          case 14: facade->resumeAllEffects(); break;
          case 15: facade->stopAllEffects(); break;
          case 16: facade->preloadEffect(path); break;
          case 17: facade->unloadEffect(path); break;
          case 18: {
            const float v = vanesound::AudioFacade::clampVolume(kNumbers[call.a % kNumberCount]);
            CHECK(v >= 0.0f && v <= 1.0f);
            break;
          }
          default: (void)vanesound::AudioFacade::hasEngine(); break;
        }
        if (!_manager && VSAudioManager::sharedManager()) start();
        break;
      }
      case 1: {  // the platform facade; one kept from before its end answers nothing
        if (call.c & 0x80) {
          if (vane::AudioFacade::hasSharedEngine()) _keptFacade = vane::AudioFacade::sharedEngine();
          vane::AudioFacade::end();
          if (_manager) endManager();
          CHECK(!vane::AudioFacade::hasSharedEngine());
          if (_keptFacade) CHECK(_keptFacade->audioManager() == nullptr && _keptFacade->soundEngine() == nullptr);
          break;
        }
        vane::AudioFacade* facade = _keptFacade && (call.a & 0x40) ? _keptFacade : vane::AudioFacade::sharedEngine();
        const bool kept = facade == _keptFacade && !vane::AudioFacade::hasSharedEngine();
        _facadeUsed = true;
        const std::string& path = call.a & 1 ? g_missing : g_tone;
        switch (call.c % 20) {
          case 0: facade->preloadBackgroundMusic(g_music); break;
          case 1: facade->stopBackgroundMusic(); break;
          case 2: facade->pauseBackgroundMusic(); break;
          case 3: facade->resumeBackgroundMusic(); break;
          case 4: facade->rewindBackgroundMusic(); break;
          case 5: (void)facade->isBackgroundMusicPlaying(); (void)facade->willPlayBackgroundMusic(); break;
          case 6: facade->setBackgroundMusicVolume(kNumbers[call.a % kNumberCount]); break;
          case 7: facade->setEffectsVolume(kNumbers[call.a % kNumberCount]); break;
          case 8: (void)facade->backgroundMusicVolume(); (void)facade->effectsVolume(); break;
          case 9: _lastEffect = facade->playEffect(path, call.a & 2); break;
          case 10: facade->stopEffect(_lastEffect); break;
          case 11: facade->pauseEffect(_lastEffect); break;
          case 12: facade->resumeEffect(_lastEffect); break;
          case 13: facade->pauseAllEffects(); facade->resumeAllEffects(); break;
          case 14: facade->stopAllEffects(); break;
          case 15: facade->preloadEffect(path); break;
          case 16: facade->unloadEffect(path); break;
          case 17: (void)facade->soundSourceForFile(path); break;  // autoreleased
          case 18: facade->setMute(call.a & 2); CHECK(facade->mute() == static_cast<bool>(call.a & 2)); break;
          default: facade->setEnabled(call.a & 2); CHECK(facade->enabled() == static_cast<bool>(call.a & 2)); break;
        }
        if (kept) CHECK(facade->audioManager() == nullptr && facade->bufferManager() == nullptr);
        if (!_manager && VSAudioManager::sharedManager()) start();
        break;
      }
      case 2: {  // a modifier of a reserved source, kept; it may outlive the engine
        if (_reserved.empty()) break;
        VSSoundSource* source = _reserved[call.a % _reserved.size()].handle;
        VSPropertyModifier* modifier = nullptr;
        const float end = static_cast<float>(call.c) / 128.0f - 0.5f;
        switch (call.c % 3) {
          case 0: modifier = new VSSoundSourceFader(source, call.a % 3, 1.0f, end); break;
          case 1: modifier = new VSSoundSourcePanner(source, call.a % 3, -1.0f, end); break;
          default: modifier = new VSSoundSourcePitchBender(source, call.a % 3, 1.0f, end + 1.0f); break;
        }
        modifier->setStopTargetWhenComplete(call.c & 8);
        _sourceModifiers.push_back(modifier);
        break;
      }
      case 3:
        if (!_sourceModifiers.empty()) {
          VSPropertyModifier* modifier = _sourceModifiers[call.a % _sourceModifiers.size()];
          if (call.c & 1) modifier->setStartValue(static_cast<float>(call.c) / 255.0f);
          if (call.c & 2) modifier->setEndValue(kNumbers[call.c % kNumberCount]);
          if (call.c & 4) modifier->setInterpolationType(call.a % 3);
          CHECK(modifier->interpolationType() >= 0);
          (void)modifier->startValue();
          (void)modifier->endValue();
          (void)modifier->stopTargetWhenComplete();
          modifier->modify(static_cast<float>(call.c) / 200.0f);
          if (call.a & 0x80) {
            _sourceModifiers.erase(std::find(_sourceModifiers.begin(), _sourceModifiers.end(), modifier));
            modifier->release();
          }
        }
        break;
      case 4: {  // the session's notices
        host::AudioSession* session = host::AudioSession::shared();
        switch (call.c % 6) {
          case 0: session->setInBackground(call.a & 1); CHECK(session->isInBackground() == (call.a & 1)); break;
          case 1: {
            const char* categories[] = {host::AudioSession::kCategoryAmbient, host::AudioSession::kCategorySoloAmbient,
                                        host::AudioSession::kCategoryPlayback, "no-such-category"};
            const bool known = call.a % 4 != 3;
            const bool taken = _manager->audioSessionSetCategory(categories[call.a % 4]);
            if (!known) CHECK(!taken);
            if (taken) CHECK(session->category() == categories[call.a % 4]);
            (void)_manager->audioSessionCategory();
            break;
          }
          case 2: _manager->audioSessionSetActive(call.a & 1); (void)session->isActive(); break;
          case 3: (void)session->currentRoute(); (void)_manager->isOtherAudioPlaying(); (void)_manager->isDeviceMuted(); break;
          case 4: _manager->setMode(call.a % 5); (void)_manager->mode(); break;
          default:
            if (call.a & 0x80) {  // a manager started on its own thread
              endManager();
              VSAudioManager::initAsynchronously(call.a % 5);
              (void)VSAudioManager::sharedManagerState();
              start();
            } else {
              VSAudioManager::configure(call.a % 5);
            }
            break;
        }
        break;
      }
      case 5:  // effects by their source name
        switch (call.c % 6) {
          case 0: _lastEffect = e->playSound(id, call.a % 3, 1.0f, 0.0f, 1.0f, call.a & 4); break;
          case 1: e->pauseSound(_lastEffect); break;
          case 2: e->resumeSound(_lastEffect); break;
          case 3: (void)e->pausePlayingSounds(); break;
          case 4: e->setMute(call.a & 1); CHECK(e->mute() == static_cast<bool>(call.a & 1)); break;
          default: e->setAsynchLoadProgress(static_cast<float>(call.a) / 255.0f); break;
        }
        break;
      case 6:
        switch (call.c % 4) {
          case 0: _manager->preloadBackgroundMusic(call.a & 1 ? g_missing : g_music); break;
          case 1: _manager->pauseBackgroundMusic(); break;
          case 2: postAudioNotificationFromThread(kVSN_AsynchLoadComplete); break;
          default: {
            VSBufferManager buffers(e);
            const int buffer = buffers.bufferForFile(call.a & 1 ? g_missing : g_tone, true);
            if (buffer >= 0) _bufferState[buffer % kIds] = kUnknown;
            buffers.releaseBufferForFile(g_tone);
            break;
          }
        }
        break;
      default:
        readEverything();
        break;
    }
  }

  // Every reading of the manager, its engine, channels and groups agrees
  // with itself: buffer facts only for loaded buffers, volumes in range.
  void readEverything() {
    VSSoundEngine* e = engine();
    (void)_manager->mute();
    (void)_manager->enabled();
    (void)_manager->isBackgroundMusicPlaying();
    (void)e->enabled();
    (void)e->lastErrorCode();
    (void)e->getGainWorks();
    CHECK(e->asynchLoadProgress() >= 0.0f && e->asynchLoadProgress() <= 1.0f);
    CHECK(e->sourceGroupTotal() >= 1 || e == _emptyGroupsEngine);
    if (e->sourceGroupTotal() == 0) {
      const unsigned answer = e->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
      CHECK(answer == kSoundFailedSource || answer == kSoundFailedEngine);
      CHECK(!e->soundSourceForSound(0, 0));
    }
    for (int g = 0; g < e->sourceGroupTotal(); ++g) (void)e->sourceGroupEnabled(g);
    for (int i = 0; i < kIds; ++i) {
      if (_bufferState[i] != kLoaded) continue;
      CHECK(e->bufferDurationInSeconds(i) > 0.0f);
      CHECK(e->bufferSizeInBytes(i) > 0 && e->bufferFrequencyInHertz(i) > 0);
      (void)e->bufferFormat(i);
    }
    for (int c = 0; c < VSAudioManager::kChannels; ++c) {
      VSLongAudioSource* channel = _manager->audioSourceForChannel(c);
      (void)channel->state();
      (void)channel->audioSourceFilePath();
      CHECK(channel->volume() >= 0.0f);
      (void)channel->numberOfLoops();
      (void)channel->mute();
      (void)channel->backgroundMusic();
      (void)channel->systemPauseLocation();
    }
    for (const Reserved& r : _reserved) {
      VSSoundSource* s = r.handle;
      (void)s->pitch();
      (void)s->pan();
      (void)s->looping();
      (void)s->isPlaying();
      (void)s->durationInSeconds();
      (void)s->soundId();
      (void)s->mute();
      (void)s->enabled();
      (void)s->lastError();
      if (!s->attached()) CHECK(!s->play() && !s->isPlaying());
      s->pause();
      s->rewind();
    }
    for (VSAudioInterruptTargetGroup* group : _edgeGroups) {
      if (group) (void)group->mute(), (void)group->enabled();
    }
  }

  void check() {
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    checkEdges();
    host::AudioSession* session = host::AudioSession::shared();
    if (_manager) {
      CHECK(VSAudioManager::sharedManager() == _manager);
      CHECK(session->delegate() != nullptr);
      CHECK(_manager->backgroundMusic() == _manager->audioSourceForChannel(0));
      CHECK(_manager->backgroundMusic()->delegate() == _manager);
      VSSoundEngine* e = engine();
      CHECK(e->functioning());
      if (!session->isInterrupted() && !_manager->interrupted()) {
        CHECK(alcGetCurrentContext() == e->openALContext());
      }
      CHECK(e->bufferTotal() >= VSSoundEngine::kInitialBuffers && e->bufferTotal() <= VSSoundEngine::kMaxBuffers);
      for (int i = 0; i < kIds; ++i) {
        if (_bufferState[i] == kLoaded) CHECK(e->validateBufferId(i));
        if (_bufferState[i] == kEmpty) CHECK(!e->validateBufferId(i));
      }
    } else {
      CHECK(session->delegate() == nullptr);
    }
    for (const Reserved& r : _reserved) {
      const bool engineKept = std::any_of(_keptEngines.begin(), _keptEngines.end(),
                                          [&r](const KeptEngine& k) { return k.engine == r.engine; });
      if (r.generation == _generation && _manager) CHECK(r.handle->attached());
      if (r.generation != _generation && !engineKept) CHECK(!r.handle->attached());
    }
    for (const KeptChannel& k : _keptChannels) {
      if (k.generation != _generation || !_manager) {
        CHECK(k.channel->delegate() == nullptr || k.channel->delegate() == &_delegate);
      }
    }
    checkDeviceBooks();
  }

  // ---- Device ends, retries from the bad-context notice, locking players,
  // numbers from outside ----

  void deviceStep(const Call& call, const std::vector<Call>& calls, size_t& at) {
    VSSoundEngine* e = engine();
    const int id = call.a % kIds;
    switch (call.op % 8) {
      case 0:  // the facade ends: its device closes under what is kept
        _playlist.closeDevice([] { vanesound::AudioFacade::end(); }, _deviceEpoch + 1);
        _manager = nullptr;
        ++_generation;
        ++_deviceEpoch;
        break;
      case 1: {  // the facade used, also after its manager ended behind it
        vanesound::AudioFacade* facade = vanesound::AudioFacade::getInstance();
        _facadeUsed = true;
        // Its effects take buffer ids of their own among the books'.
        for (int& state : _bufferState) state = kUnknown;
        const float pitch = kNumbers[call.b % kNumberCount];
        const float gain = kNumbers[(call.b >> 4) % kNumberCount];
        const float pan = kNumbers[call.c % kNumberCount];
        switch (call.a % 4) {
          case 0: facade->playEffect(g_tone.c_str(), call.c & 0x80, pitch, pan, gain); break;
          case 1: facade->unloadEffect(g_tone.c_str()); break;
          case 2:
            facade->setEffectsVolume(gain);
            CHECK(facade->getEffectsVolume() >= 0.0f && facade->getEffectsVolume() <= 1.0f);
            break;
          default: facade->playBackgroundMusic(g_music.c_str(), call.c & 1); break;
        }
        // The facade makes a manager when there is none: it is the books'.
        if (!_manager) start();
        break;
      }
      case 2: {  // a play with numbers from outside: a refused one leaves no trace
        const float pitch = kNumbers[call.b % kNumberCount];
        const float gain = kNumbers[(call.b >> 4) % kNumberCount];
        const float pan = kNumbers[call.c % kNumberCount];
        const bool refused = !std::isfinite(pitch) || pitch < 0 || !std::isfinite(gain) || gain < 0 ||
                             !std::isfinite(pan);
        const bool loaded = e->validateBufferId(id);
        const unsigned generation = _generation;
        const unsigned answer = e->playSound(id, call.a % 3, pitch, pan, gain, call.c & 0x80);
        if (refused) CHECK(answer == kSoundFailedSource);
        // A refused play calls nothing out: the same engine, and its buffer unloads.
        if (refused && loaded && generation == _generation && !_loaderUsed) {
          CHECK(e->unloadBuffer(id));
          _bufferState[id] = kEmpty;
        }
        break;
      }
      case 3: {  // the mixer rate for engines made afterwards
        const float rate = kRates[call.a % kRateCount];
        CHECK(VSSoundEngine::setMixerSampleRate(rate) == takenRate(rate));
        CHECK(takenRate(VSSoundEngine::mixerSampleRate()));
        break;
      }
      case 4: {  // a bad-context listener that plays again
        EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
        dispatcher->setEnabled(true);
        if (_retryListener) dispatcher->removeEventListener(_retryListener);
        const int retryId = call.b % kIds;
        const int group = call.c % 3;
        _retryListener = dispatcher->addCustomEventListener(kVSN_BadAlContext, [this, retryId, group](EventCustom*) {
          // A retry is not reported again by the engine that is reporting:
          // nesting needs a new engine each time, made by a body.
          CHECK(_retryDepth < 16);
          if (!_manager) return;
          ++_retryDepth;
          engine()->playSound(retryId, group, 1.0f, 0.0f, 1.0f, false);
          --_retryDepth;
        });
        break;
      }
      case 5:  // players with locking delegates
        if (call.a & 1) {
          _playlist.open(1 + call.b % 4, _deviceEpoch);
        } else {
          _playlist.stop();
        }
        break;
      case 6: {  // what is kept acts on nothing of the next engine
        const float before = e->masterGain();
        if (!_keptChannels.empty()) {
          const KeptChannel& k = _keptChannels[call.a % _keptChannels.size()];
          switch (call.b % 4) {
            case 0: k.channel->setVolume(static_cast<float>(call.c) / 255.0f); break;
            case 1: k.channel->stop(); break;
            case 2: k.channel->play(); break;
            default: k.channel->pause(); break;
          }
        }
        for (const Reserved& r : _reserved) {
          if (r.generation == _generation) continue;
          r.handle->setGain(static_cast<float>(call.c) / 255.0f);
          if (call.b & 4) r.handle->play();
          if (call.b & 8) r.handle->stop();
        }
        if (_manager) CHECK(e->masterGain() == before);
        break;
      }
      default:  // an interruption around a play, for the bad-context listeners
        host::AudioSession::shared()->beginInterruption();
        e->playSound(id, call.b % 3, 1.0f, 0.0f, 1.0f, false);
        if (call.c & 1) host::AudioSession::shared()->endInterruption();
        break;
    }
    (void)calls;
    (void)at;
  }

  void checkDeviceBooks() {
    for (const KeptEngine& k : _keptEngines) {
      if (k.deviceEpoch == _deviceEpoch) continue;
      CHECK(!k.engine->functioning());
      CHECK(k.engine->openALContext() == nullptr);
    }
    for (const KeptChannel& k : _keptChannels) {
      if (k.deviceEpoch != _deviceEpoch) CHECK(!k.channel->isPlaying());
    }
    _playlist.checkClosedBefore(_deviceEpoch);
    CHECK(takenRate(VSSoundEngine::mixerSampleRate()));
  }

  void finishDeviceCalls() {
    _playlist.stop();
    if (_retryListener) {
      Director::getInstance()->getEventDispatcher()->removeEventListener(_retryListener);
      _retryListener = nullptr;
    }
    if (_facadeUsed) {
      // The facade's buffers would be the next input's: it ends, and the
      // manager with it.
      vane::AudioFacade::end();
      if (_manager) endManager();
      _facadeUsed = false;
    }
  }

  // ---- Resign behaviours, switched-off channels, group members that go ----

  // The manager's resign state as this input set it; a new manager starts afresh.
  void edgesFollowManager() {
    if (_edgesGeneration == _generation) return;
    _edgesGeneration = _generation;
    _resignBehavior = VSAudioManager::kResignNothing;
    _observingAppEvents = false;
    _resigned = false;
  }

  void postOrCall(const char* name, void (VSAudioManager::*step)()) {
    if (_observingAppEvents) {
      host::NotificationCenter::defaultCenter()->post(name);
    } else {
      (_manager->*step)();
    }
  }

  void stepEdges(const Call& call, const std::vector<Call>& calls, size_t& at) {
    edgesFollowManager();
    VSLongAudioSource* channels[VSAudioManager::kChannels];
    for (int i = 0; i < VSAudioManager::kChannels; ++i) channels[i] = _manager->audioSourceForChannel(i);
    switch (call.a % 9) {
      case 0:
        _resignBehavior = call.b % 3;
        _manager->setResignBehavior(_resignBehavior, call.c & 1);
        _observingAppEvents = _observingAppEvents || (call.c & 1);
        break;
      case 1: {  // will resign active
        const int behavior = _resignBehavior;
        _resigned = true;
        postOrCall(host::RunLoop::kWillResignActiveNotification, &VSAudioManager::applicationWillResignActive);
        if (behavior != VSAudioManager::kResignNothing) {
          for (VSLongAudioSource* channel : channels) CHECK(!channel->isPlaying());
        }
        break;
      }
      case 2: {  // did become active
        bool wasPaused[VSAudioManager::kChannels];
        for (int i = 0; i < VSAudioManager::kChannels; ++i) wasPaused[i] = channels[i]->systemPaused();
        const bool resumes = _resigned && _resignBehavior == VSAudioManager::kResignPauseAndResume;
        _resigned = false;
        postOrCall(host::RunLoop::kDidBecomeActiveNotification, &VSAudioManager::applicationDidBecomeActive);
        // The mode is applied again first: it says whether music plays.
        if (resumes && _manager->willPlayBackgroundMusic()) {
          for (int i = 0; i < VSAudioManager::kChannels; ++i) {
            CHECK(!channels[i]->systemPaused());
            if (wasPaused[i] && channels[i]->enabled()) CHECK(!channels[i]->paused() && !channels[i]->stopped());
          }
        }
        break;
      }
      case 3:
        postOrCall(host::RunLoop::kWillTerminateNotification, &VSAudioManager::applicationWillTerminate);
        break;
      case 4: {  // switched off, then asked to play
        _manager->setEnabled(false);
        switch (call.b % 5) {
          case 0: _manager->resumeBackgroundMusic(); break;
          case 1: _manager->rewindBackgroundMusic(); break;
          case 2: channels[1]->resume(); break;
          case 3: channels[1]->rewind(); break;
          default: channels[call.c & 1]->play(); break;
        }
        for (VSLongAudioSource* channel : channels) CHECK(channel->enabled() || !channel->isPlaying());
        break;
      }
      case 5: {  // a member joins one of the two groups
        VSAudioInterruptTargetGroup*& group = _edgeGroups[call.c & 1];
        if (!group) group = new VSAudioInterruptTargetGroup();
        switch (call.b % 5) {
          case 0: group->addAudioInterruptTarget(channels[0]); break;
          case 1: group->addAudioInterruptTarget(channels[1]); break;
          case 2:
            if (!_reserved.empty()) group->addAudioInterruptTarget(_reserved[call.c % _reserved.size()].handle);
            break;
          case 3: {
            auto* member = new BodyMember(this);
            member->body = takeBody(calls, at, 1 + call.c % kBodyCalls);
            _heapMembers.push_back(member);
            group->addAudioInterruptTarget(member);  // its body may delete it, or the group
            break;
          }
          default:
            if (VSAudioInterruptTargetGroup* other = _edgeGroups[(call.c & 1) ^ 1]) {
              group->addAudioInterruptTarget(other);
            }
            break;
        }
        break;
      }
      case 6:  // something in a group goes
        switch (call.b % 3) {
          case 0:
            if (!_heapMembers.empty()) {
              const size_t i = call.c % _heapMembers.size();
              BodyMember* member = _heapMembers[i];
              _heapMembers.erase(_heapMembers.begin() + static_cast<long>(i));
              delete member;  // maybe from its own call, or in a group's walk
            }
            break;
          case 1: {
            VSAudioInterruptTargetGroup*& group = _edgeGroups[call.c & 1];
            VSAudioInterruptTargetGroup* gone = group;
            group = nullptr;
            delete gone;  // maybe in its own walk
            break;
          }
          default:
            if (VSAudioInterruptTargetGroup* group = _edgeGroups[call.c & 1]) {
              group->removeAudioInterruptTarget(channels[(call.c >> 1) & 1]);
            }
            break;
        }
        break;
      case 8: {  // a channel's volume from a caller's number
        const float volumes[] = {std::nanf(""), INFINITY, -INFINITY, -1.0f, 1e30f, static_cast<float>(call.c) / 100.0f};
        VSLongAudioSource* channel = channels[call.c & 1];
        channel->setVolume(volumes[call.b % 6]);
        CHECK(std::isfinite(channel->volume()) && channel->volume() >= 0);
        break;
      }
      default:
        if (VSAudioInterruptTargetGroup* group = _edgeGroups[call.c & 1]) {
          if (call.b & 1) {
            group->setMute(call.b & 2);
          } else {
            group->setEnabled(call.b & 2);
          }
        }
        break;
    }
  }

  void checkEdges() {
    if (_manager) {
      for (int i = 0; i < VSAudioManager::kChannels; ++i) {
        VSLongAudioSource* channel = _manager->audioSourceForChannel(i);
        CHECK(channel->enabled() || !channel->isPlaying());
      }
    }
    // Each group lists exactly the live objects in it: a member that went
    // left every group.
    std::vector<VSAudioInterruptProtocol*> live(std::begin(_members), std::end(_members));
    for (BodyMember* member : _heapMembers) live.push_back(member);
    if (_manager) {
      for (int i = 0; i < VSAudioManager::kChannels; ++i) live.push_back(_manager->audioSourceForChannel(i));
    }
    for (const KeptChannel& k : _keptChannels) live.push_back(k.channel);
    for (const Reserved& r : _reserved) live.push_back(r.handle);
    for (VSAudioInterruptTargetGroup* group : _edgeGroups) {
      if (group) live.push_back(group);
    }
    std::sort(live.begin(), live.end());
    live.erase(std::unique(live.begin(), live.end()), live.end());
    for (VSAudioInterruptTargetGroup* group : _edgeGroups) {
      if (!group) continue;
      const size_t listed = static_cast<size_t>(std::count_if(
          live.begin(), live.end(), [group](VSAudioInterruptProtocol* p) { return group->hasAudioInterruptTarget(p); }));
      CHECK(listed == group->audioInterruptTargetCount());
    }
  }

  void finishEdges() {
    for (VSAudioInterruptTargetGroup*& group : _edgeGroups) {
      delete group;
      group = nullptr;
    }
    for (BodyMember* member : _heapMembers) delete member;
    _heapMembers.clear();
    if (!_manager) return;
    edgesFollowManager();
    if (_resigned) _manager->applicationDidBecomeActive();
    _resigned = false;
    _manager->setResignBehavior(VSAudioManager::kResignNothing, false);
    _resignBehavior = VSAudioManager::kResignNothing;
  }

  unsigned _edgesGeneration = 0;
  int _resignBehavior = VSAudioManager::kResignNothing;
  bool _observingAppEvents = false;
  bool _resigned = false;
  VSAudioInterruptTargetGroup* _edgeGroups[2] = {nullptr, nullptr};
  std::vector<BodyMember*> _heapMembers;

  friend class BodyDelegate;
  friend class BodyMember;

  VSAudioManager* _manager = nullptr;
  unsigned _generation = 0;
  int _depth = 0;
  bool _loaderUsed = false;
  int _bufferState[kIds] = {};
  std::vector<Reserved> _reserved;
  // The engine last given an empty list of groups; compared only.
  VSSoundEngine* _emptyGroupsEngine = nullptr;
  std::vector<KeptEngine> _keptEngines;
  std::vector<KeptChannel> _keptChannels;
  BodyDelegate _delegate;
  BodyMember* _members[3];
  VSAudioInterruptTargetGroup* _group = nullptr;
  EventListenerCustom* _badContextListener = nullptr;
  // The device-end block's.
  unsigned _deviceEpoch = 0;
  bool _facadeUsed = false;
  int _retryDepth = 0;
  EventListenerCustom* _retryListener = nullptr;
  LockingPlaylist _playlist;
  // The wide block's.
  unsigned _lastEffect = 0;
  std::vector<VSPropertyModifier*> _sourceModifiers;  // each retains its source
  vane::AudioFacade* _keptFacade = nullptr;          // never freed: kept past its end
};

void BodyDelegate::vsAudioSourceDidFinishPlaying(VSLongAudioSource*) { _books->runBody(body); }
void BodyDelegate::vsAudioSourceFileDidChange(VSLongAudioSource*) { _books->runBody(body); }
void BodyMember::setMute(bool mute) {
  _mute = mute;
  _books->runBody(body);
}
void BodyMember::setEnabled(bool enabled) {
  _enabled = enabled;
  _books->runBody(body);
}

Books* g_books = nullptr;

bool writeTone(const std::string& path, int frames) {
  std::vector<int16_t> samples(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) samples[static_cast<size_t>(i)] = static_cast<int16_t>((i % 100) * 300 - 15000);
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
  sf_close(file);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("DOTVANE_VIDEO", "headless", 0);
  // No desktop sound server: connecting to one would only slow each manager's start.
  setenv("PULSE_SERVER", "unix:/nonexistent/vane-fuzz-no-sound-server", 0);
  char dir[] = "/tmp/vane-fuzz-audio-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_tone = std::string(dir) + "/tone.wav";
  g_music = std::string(dir) + "/music.wav";
  g_missing = std::string(dir) + "/missing.wav";
  if (!writeTone(g_tone, 2000) || !writeTone(g_music, 900)) std::abort();
  g_books = new Books();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<Call> calls;
  for (size_t i = 0; i + 4 <= size && calls.size() < 256; i += 4) calls.push_back({data[i], data[i + 1], data[i + 2], data[i + 3]});
  size_t at = 0;
  g_books->begin();
  g_books->run(calls, at, true);
  g_books->finish();
  return 0;
}
