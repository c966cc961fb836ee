#pragma once
// A player for one long sound (the music): decodes the file a piece at a time
// and streams it through OpenAL on a source of its own, in an OpenAL context
// of its own on the session's output device. Its own context has its own
// listener, so the gain the effects put on theirs never scales the music.
//
// A thread of the player keeps the source's queue filled while it plays;
// pump() does the same from the caller's thread. Every operation may be
// called from any thread; the delegate is told of the end of playback from
// whichever thread noticed it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/host/AudioFile.h"
#include "engine/platform/host/AudioSession.h"

typedef struct ALCcontext_struct ALCcontext;


namespace vane {
namespace host {

class AudioPlayer;

// The delegate's calls come from the player's thread (the end) and the main
// thread (interruptions). A delegate may guard its state with a mutex of its
// own on both, and may delete players under it: deleting a player waits for
// no call into its delegate, so a call may name a player that another
// thread deleted since it began (compare the pointer under that mutex
// before using it). setDelegate waits for calls under way on other threads.
class AudioPlayerDelegate {
 public:
  virtual ~AudioPlayerDelegate() = default;
  // Playback reached the end of its last loop.
  virtual void audioPlayerDidFinishPlaying(AudioPlayer* player, bool successfully) = 0;
  // The session's interruption paused the player (main thread).
  virtual void audioPlayerBeginInterruption(AudioPlayer* /*player*/) {}
  // The interruption that paused the player is over and nothing has played,
  // paused or stopped it since; it stays paused unless the delegate plays
  // it (main thread).
  virtual void audioPlayerEndInterruption(AudioPlayer* /*player*/) {}
};

class AudioPlayer : private OutputDeviceUser {
 public:
  AudioPlayer();
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Opens the file and makes the player's context; false (with a reason)
  // when the file cannot be decoded or there is no output device.
  bool open(const std::string& path, std::string* error = nullptr);
  bool isOpen() const;
  const std::string& path() const { return _path; }

  // Decodes the first pieces so that play starts at once.
  bool prepareToPlay();
  bool play();
  void pause();
  // Stops and gives back the queued pieces; the position stays.
  void stop();
  bool isPlaying() const;

  void setVolume(float volume);  // 0..1 on the player's source
  float volume() const;
  // -1 loops forever; n >= 0 plays n more times after the first.
  void setNumberOfLoops(int64_t loops);
  int64_t numberOfLoops() const;
  double duration() const;
  double currentTime() const;
  void setCurrentTime(double seconds);

  // Waits for a call into the delegate under way on another thread, so
  // that the delegate taken off may be deleted once this returns (from the
  // delegate's own call, on its thread, it does not wait for that call).
  // Do not call it while holding a lock that the delegate's calls take:
  // the call would wait for you and you for it. Nor does it wait when the
  // call under way waits in turn for this thread (two players' delegates,
  // told at once, each setting the other's player's delegate, or one
  // deleting the player whose delegate sets its own): the set goes on at
  // once, and the delegate it took off may still be running then.
  void setDelegate(AudioPlayerDelegate* delegate);

  // A call into the delegate, taken while the player is whole and made by
  // calling it, once the caller no longer needs the player (which another
  // thread may then delete); empty when there is nothing to tell.
  using Notice = std::function<void()>;
  // The audio session's interruption: a playing player pauses, and hears
  // the end through its delegate (the notices answered).
  Notice interruptionBegan();
  Notice interruptionEnded();

  // Refills the source's queue; the player's thread calls it every few
  // milliseconds while playing.
  void pump();

  static constexpr int kPieces = 8;
  static constexpr int kPieceFrames = 4096;

 private:
  struct Piece {
    unsigned name = 0;
    int64_t startFrame = 0;  // frame of the file its first sample came from
  };

  // The session lets go of the device: the player closes, and its thread
  // has nothing more to play.
  void outputDeviceClosing(ALCdevice* device) override;
  void closeLocked();
  bool fillLocked(Piece* piece);
  void primeLocked();
  void unqueueAllLocked();
  int64_t positionLocked() const;
  bool pumpLocked();  // true when playback just finished
  void startThreadLocked();
  // Takes a call into the delegate (none without one): registered now, so
  // that setDelegate on another thread waits for it.
  Notice takeNotice(std::function<void(AudioPlayerDelegate*)> tell);
  void threadMain(std::shared_ptr<std::atomic<bool>> deleted);

  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::thread _thread;
  // Set when the player is deleted while its thread tells the delegate of
  // the end (from that call, or on another thread meanwhile): the thread is
  // let go, and leaves without touching the player.
  std::shared_ptr<std::atomic<bool>> _deletedOnItsThread;
  bool _quit = false;

  AudioFile _file;
  std::string _path;
  ALCcontext* _context = nullptr;
  unsigned _source = 0;
  std::vector<Piece> _pieces;
  std::deque<int> _queued;  // indices into _pieces, oldest first
  std::vector<int> _idle;
  std::vector<int16_t> _scratch;
  int64_t _decodeFrame = 0;  // next frame the decoder hands out
  bool _decodedToEnd = false;
  bool _reportedSilentRound = false;  // a round that gave nothing was logged (once per open)
  bool _playing = false;
  bool _pausedByInterruption = false;  // cleared by anything that moves the player
  float _volume = 1.0f;
  int64_t _loops = 0;
  int64_t _loopsLeft = 0;
  // The delegate, and the threads calling it: kept by each notice, which
  // may outlive the player. Guarded by one lock for every player's line, so
  // that a wait can see what the threads it waits for wait for.
  struct DelegateLine {
    AudioPlayerDelegate* delegate = nullptr;
    std::vector<std::thread::id> calling;
  };
  static bool waitWouldCycle(const DelegateLine& line, std::thread::id self);
  const std::shared_ptr<DelegateLine> _delegateLine = std::make_shared<DelegateLine>();
};

}  // namespace host
}  // namespace vane
