// A track's end decided on the player's thread while the main thread loads
// the next track: the end is about the track that ended, never the next one.
// Run under the thread checker too.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/audio/VSAudioManager.h"
#include "engine/foundation/MainThreadQueue.h"
#include "support/AudioCallOutSupport.h"
#include "support/AudioTestSupport.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using test::LoopbackOutput;
using test::runMainQueue;

// The same file loaded again right as the player's thread finds its end: a
// playlist that reloads a track hears of the end of the one that played,
// not of the one just loaded (it would skip it). Many rounds, each with the
// reload as close behind the end as the main thread can get.
TEST(MusicEndThreadsTest, AnEndFoundAsTheSameFileLoadsAgainIsNotToldOfTheNewTrack) {
  LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  test::ScratchDir dir;
  const std::string track = test::writeMusic(dir, 0.01, "short.wav");
  runMainQueue();
  VSAudioManager::end();
  VSAudioManager* manager = VSAudioManager::sharedManager();
  int finished = 0;
  manager->setBackgroundMusicCompletionListener([&finished] { ++finished; });
  auto waitForQueued = [] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (MainThreadQueue::pendingCount() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    return MainThreadQueue::pendingCount() > 0;
  };
  int toldOfTheNewTrack = 0;
  for (int round = 0; round < 100; ++round) {
    manager->playBackgroundMusic(track, false);
    ASSERT_TRUE(manager->isBackgroundMusicPlaying());
    // Past the track's end in one go; then the reload follows the player's
    // thread as soon as it has found the end.
    output.render(LoopbackOutput::kRate / 20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager->isBackgroundMusicPlaying() && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_FALSE(manager->isBackgroundMusicPlaying());
    const int before = finished;
    manager->playBackgroundMusic(track, false);
    ASSERT_TRUE(waitForQueued()) << "the end of the track that played is handed over";
    runMainQueue();
    if (finished != before) ++toldOfTheNewTrack;
    manager->stopBackgroundMusic();
    runMainQueue();
  }
  EXPECT_EQ(toldOfTheNewTrack, 0) << "of 100 reloads";
  VSAudioManager::end();
}

}  // namespace
}  // namespace vane
