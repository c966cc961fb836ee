// The audio session tells players' delegates with no lock of its own held:
// delegates that guard their state with a mutex of their own on both
// threads (the player's thread opens the next track, the main thread hears
// of interruptions) never wait on the session. Run under the thread checker.
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/audio/VSSoundEngine.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/AudioSession.h"
#include "support/AudioTestSupport.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using host::AudioPlayer;
using host::AudioSession;

// A track of 20 ms: its end comes soon after it plays.
bool writeShortTrack(const std::string& path) {
  test::Tone tone;
  tone.frames = test::LoopbackOutput::kRate / 50;
  return test::writeTone(path, tone);
}

// Plays a chain of short tracks: each one's end opens and plays the next,
// under the delegate's own lock; interruptions take the same lock.
class Playlist : public host::AudioPlayerDelegate {
 public:
  Playlist(std::string path, int tracks) : _path(std::move(path)), _tracksLeft(tracks) {}

  bool start() {
    std::lock_guard<std::mutex> lock(_mutex);
    return openNextLocked();
  }

  void audioPlayerDidFinishPlaying(AudioPlayer* /*player*/, bool /*successfully*/) override {
    std::lock_guard<std::mutex> lock(_mutex);
    ++finished;
    if (!_stopped) openNextLocked();
  }
  void audioPlayerBeginInterruption(AudioPlayer* /*player*/) override {
    std::lock_guard<std::mutex> lock(_mutex);
    ++began;
  }
  void audioPlayerEndInterruption(AudioPlayer* player) override {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_stopped) player->play();
  }

  // Stops opening tracks. Outside the lock, the players are told to tell
  // this playlist no more (which waits for an end being told) and go.
  void stop() {
    std::vector<std::unique_ptr<AudioPlayer>> players;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stopped = true;
      players.swap(_players);
    }
    for (auto& player : players) player->setDelegate(nullptr);
    players.clear();
  }

  std::atomic<int> finished{0};
  std::atomic<int> began{0};
  std::atomic<int> opened{0};

 private:
  bool openNextLocked() {
    if (_tracksLeft == 0) return false;
    --_tracksLeft;
    auto player = std::make_unique<AudioPlayer>();
    if (!player->open(_path)) return false;
    player->setDelegate(this);
    player->play();
    ++opened;
    _players.push_back(std::move(player));
    return true;
  }

  std::mutex _mutex;
  std::string _path;
  int _tracksLeft;
  bool _stopped = false;
  std::vector<std::unique_ptr<AudioPlayer>> _players;
};

TEST(AudioSessionThreadsTest, DelegatesThatLockAndOpenPlayersWhileInterruptionsComeAndGo) {
  test::ScratchDir dir;
  test::Tone tone;
  tone.frames = test::LoopbackOutput::kRate / 50;  // 20 ms
  ASSERT_TRUE(test::writeTone(dir.at("track.wav"), tone));
  AudioSession* session = AudioSession::shared();
  ASSERT_NE(session->outputDevice(), nullptr) << "the null output opens a device";
  std::vector<std::unique_ptr<Playlist>> playlists;
  for (int i = 0; i < 3; ++i) {
    playlists.push_back(std::make_unique<Playlist>(dir.at("track.wav"), 40));
    ASSERT_TRUE(playlists.back()->start());
  }
  // Interruptions and the background while the tracks follow each other,
  // with a pause now and then for a track to reach its end, until tracks
  // have ended; bounded only against a hang.
  auto finishedSoFar = [&playlists] {
    int total = 0;
    for (auto& playlist : playlists) total += playlist->finished;
    return total;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int rounds = 0;
  for (; (rounds < 300 || finishedSoFar() < 3) && std::chrono::steady_clock::now() < deadline; ++rounds) {
    session->beginInterruption();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    session->endInterruption();
    session->setInBackground(true);
    session->setInBackground(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(rounds % 10 == 9 ? 60 : 3));
  }
  EXPECT_GE(rounds, 300);
  int finished = 0;
  int began = 0;
  for (auto& playlist : playlists) {
    playlist->stop();
    finished += playlist->finished;
    began += playlist->began;
  }
  EXPECT_GE(finished, 3) << "tracks ended and opened the next";
  EXPECT_GT(began, 0) << "delegates heard of interruptions";
  session->closeOutputDevice();
}

// Runs `body`; one still running after far longer than it takes is a
// deadlock, and the program cannot go on (a watchdog ends it).
void finishesOrEnds(const char* what, const std::function<void()>& body) {
  std::promise<void> done;
  std::thread watchdog([finished = done.get_future(), what]() mutable {
    if (finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
    std::fprintf(stderr, "deadlock: %s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
  });
  body();
  done.set_value();
  watchdog.join();
}

// Player A's end, on A's thread, takes the delegate's mutex and deletes
// player B, while an interruption on another thread tells B's delegate,
// which waits for that mutex: the deletion must not wait for that call.
TEST(AudioSessionThreadsTest, ADelegateDeletesAPlayerUnderItsLockWhileTheInterruptionTellsIt) {
  test::ScratchDir dir;
  test::Tone shortTone;
  shortTone.frames = test::LoopbackOutput::kRate / 50;
  ASSERT_TRUE(test::writeTone(dir.at("short.wav"), shortTone));
  test::Tone longTone;
  longTone.frames = test::LoopbackOutput::kRate * 3;
  ASSERT_TRUE(test::writeTone(dir.at("long.wav"), longTone));
  AudioSession* session = AudioSession::shared();
  ASSERT_NE(session->outputDevice(), nullptr);

  struct Delegate : host::AudioPlayerDelegate {
    std::mutex mutex;
    AudioPlayer* a = nullptr;
    AudioPlayer* b = nullptr;  // guarded by the mutex
    std::atomic<bool> holding{false};
    std::atomic<bool> beginHeard{false};
    int toldOfB = 0;
    void audioPlayerDidFinishPlaying(AudioPlayer* player, bool) override {
      if (player != a) return;
      std::lock_guard<std::mutex> lock(mutex);
      holding = true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!beginHeard && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      // Long enough for the interruption to wait for this mutex.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      delete b;
      b = nullptr;
    }
    void audioPlayerBeginInterruption(AudioPlayer* player) override {
      beginHeard = true;
      std::lock_guard<std::mutex> lock(mutex);
      // Compared under the lock, never used: it may be gone.
      if (player == b) ++toldOfB;
    }
  } delegate;
  auto* a = new AudioPlayer();
  auto* b = new AudioPlayer();
  ASSERT_TRUE(a->open(dir.at("short.wav")));
  ASSERT_TRUE(b->open(dir.at("long.wav")));
  delegate.a = a;
  delegate.b = b;
  a->setDelegate(&delegate);
  b->setDelegate(&delegate);
  ASSERT_TRUE(b->play());
  ASSERT_TRUE(a->play());
  finishesOrEnds("an interruption while a delegate deletes a player under its lock", [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!delegate.holding && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    session->beginInterruption();
    session->endInterruption();
  });
  EXPECT_TRUE(delegate.holding) << "A reached its end";
  EXPECT_EQ(delegate.toldOfB, 0) << "B was gone by the time its delegate had the lock";
  {
    std::lock_guard<std::mutex> lock(delegate.mutex);
    EXPECT_EQ(delegate.b, nullptr);
  }
  a->setDelegate(nullptr);  // waits for A's end, still being told, before the delegate goes
  delete a;
  session->closeOutputDevice();
}

// A delegate guards its players with its own mutex and deletes one under it
// while that player's thread, at the track's end, waits for the mutex in the
// delegate's call: the deletion does not wait for that call.
TEST(AudioSessionThreadsTest, APlayerDeletedUnderTheLockItsEndWaitsFor) {
  test::ScratchDir dir;
  ASSERT_TRUE(writeShortTrack(dir.at("short.wav")));
  ASSERT_NE(AudioSession::shared()->outputDevice(), nullptr);
  struct Delegate : host::AudioPlayerDelegate {
    std::mutex mutex;
    AudioPlayer* player = nullptr;  // guarded by the mutex
    std::atomic<bool> waiting{false};
    std::atomic<int> calls{0};
    int toldOfALivePlayer = 0;
    void audioPlayerDidFinishPlaying(AudioPlayer* finished, bool) override {
      waiting = true;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Compared under the lock, never used: it may be gone.
        if (finished == player) ++toldOfALivePlayer;
      }
      ++calls;  // last: the test lets go of this delegate once it is counted
    }
  } delegate;
  auto* player = new AudioPlayer();
  ASSERT_TRUE(player->open(dir.at("short.wav")));
  player->setDelegate(&delegate);
  finishesOrEnds("a player deleted under the lock its delegate's end waits for", [&] {
    {
      std::lock_guard<std::mutex> lock(delegate.mutex);
      delegate.player = player;
      ASSERT_TRUE(player->play());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!delegate.waiting && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      ASSERT_TRUE(delegate.waiting) << "the track reached its end";
      delete player;
      delegate.player = nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (delegate.calls == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  });
  EXPECT_EQ(delegate.calls, 1);
  EXPECT_EQ(delegate.toldOfALivePlayer, 0);
  AudioSession::shared()->closeOutputDevice();
}

// A delegate taken off while the player's thread is telling it: setDelegate
// waits for that call, so the caller may delete the delegate at once; from
// the delegate's own call it does not wait for itself.
TEST(AudioSessionThreadsTest, ADelegateTakenOffMidCallMayBeDeletedAtOnce) {
  test::ScratchDir dir;
  ASSERT_TRUE(writeShortTrack(dir.at("short.wav")));
  ASSERT_NE(AudioSession::shared()->outputDevice(), nullptr);
  struct Delegate : host::AudioPlayerDelegate {
    std::atomic<bool>* inCall = nullptr;
    std::atomic<bool>* returned = nullptr;
    bool offFromItsOwnCall = false;
    int finished = 0;
    void audioPlayerDidFinishPlaying(AudioPlayer* player, bool) override {
      *inCall = true;
      if (offFromItsOwnCall) player->setDelegate(nullptr);
      // The caller, on the other thread, takes this delegate off meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ++finished;  // in freed memory if setDelegate did not wait
      *returned = true;
    }
  };
  for (bool offFromItsOwnCall : {false, true}) {
    SCOPED_TRACE(offFromItsOwnCall ? "from its own call" : "from another thread");
    std::atomic<bool> inCall{false};
    std::atomic<bool> returned{false};
    auto* delegate = new Delegate();
    delegate->inCall = &inCall;
    delegate->returned = &returned;
    delegate->offFromItsOwnCall = offFromItsOwnCall;
    AudioPlayer player;
    ASSERT_TRUE(player.open(dir.at("short.wav")));
    player.setDelegate(delegate);
    ASSERT_TRUE(player.play());
    finishesOrEnds("a delegate taken off mid-call", [&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!inCall && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      player.setDelegate(nullptr);
      EXPECT_TRUE(returned) << "setDelegate came back before the call did";
      delete delegate;
    });
  }
  AudioSession::shared()->closeOutputDevice();
}

// Players open and close on two threads, taking and keeping the session's
// spare contexts, while this thread makes and lets go of sound engines on
// the same device: the pool is shared under its lock, keeps a few at most,
// and never holds one context twice.
TEST(AudioSessionThreadsTest, SpareContextsPassBetweenThreadsOnce) {
  test::ScratchDir dir;
  ASSERT_TRUE(writeShortTrack(dir.at("short.wav")));
  ALCdevice* device = AudioSession::shared()->outputDevice();
  ASSERT_NE(device, nullptr);
  std::atomic<int> opened{0};
  auto churn = [&] {
    for (int i = 0; i < 40; ++i) {
      AudioPlayer player;
      if (!player.open(dir.at("short.wav"))) continue;
      ++opened;
      player.play();
      if (i % 3 == 0) player.open(dir.at("short.wav"));  // closes first: keeps, then takes
    }
  };
  finishesOrEnds("players and engines sharing spare contexts", [&] {
    std::thread first(churn);
    std::thread second(churn);
    for (int i = 0; i < 20; ++i) {
      VSSoundEngine* engine = new VSSoundEngine();
      engine->release();
    }
    first.join();
    second.join();
  });
  EXPECT_GT(opened.load(), 0);
  std::set<ALCcontext*> spares;
  const std::vector<int> attributes = AudioSession::shared()->contextAttributes();
  while (ALCcontext* spare = AudioSession::shared()->takeSpareContext(device, attributes)) {
    EXPECT_TRUE(spares.insert(spare).second) << "a context kept twice";
    EXPECT_EQ(alcGetContextsDevice(spare), device);
    alcDestroyContext(spare);
  }
  EXPECT_LE(spares.size(), 4u);
  AudioSession::shared()->closeOutputDevice();
}

}  // namespace
}  // namespace vane
