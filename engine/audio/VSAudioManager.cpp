#include "engine/audio/VSAudioManager.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/audio/AudioNotifications.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/foundation/Assert.h"
#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThreadQueue.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/ALErrors.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/RunLoop.h"

namespace vane {
namespace {

std::recursive_mutex g_classLock;
VSAudioManager* g_instance = nullptr;
int g_state = VSAudioManager::kStateNotCreated;
int g_configuredMode = VSAudioManager::kModeFxPlusMusicIfNoOtherAudio;
bool g_configured = false;
// The start thread, joined by end() or by the exit, whichever comes first,
// on any thread: the join lock keeps a second from joining it again. Never
// destroyed: an exit from the start thread itself leaves it joinable.
std::mutex g_asyncInitJoin;
std::thread& asyncInit() {
  static auto* thread = new std::thread();
  return *thread;
}
// Read without the join lock, which a join of the start thread holds.
std::atomic<std::thread::id> g_asyncInitId{};
// Counts the managers made: work queued for one manager finds out whether
// that one is still the shared instance.
unsigned g_generation = 0;
// While the manager's start is announced on the main thread: a listener
// ending it then would leave sharedManager answering a freed manager.
bool g_announcing = false;

constexpr float kActivationRetryInterval = 0.5f;
constexpr int kActivationRetries = 10;
const char* const kRetryKey = "VSAudioManager.activate";

void joinAsyncInit() {
  // An exit from the thread itself cannot wait for itself, nor for another
  // thread joining it.
  if (g_asyncInitId.load() == std::this_thread::get_id()) return;
  // Held through the join: a second caller (end() on the main thread while
  // another thread exits) waits for the start to be over, then finds it
  // joined.
  std::lock_guard<std::mutex> lock(g_asyncInitJoin);
  if (!asyncInit().joinable()) return;
  asyncInit().join();
  g_asyncInitId = std::thread::id();
}

}  // namespace

VSAudioManager* VSAudioManager::create(bool onOwnThread) {
  // The sound server is heard on the main thread, and before the mode is
  // applied (mode 2 asks whether other audio plays). Made on a thread of its
  // own, the manager starts without that answer.
  if (onOwnThread) {
    MainThreadQueue::perform([] { host::AudioSession::shared()->watchSoundServer(); });
  } else {
    host::AudioSession::shared()->watchSoundServer();
  }
  VSAudioManager* made = nullptr;
  unsigned generation = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    if (g_instance) return g_instance;
    made = allocate(g_configured ? g_configuredMode : kModeFxPlusMusicIfNoOtherAudio);
    generation = g_generation;
    g_state = kStateCreated;
  }
  if (onOwnThread) {
    // The session calls its delegate on the main thread: the manager, whole
    // by now, becomes it there, unless it was ended meanwhile.
    MainThreadQueue::perform([generation] {
      VSAudioManager* manager = nullptr;
      {
        std::lock_guard<std::recursive_mutex> lock(g_classLock);
        if (g_generation != generation || !g_instance) return;
        manager = g_instance;
      }
      manager->becomeSessionDelegate();
    });
    postAudioNotificationFromThread(kVSN_AudioManagerInitialised);
  } else {
    made->becomeSessionDelegate();
    g_announcing = true;
    postAudioNotification(kVSN_AudioManagerInitialised);
    g_announcing = false;
  }
  return made;
}

void VSAudioManager::becomeSessionDelegate() {
  host::AudioSession* session = host::AudioSession::shared();
  session->setDelegate(this);
  // A call already going on when the sound starts began before the manager
  // was the session's delegate: it hears of it now, so the call's end
  // resumes it as any other.
  if (session->isInterrupted()) beginInterruption();
}

VSAudioManager* VSAudioManager::sharedManager() {
  {
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    if (g_instance) return g_instance;
  }
  return create(false);
}

VSAudioManager* VSAudioManager::allocate(int mode) {
  std::lock_guard<std::recursive_mutex> lock(g_classLock);
  VANE_ASSERT(g_instance == nullptr, "Attempted to allocate a second instance of a singleton.");
  g_instance = new VSAudioManager(mode);
  ++g_generation;
  return g_instance;
}

unsigned VSAudioManager::sharedGeneration() {
  std::lock_guard<std::recursive_mutex> lock(g_classLock);
  return g_instance ? g_generation : 0;
}

void VSAudioManager::configure(int mode) {
  std::lock_guard<std::recursive_mutex> lock(g_classLock);
  g_configuredMode = mode;
  g_configured = true;
}

void VSAudioManager::initAsynchronously(int mode) {
  // The join lock before the class lock, which a start thread being joined
  // may still wait for.
  std::lock_guard<std::mutex> joinLock(g_asyncInitJoin);
  std::lock_guard<std::recursive_mutex> lock(g_classLock);
  if (g_state != kStateNotCreated) return;
  g_state = kStateCreating;
  configure(mode);
  // A program may exit without end(): the thread is joined at exit, before
  // anything made before it goes (a std::thread still joinable when it is
  // destroyed ends the process).
  static const bool joinedAtExit = std::atexit(joinAsyncInit) == 0;
  if (!joinedAtExit) vane::log("the audio manager's start thread cannot be joined at exit");
  asyncInit() = std::thread([] { create(true); });
  g_asyncInitId = asyncInit().get_id();
}

int VSAudioManager::sharedManagerState() {
  std::lock_guard<std::recursive_mutex> lock(g_classLock);
  return g_state;
}

void VSAudioManager::end() {
  if (g_announcing) {
    vane::log("the audio manager cannot end while its start is announced; it stays");
    return;
  }
  joinAsyncInit();
  // Out of the books first: the end lets go of what the manager holds (its
  // listener's captures too), and a call back into the audio from there
  // finds no manager, or a new one, never the one going. No lock is held
  // meanwhile: what goes may wait for a thread that asks for the manager.
  VSAudioManager* ending = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    ending = g_instance;
    g_instance = nullptr;
    g_state = kStateNotCreated;
    g_configured = false;
  }
  delete ending;
}

VSAudioManager::VSAudioManager(int mode) {
  // The session's delegate only once whole (becomeSessionDelegate): an
  // interruption before then would reach a manager without its engine.
  _mode = mode;
  setMode(mode);
  _soundEngine = new VSSoundEngine();
  _soundEngine->setBadContextHandler([this] { badAlContextHandler(); });
  for (int i = 0; i < kChannels; ++i) {
    _audioSourceChannels[i] = new VSLongAudioSource();
    _audioSourceChannels[i]->setBackgroundMusic(i == 0);
  }
  _backgroundMusic = _audioSourceChannels[0];
  _backgroundMusic->setDelegate(this);
}

VSAudioManager::~VSAudioManager() {
  for (int token : _appEventTokens) host::NotificationCenter::defaultCenter()->removeObserver(token);
  _appEventTokens.clear();
  stopBackgroundMusic();
  // Asked, not made: the manager may end after the director. A retry
  // scheduled on a director that has ended went with its scheduler.
  if (Director* director = Director::peekInstance()) director->getScheduler()->unscheduleCallback(kRetryKey, this);
  _soundEngine->setBadContextHandler(nullptr);
  _soundEngine->release();
  _soundEngine = nullptr;
  audioSessionSetActive(false);
  if (host::AudioSession::shared()->delegate() == this) host::AudioSession::shared()->setDelegate(nullptr);
  for (VSLongAudioSource*& channel : _audioSourceChannels) {
    // A fader or a caller may keep the channel: it must not reach this
    // manager when its music ends later.
    if (channel->delegate() == this) channel->setDelegate(nullptr);
    channel->release();
    channel = nullptr;
  }
  _backgroundMusic = nullptr;
}

void VSAudioManager::setMode(int mode) {
  _mode = mode;
  const char* category = host::AudioSession::kCategorySoloAmbient;
  switch (mode) {
    case kModeFxOnly:
      category = host::AudioSession::kCategoryAmbient;
      _willPlayBackgroundMusic = false;
      break;
    case kModeFxPlusMusic:
      _willPlayBackgroundMusic = true;
      break;
    case kModeMediaPlayback:
      category = host::AudioSession::kCategoryPlayback;
      _willPlayBackgroundMusic = true;
      break;
    case kModeAndRecord:
      category = host::AudioSession::kCategoryPlayAndRecord;
      _willPlayBackgroundMusic = true;
      break;
    default:
      if (isOtherAudioPlaying()) {
        category = host::AudioSession::kCategoryAmbient;
        _willPlayBackgroundMusic = false;
      } else {
        _willPlayBackgroundMusic = true;
      }
      break;
  }
  _audioSessionCategory = category;
  audioSessionSetCategory(category);
}

bool VSAudioManager::isOtherAudioPlaying() { return host::AudioSession::shared()->isOtherAudioPlaying(); }

bool VSAudioManager::isDeviceMuted() { return host::AudioSession::shared()->currentRoute().empty(); }

bool VSAudioManager::audioSessionSetCategory(const std::string& category) {
  return host::AudioSession::shared()->setCategory(category);
}

bool VSAudioManager::audioSessionSetActive(bool active) {
  if (!host::AudioSession::shared()->setActive(active)) return false;
  _audioSessionActive = active;
  return true;
}

VSLongAudioSource* VSAudioManager::audioSourceForChannel(int channel) {
  if (channel < 0 || channel >= kChannels) return nullptr;
  return _audioSourceChannels[channel];
}

VSLongAudioSource* VSAudioManager::audioSourceLoad(const std::string& path, int channel) {
  VSLongAudioSource* source = audioSourceForChannel(channel);
  if (!source) return nullptr;
  const LivenessToken::Watch alive = _liveness.watch();
  source->load(path);
  // The channel's delegate may have ended the audio: the channel went too.
  return alive.alive() ? source : nullptr;
}

void VSAudioManager::preloadBackgroundMusic(const std::string& path) { _backgroundMusic->load(path); }

void VSAudioManager::playBackgroundMusic(const std::string& path, bool loop) {
  const LivenessToken::Watch alive = _liveness.watch();
  // The music's delegate may end the audio when told of the new file.
  if (!_backgroundMusic->load(path) || !alive.alive()) return;
  _backgroundMusic->setNumberOfLoops(loop ? -1 : 0);
  if (_willPlayBackgroundMusic && !_mute) _backgroundMusic->play();
}

void VSAudioManager::stopBackgroundMusic() { _backgroundMusic->stop(); }
void VSAudioManager::pauseBackgroundMusic() { _backgroundMusic->pause(); }
void VSAudioManager::rewindBackgroundMusic() {
  // Where music may not play (another application's music plays), back to
  // the start only, as resume and an interruption's end stay silent there.
  if (!_willPlayBackgroundMusic) {
    _backgroundMusic->rewindWithoutPlaying();
    return;
  }
  _backgroundMusic->rewind();
}

void VSAudioManager::resumeBackgroundMusic() {
  if (!_willPlayBackgroundMusic || _mute) return;
  if (_backgroundMusic->paused()) _backgroundMusic->resume();
}

bool VSAudioManager::isBackgroundMusicPlaying() { return _backgroundMusic->isPlaying(); }

void VSAudioManager::setMute(bool mute) {
  if (mute == _mute) return;
  _mute = mute;
  _soundEngine->setMute(mute);
  for (VSLongAudioSource* channel : _audioSourceChannels) channel->setMute(mute);
}

void VSAudioManager::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  _soundEngine->setEnabled(enabled);
  for (VSLongAudioSource* channel : _audioSourceChannels) channel->setEnabled(enabled);
}

void VSAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener) {
  _backgroundMusicCompletionListener = std::move(listener);
}

void VSAudioManager::vsAudioSourceDidFinishPlaying(VSLongAudioSource* /*source*/) {
  // The listener may set another in its place.
  callAsCopy(_backgroundMusicCompletionListener);
}

void VSAudioManager::audioSessionInterrupted() {
  if (_interrupted) return;
  _interrupted = true;
  audioSessionSetActive(false);
  if (alcGetCurrentContext()) {
    alcMakeContextCurrent(nullptr);
    host::clearALError();
  }
}

void VSAudioManager::audioSessionResumed() {
  if (!_interrupted) return;
  _interrupted = false;
  Director* director = Director::peekInstance();
  if (!audioSessionSetActive(true) && director) {
    // Try again on the frame clock rather than holding up the main thread
    // (with no director running there is no clock, and no retry).
    _activationRetriesLeft = kActivationRetries;
    director->getScheduler()->scheduleCallback(
        [this](float) { retryActivation(); }, this, kActivationRetryInterval, kActivationRetries - 1,
        kActivationRetryInterval, false, kRetryKey);
  }
  if (!alcGetCurrentContext() && _soundEngine->openALContext()) {
    alcMakeContextCurrent(_soundEngine->openALContext());
    host::clearALError();
  }
  // The window showed again during the interruption.
  if (!host::AudioSession::shared()->isInBackground()) resumeEffectsPausedOutOfSight();
}

void VSAudioManager::inBackgroundChanged(bool inBackground) {
  if (inBackground) {
    const std::vector<unsigned int> paused = _soundEngine->pausePlayingSounds();
    _effectsPausedOutOfSight.insert(_effectsPausedOutOfSight.end(), paused.begin(), paused.end());
    return;
  }
  // While an interruption holds the sound the effects have no context to
  // play on: they come back at its end.
  if (!_interrupted) resumeEffectsPausedOutOfSight();
}

void VSAudioManager::resumeEffectsPausedOutOfSight() {
  std::vector<unsigned int> paused;
  paused.swap(_effectsPausedOutOfSight);
  _soundEngine->resumePausedSounds(paused);
}

void VSAudioManager::retryActivation() {
  if (_activationRetriesLeft > 0) --_activationRetriesLeft;
  if (audioSessionSetActive(true) || _activationRetriesLeft == 0) {
    if (Director* director = Director::peekInstance()) director->getScheduler()->unscheduleCallback(kRetryKey, this);
  }
}

void VSAudioManager::badAlContextHandler() {
  if (_interrupted && !alcGetCurrentContext()) audioSessionResumed();
}

void VSAudioManager::setResignBehavior(int behavior, bool autoHandle) {
  _resignBehavior = behavior;
  if (!autoHandle || _isObservingAppEvents) return;
  _isObservingAppEvents = true;
  host::NotificationCenter* center = host::NotificationCenter::defaultCenter();
  _appEventTokens.push_back(center->addObserver(host::RunLoop::kWillResignActiveNotification,
                                                [this](const host::Notification&) { applicationWillResignActive(); }));
  _appEventTokens.push_back(center->addObserver(host::RunLoop::kDidBecomeActiveNotification,
                                                [this](const host::Notification&) { applicationDidBecomeActive(); }));
  _appEventTokens.push_back(center->addObserver(host::RunLoop::kWillTerminateNotification,
                                                [this](const host::Notification&) { applicationWillTerminate(); }));
}

void VSAudioManager::applicationWillResignActive() {
  _resigned = true;
  audioSessionSetCategory(host::AudioSession::kCategoryAmbient);
  if (_resignBehavior == kResignStop) {
    for (VSLongAudioSource* channel : _audioSourceChannels) channel->stop();
  } else if (_resignBehavior == kResignPauseAndResume) {
    // Paused, not stopped: a stopped source never resumes. What was not
    // playing is left as it was.
    for (VSLongAudioSource* channel : _audioSourceChannels) {
      if (!channel->isPlaying()) {
        channel->setSystemPaused(false);
        continue;
      }
      const double at = channel->currentTime();
      channel->pause();
      channel->setSystemPaused(true);
      channel->setSystemPauseLocation(at);
    }
  }
}

void VSAudioManager::applicationDidBecomeActive() {
  if (!_resigned) return;
  _resigned = false;
  setMode(_mode);
  if (_resignBehavior == kResignPauseAndResume && _willPlayBackgroundMusic) {
    for (VSLongAudioSource* channel : _audioSourceChannels) {
      if (!channel->systemPaused()) continue;
      channel->resume();
      channel->setSystemPaused(false);
    }
  }
}

void VSAudioManager::applicationWillTerminate() { stopBackgroundMusic(); }

}  // namespace vane
