#pragma once
// The application's audio session on Linux: which output the game's sound
// goes to, the category of use it asked for, whether it is active, and the
// interruptions that pause it. Other applications' audio and calls are
// known from the desktop's sound server (watchSoundServer): another
// process's playing stream is other audio, a stream of the phone role is an
// interruption for as long as it lasts. Without a server nothing else plays
// and nothing interrupts, unless beginInterruption is called.
//
// The output is one OpenAL device, opened on first use and shared by every
// OpenAL context of the process (effects and music each make their own).
// With no device (no sound card, a headless machine) the session logs one
// line and everything built on it stays silent.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/host/DisplayLink.h"

typedef struct ALCdevice_struct ALCdevice;
typedef struct ALCcontext_struct ALCcontext;

namespace vane {
namespace host {

class AudioPlayer;
class SoundServerWatch;

// Something that makes contexts on the output device. Before the session
// lets go of a device it asks each user to release every context it has on
// it: a context left there would be freed by the device's close behind its
// owner's back, and its pointer could then name the next device's context.
class OutputDeviceUser {
 public:
  // Releases the user's contexts on `device`; from then on the user acts on
  // nothing. Called on the thread that closes the device, with no lock of
  // the session's player list held.
  virtual void outputDeviceClosing(ALCdevice* device) = 0;

 protected:
  virtual ~OutputDeviceUser() = default;
};

class AudioSessionDelegate {
 public:
  virtual ~AudioSessionDelegate() = default;
  virtual void beginInterruption() = 0;
  virtual void endInterruption() = 0;
  // The application went out of sight (true) or came back (false): what
  // the delegate plays itself (effects) goes quiet and comes back with it.
  // Main thread.
  virtual void inBackgroundChanged(bool /*inBackground*/) {}
};

class AudioSession {
 public:
  static AudioSession* shared();

  // The shared output device, opened on the first call; null when there is
  // none (logged once per process).
  ALCdevice* outputDevice();
  // The attribute list (zero-ended) every context on the output device is
  // made with; empty for the device's defaults. A copy: a player's thread
  // asks while the main thread may swap the device.
  std::vector<int> contextAttributes();
  // Uses a device the caller opened (a loopback device in tests) instead of
  // the default one, with the attributes its contexts need. The caller keeps
  // ownership and must outlive every context made on it. Null goes back to
  // opening the default device.
  void useDevice(ALCdevice* device, const std::vector<int>& contextAttributes);
  // Lets go of the device: every user releases its contexts on it first,
  // then the default device is closed if this session opened it.
  void closeOutputDevice();
  // Contexts a player or a sound engine let go of (their sources and
  // buffers deleted), kept for the next one made on the same device with the
  // same attribute list: making one clears a large block of voices each time
  // (a music change, a playlist's next track, a manager made again). Taking
  // answers null when none fits; keeping destroys a context of another
  // device, or one more than the few kept, and puts the listener of one
  // kept back as a new context has it. Any thread; the device's close
  // destroys them first.
  ALCcontext* takeSpareContext(ALCdevice* device, const std::vector<int>& attributes);
  void keepSpareContext(ALCcontext* context, const std::vector<int>& attributes);
  // Users of the device, told before it goes. Any thread.
  void addDeviceUser(OutputDeviceUser* user);
  void removeDeviceUser(OutputDeviceUser* user);

  // The category of use the application asked for; remembered, as Linux has
  // no policy to apply it to. Answers true for a known category name.
  // The manager made on its own thread applies its mode there: the category,
  // and what the server said, are shared with that thread.
  bool setCategory(const std::string& category);
  std::string category() const;
  bool setActive(bool active);
  bool isActive() const { return _active; }
  // Whether another application's audio is playing, as the sound server
  // last said; false without a server.
  bool isOtherAudioPlaying() const { return _otherAudioPlaying; }
  // Connects to the sound server once (waiting briefly for its first word
  // on what plays) and from then on takes what it says once every turn of
  // the main run loop (through a display link); not without an output
  // device. Main thread.
  void watchSoundServer();
  // Takes in what the server said since the last call (the display link
  // does this). Main thread.
  void pollSoundServer();
  // Drops the connection (an interruption it began ends); the next
  // watchSoundServer connects afresh.
  void stopWatchingSoundServer();
  // The name of the output in use; empty when there is none.
  std::string currentRoute();

  void setDelegate(AudioSessionDelegate* delegate) { _delegate = delegate; }
  AudioSessionDelegate* delegate() const { return _delegate; }
  // A caller's interruption. The sound server's calls (phone streams)
  // interrupt too, apart from the caller's: the first to begin pauses the
  // output device, so nothing is heard, and pauses every playing player;
  // the delegate hears of every begin. Only once both have ended is the
  // device resumed, the delegate told of the end, and then each player
  // paused for it that nothing has moved since given back (its delegate
  // decides whether it plays again). Main thread.
  void beginInterruption() { interrupt(&_callerInterruption); }
  void endInterruption() { resume(&_callerInterruption); }
  bool isInterrupted() const { return _callerInterruption || _serverInterruption; }
  // The application went out of sight (true) or came back (false), as the
  // application object says. A phone's system silences an application it
  // sends to the background; here every playing player pauses as for an
  // interruption and, on the way back, those nothing has moved since are
  // given back (their delegates decide whether they play); the session's
  // delegate hears of both first. An interruption that ends while out of
  // sight gives nothing back yet. Main thread.
  void setInBackground(bool background);
  bool isInBackground() const { return _inBackground; }

  // Every open player, for interruptions (the player does this itself).
  // Removing a player that the main thread is pausing for an interruption
  // waits until that is done, unless it is made from inside it; it does not
  // wait for the player's delegate to be told.
  void addPlayer(AudioPlayer* player);
  void removePlayer(AudioPlayer* player);

  static constexpr const char* kCategoryAmbient = "ambient";
  static constexpr const char* kCategorySoloAmbient = "solo-ambient";
  static constexpr const char* kCategoryPlayback = "playback";
  static constexpr const char* kCategoryPlayAndRecord = "play-and-record";

 private:
  AudioSession();
  ~AudioSession();
  void pauseOutput(bool pause);
  // Begins or ends the interruption `source` holds (the caller's or the
  // server's).
  void interrupt(bool* source);
  void resume(bool* source);
  // Whether an interruption or the background holds the players paused.
  bool holdsPlayers() const;
  // Pauses every playing player for an interruption or the background.
  void pausePlayers();
  // Hands every player paused by an interruption or the background back to its delegate.
  void givePlayersBack();
  // Calls `visit` for every listed player, still listed when its turn comes,
  // and then the notice it answers. No lock is held during either; a player
  // being visited is kept from going on another thread meanwhile, not while
  // its notice tells its delegate.
  void forEachListedPlayer(const std::function<std::function<void()>(AudioPlayer*)>& visit);
  // Runs a call of the watch (its start or a poll): a call-out inside it
  // may end the watching, and the watch then goes once the call is back.
  bool runWatch(const std::function<bool()>& step);

  std::mutex _mutex;  // the device may be asked for from a loader thread
  ALCdevice* _device = nullptr;
  bool _ownsDevice = false;
  bool _triedDefault = false;
  bool _reportedSilence = false;
  std::vector<int> _attributes;
  struct SpareContext {
    ALCcontext* context;
    std::vector<int> attributes;  // what it was made with
  };
  std::vector<SpareContext> _spareContexts;  // all of _device, guarded by _mutex
  mutable std::mutex _categoryMutex;
  std::string _category = kCategorySoloAmbient;
  std::atomic<bool> _active{false};
  AudioSessionDelegate* _delegate = nullptr;
  bool _callerInterruption = false;
  bool _serverInterruption = false;  // a call the sound server reported
  bool _inBackground = false;
  // What the server last said, copied: a manager made on its own thread reads
  // this, never the watch the main thread owns and may replace.
  std::atomic<bool> _otherAudioPlaying{false};
  std::unique_ptr<SoundServerWatch> _watch;
  int _watchDepth = 0;  // calls of a watch running (runWatch)
  std::vector<std::unique_ptr<SoundServerWatch>> _endedWatches;  // ended during one
  // On the main run loop while watching. Kept, not remade, so a poll that
  // ends the watching never destroys the link that runs it.
  DisplayLink _pollLink{[this] { pollSoundServer(); }};
  std::mutex _playersMutex;  // players come and go on any thread
  std::condition_variable _visitDone;
  std::vector<AudioPlayer*> _players;
  // The players forEachListedPlayer is visiting, and the threads visiting them.
  struct Visit {
    AudioPlayer* player;
    std::thread::id thread;
    bool operator==(const Visit& other) const { return player == other.player && thread == other.thread; }
  };
  std::vector<Visit> _visits;
  std::mutex _usersMutex;  // held while users release their contexts
  std::vector<OutputDeviceUser*> _deviceUsers;
};

}  // namespace host
}  // namespace vane
