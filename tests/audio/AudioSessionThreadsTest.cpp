// The audio session tells players' delegates with no lock of its own held:
// delegates that guard their state with a mutex of their own on both
// threads (the player's thread opens the next track, the main thread hears
// of interruptions) never wait on the session. Run under the thread checker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/AudioSession.h"
#include "support/AudioTestSupport.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using host::AudioPlayer;
using host::AudioSession;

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

  // Stops opening tracks; the players are deleted outside the lock, since
  // deleting one waits for its thread, which may be waiting for the lock.
  void stop() {
    std::vector<std::unique_ptr<AudioPlayer>> players;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stopped = true;
      players.swap(_players);
    }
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

}  // namespace
}  // namespace vane
