#include "engine/platform/host/AudioSession.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <utility>

#include "engine/foundation/Log.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/FileIO.h"
#include "engine/platform/host/OpenALExitGate.h"
#include "engine/platform/host/OutputCapture.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/host/SoundServerWatch.h"

namespace vane {
namespace host {

namespace {

// Lines the audio libraries print on their way to a failed open: the sound
// system's configuration errors, OpenAL's own log, a sound server not
// running.
bool fromAudioLibraries(const std::string& line) {
  for (const char* prefix : {"ALSA lib ", "AL lib: ", "Cannot connect to server", "jack server is not running"}) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// How long the first word of the sound server may hold up the start of the
// sound: a local server answers in milliseconds; one that does not answer
// in time is heard later, through the run loop's turns.
constexpr double kFirstAnswerSeconds = 2.0;

// Without a sound device the audio libraries each print their own
// complaints (a dozen lines) before the open fails, where the session says
// it in one line. Their output is held back during the open: given back as
// it was when a device opens, without their lines when none does.
ALCdevice* openDefaultDeviceQuietly() {
  OutputCapture capture;
  ALCdevice* device = alcOpenDevice(nullptr);
  OutputCapture::Caught caught = capture.finish();
  for (auto [fd, text] : {std::pair<int, std::string*>{STDOUT_FILENO, &caught.out}, {STDERR_FILENO, &caught.err}}) {
    if (!device) {
      std::string kept;
      std::istringstream lines(*text);
      for (std::string line; std::getline(lines, line);) {
        if (!fromAudioLibraries(line)) kept += line + "\n";
      }
      *text = kept;
    }
    FileIO::writeAll(fd, *text);
  }
  return device;
}

// Enough for the music channels and a track opening while another ends.
constexpr size_t kSpareContexts = 4;

// A context made with a mixing rate set that rate on the device; a context
// made later with another rate changed it for all. A spare is only taken
// while the device still mixes at the rate it was made for.
bool deviceRunsAsAsked(ALCdevice* device, const std::vector<int>& attributes) {
  for (size_t i = 0; i + 1 < attributes.size(); i += 2) {
    if (attributes[i] != ALC_FREQUENCY) continue;
    ALCint frequency = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
    return frequency == attributes[i + 1];
  }
  return true;
}

// A context handed on is as a new one: the listener its last user set (an
// engine's master gain, 0 while the effects are off) would scale everything
// the next one plays. Reset through this thread's own context, leaving the
// process's current one alone; false when it cannot be reached.
bool resetListener(ALCcontext* context) {
  using SetThreadContext = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
  using GetThreadContext = ALCcontext*(ALC_APIENTRY*)();
  static const auto setThread =
      reinterpret_cast<SetThreadContext>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
  static const auto getThread =
      reinterpret_cast<GetThreadContext>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
  OpenALExitGate::Span span;
  if (!span.open() || !setThread || !getThread) return false;
  ALCcontext* previous = getThread();
  if (setThread(context) != ALC_TRUE) return false;
  const ALfloat orientation[] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
  alGetError();  // what the last user left unread
  alListenerf(AL_GAIN, 1.0f);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
  alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  alListenerfv(AL_ORIENTATION, orientation);
  const bool reset = alGetError() == AL_NO_ERROR;
  setThread(previous);
  return reset;
}

void destroyContextUnlessExiting(ALCcontext* context) {
  OpenALExitGate::Span span;
  // At exit the context is left to the library's own end.
  if (span.open()) alcDestroyContext(context);
}

}  // namespace

AudioSession::AudioSession() = default;
AudioSession::~AudioSession() = default;

AudioSession* AudioSession::shared() {
  static AudioSession* session = new AudioSession();  // lives as long as the process
  return session;
}

ALCdevice* AudioSession::outputDevice() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_device || _triedDefault) return _device;
  _triedDefault = true;
  _device = openDefaultDeviceQuietly();
  _ownsDevice = _device != nullptr;
  if (!_device && !_reportedSilence) {
    _reportedSilence = true;
    vane::log("no audio output device; the game runs silent");
  }
  return _device;
}

std::vector<int> AudioSession::contextAttributes() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _attributes;
}

void AudioSession::useDevice(ALCdevice* device, const std::vector<int>& contextAttributes) {
  closeOutputDevice();
  std::lock_guard<std::mutex> lock(_mutex);
  _device = device;
  _ownsDevice = false;
  _triedDefault = false;
  _attributes = contextAttributes;
  if (!_attributes.empty() && _attributes.back() != 0) _attributes.push_back(0);
}

void AudioSession::closeOutputDevice() {
  ALCdevice* device = nullptr;
  bool owned = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    device = _device;
    owned = _ownsDevice;
    _device = nullptr;
    _ownsDevice = false;
    _triedDefault = false;
    _attributes.clear();
  }
  if (!device) return;
  {
    // Not under the device lock: a player asks for the device while it
    // holds its own lock, which releasing its context takes.
    std::lock_guard<std::mutex> lock(_usersMutex);
    for (OutputDeviceUser* user : _deviceUsers) user->outputDeviceClosing(device);
  }
  std::vector<SpareContext> spares;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    spares.swap(_spareContexts);
  }
  for (const SpareContext& spare : spares) destroyContextUnlessExiting(spare.context);
  if (owned) alcCloseDevice(device);
}

ALCcontext* AudioSession::takeSpareContext(ALCdevice* device, const std::vector<int>& attributes) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!device || device != _device) return nullptr;
  for (auto it = _spareContexts.begin(); it != _spareContexts.end(); ++it) {
    if (it->attributes != attributes || !deviceRunsAsAsked(device, attributes)) continue;
    ALCcontext* context = it->context;
    _spareContexts.erase(it);
    return context;
  }
  return nullptr;
}

void AudioSession::keepSpareContext(ALCcontext* context, const std::vector<int>& attributes) {
  if (!context) return;
  if (resetListener(context)) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_device && alcGetContextsDevice(context) == _device && _spareContexts.size() < kSpareContexts) {
      _spareContexts.push_back({context, attributes});
      return;
    }
  }
  destroyContextUnlessExiting(context);
}

void AudioSession::addDeviceUser(OutputDeviceUser* user) {
  std::lock_guard<std::mutex> lock(_usersMutex);
  _deviceUsers.push_back(user);
}

void AudioSession::removeDeviceUser(OutputDeviceUser* user) {
  std::lock_guard<std::mutex> lock(_usersMutex);
  _deviceUsers.erase(std::remove(_deviceUsers.begin(), _deviceUsers.end(), user), _deviceUsers.end());
}

bool AudioSession::setCategory(const std::string& category) {
  if (category != kCategoryAmbient && category != kCategorySoloAmbient &&
      category != kCategoryPlayback && category != kCategoryPlayAndRecord) {
    return false;
  }
  std::lock_guard<std::mutex> lock(_categoryMutex);
  _category = category;
  return true;
}

std::string AudioSession::category() const {
  std::lock_guard<std::mutex> lock(_categoryMutex);
  return _category;
}

bool AudioSession::setActive(bool active) {
  // Activating needs an output to be active on.
  if (active && !outputDevice()) return false;
  _active = active;
  return true;
}

std::string AudioSession::currentRoute() {
  ALCdevice* device = outputDevice();
  if (!device) return std::string();
  const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  return name ? std::string(name) : std::string();
}

void AudioSession::watchSoundServer() {
  // A game without an output device is silent whatever else plays, and has
  // said so in its one line.
  if (_watch || !outputDevice()) return;
  _watch = std::make_unique<SoundServerWatch>();
  SoundServerWatch* watch = _watch.get();
  // The server begins and ends only its own interruption: one a caller
  // began stays until that caller ends it.
  watch->onChange = [this, watch] {
    _otherAudioPlaying = watch->otherAudioPlaying();
    if (watch->phoneStreamPresent() && !_serverInterruption) {
      interrupt(&_serverInterruption);
    } else if (!watch->phoneStreamPresent() && _serverInterruption) {
      resume(&_serverInterruption);
    }
  };
  const bool started = runWatch([watch] { return watch->start(kFirstAnswerSeconds); });
  // The delegate may have ended the watching while it started.
  if (started && _watch.get() == watch) _pollLink.addToRunLoop(RunLoop::main());
}

bool AudioSession::runWatch(const std::function<bool()>& step) {
  ++_watchDepth;
  const bool result = step();
  if (--_watchDepth == 0) _endedWatches.clear();
  return result;
}

void AudioSession::stopWatchingSoundServer() {
  if (!_watch) return;
  _pollLink.invalidate();
  // It tells no one any more; while one of its own calls runs (a poll whose
  // call-out ended the watching) it is kept until that call is back.
  _watch->onChange = nullptr;
  if (_watchDepth > 0) {
    _endedWatches.push_back(std::move(_watch));
  } else {
    _watch.reset();
  }
  _otherAudioPlaying = false;
  if (_serverInterruption) resume(&_serverInterruption);
}

void AudioSession::pollSoundServer() {
  if (!_watch) return;
  SoundServerWatch* watch = _watch.get();
  runWatch([watch] {
    watch->poll();
    return true;
  });
}

void AudioSession::pauseOutput(bool pause) {
  ALCdevice* device = nullptr;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    device = _device;
  }
  // A loopback device has no clock of its own to stop and refuses; its
  // reader decides what is rendered.
  if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) return;
  using PauseFunction = void(ALC_APIENTRY*)(ALCdevice*);
  auto function = reinterpret_cast<PauseFunction>(
      alcGetProcAddress(device, pause ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT"));
  if (function) function(device);
  alcGetError(device);
}

void AudioSession::interrupt(bool* source) {
  const bool wasInterrupted = isInterrupted();
  *source = true;
  if (!wasInterrupted) {
    pauseOutput(true);
    pausePlayers();
  }
  // A player's delegate may have ended this interruption while it was told:
  // the delegate has heard that end, and this begin is over.
  if (!*source) return;
  if (_delegate) _delegate->beginInterruption();
}

void AudioSession::resume(bool* source) {
  const bool wasInterrupted = isInterrupted();
  *source = false;
  // The other source's interruption holds: nothing resumes yet.
  if (isInterrupted()) return;
  if (wasInterrupted) pauseOutput(false);
  if (_delegate) _delegate->endInterruption();
  // Out of sight the players stay paused until the application comes back;
  // and a delegate that began another interruption keeps them for its end.
  if (!wasInterrupted || _inBackground || isInterrupted()) return;
  givePlayersBack();
}

void AudioSession::forEachListedPlayer(const std::function<AudioPlayer::Notice(AudioPlayer*)>& visit) {
  // A player's delegate may open or close players while it is told, and
  // may wait for a lock of its own that a player's thread holds while it
  // opens the next player (or deletes this one): no lock is held while a
  // player is visited. A copy is walked, skipping those gone meanwhile; the
  // one being visited is marked, so that its removal on another thread
  // waits for the visit. The visit only pauses the player or takes its
  // mark; its delegate is told after the mark is gone, so a removal waits
  // for nothing a delegate's lock can hold up.
  std::vector<AudioPlayer*> players;
  {
    std::lock_guard<std::mutex> lock(_playersMutex);
    players = _players;
  }
  const std::thread::id self = std::this_thread::get_id();
  for (AudioPlayer* player : players) {
    {
      std::lock_guard<std::mutex> lock(_playersMutex);
      if (std::find(_players.begin(), _players.end(), player) == _players.end()) continue;
      _visits.push_back({player, self});
    }
    const AudioPlayer::Notice notice = visit(player);
    {
      std::lock_guard<std::mutex> lock(_playersMutex);
      const auto mine = std::find(_visits.begin(), _visits.end(), Visit{player, self});
      if (mine != _visits.end()) _visits.erase(mine);
    }
    _visitDone.notify_all();
    if (notice) notice();
  }
}

bool AudioSession::holdsPlayers() const { return isInterrupted() || _inBackground; }

void AudioSession::pausePlayers() {
  // Re-read for each player: a delegate told before it may have given the
  // players back (ended the interruption, or brought the application back);
  // those not reached yet then play on.
  forEachListedPlayer([this](AudioPlayer* player) { return holdsPlayers() ? player->interruptionBegan() : nullptr; });
}

void AudioSession::givePlayersBack() {
  // Re-read for each player: a delegate told before it may have begun
  // another interruption or sent the application away; those not reached
  // yet stay paused for that one.
  forEachListedPlayer([this](AudioPlayer* player) { return holdsPlayers() ? nullptr : player->interruptionEnded(); });
}

void AudioSession::setInBackground(bool background) {
  if (background == _inBackground) return;
  _inBackground = background;
  if (_delegate) {
    _delegate->inBackgroundChanged(background);
    // Re-read: the delegate may have sent the application the other way.
    if (_inBackground != background) return;
  }
  // An interruption holds the players already, and gives them back at its end.
  if (isInterrupted()) return;
  if (!background) {
    givePlayersBack();
    return;
  }
  pausePlayers();
}

void AudioSession::addPlayer(AudioPlayer* player) {
  std::lock_guard<std::mutex> lock(_playersMutex);
  _players.push_back(player);
}

void AudioSession::removePlayer(AudioPlayer* player) {
  std::unique_lock<std::mutex> lock(_playersMutex);
  _players.erase(std::remove(_players.begin(), _players.end(), player), _players.end());
  // Removed from inside its own visit (its delegate deletes it), the visit
  // is already past its last use of the player; from another thread the
  // player goes once the visit is back.
  const std::thread::id self = std::this_thread::get_id();
  _visitDone.wait(lock, [this, player, self] {
    for (const Visit& visit : _visits) {
      if (visit.player == player && visit.thread != self) return false;
    }
    return true;
  });
}

}  // namespace host
}  // namespace vane
