// What the session shares with the threads of the sound: the manager's
// start on its own thread (which applies its mode: it reads what the sound
// server said and writes the category; its engine reads the mixer rate), and players opened on a player's
// thread (which read the device's context attributes) while the main thread
// asks the session, takes the server's word in and swaps the device. Run
// under the thread checker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/MainThreadQueue.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/AudioSession.h"
#include "support/AudioTestSupport.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using host::AudioSession;

TEST(AudioStartThreadsTest, AnAsynchronousStartBesideTheMainThreadsSessionCalls) {
  AudioSession* session = AudioSession::shared();
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    VSAudioManager::end();
    VSAudioManager::initAsynchronously(VSAudioManager::kModeFxPlusMusicIfNoOtherAudio);
    for (int i = 0; i < 40; ++i) {
      const std::string category = session->category();
      EXPECT_TRUE(category == AudioSession::kCategoryAmbient || category == AudioSession::kCategorySoloAmbient)
          << category;
      EXPECT_FALSE(session->isOtherAudioPlaying()) << "no sound server runs";
      // The rate the start's engine reads, set again as it was.
      EXPECT_TRUE(VSSoundEngine::setMixerSampleRate(VSSoundEngine::mixerSampleRate()));
      // The frame runs what the start hands to the main thread (watching
      // the sound server, here none); the watching may end at any time.
      Director::getInstance()->getScheduler()->update(1.0f / 60);
      if (i % 10 == 9) session->stopWatchingSoundServer();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    VSAudioManager::end();  // joins the start
    EXPECT_EQ(session->category(), AudioSession::kCategorySoloAmbient);
    // What the start handed to the main thread runs now, and leaves nothing
    // for the suites after this one.
    Director::getInstance()->getScheduler()->update(1.0f / 60);
    session->stopWatchingSoundServer();
    EXPECT_EQ(MainThreadQueue::pendingCount(), 0u);
  }
}

TEST(AudioStartThreadsTest, PlayersOpenOnAThreadWhileTheMainThreadSwapsTheDevice) {
  test::ScratchDir dir;
  test::Tone tone;
  tone.frames = 2000;
  const std::string music = dir.at("music.wav");
  ASSERT_TRUE(test::writeTone(music, tone));
  std::atomic<bool> done{false};
  std::atomic<int> opened{0};
  std::thread opener([&] {
    while (!done) {
      host::AudioPlayer player;
      if (player.open(music)) ++opened;
    }
  });
  for (int i = 0; i < 30; ++i) {
    test::LoopbackOutput output;
    EXPECT_TRUE(output.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (opened == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  done = true;
  opener.join();
  EXPECT_GT(opened.load(), 0);
}

}  // namespace
}  // namespace vane
