// The asynchronous buffer loader: its thread uploads while the main thread
// plays from the same buffer table; shutting the engine down joins it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>
#include <thread>

#include "support/AudioTestSupport.h"
#include "engine/audio/AudioNotifications.h"
#include "engine/audio/VSAsynchBufferLoader.h"
#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/audio/VSSoundSource.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/AudioSession.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

TEST(AudioLoaderThreadsTest, LoadsABatchBesideMainThreadPlaysAndPostsCompletionOnTheMainThread) {
  test::ScratchDir dir;
  std::vector<VSBufferLoadRequest> requests;
  for (int i = 0; i < 6; ++i) {
    const std::string path = dir.at("tone" + std::to_string(i) + ".wav");
    ASSERT_TRUE(test::writeTone(path, test::Tone()));
    requests.push_back({i + 1, path});
  }
  requests.push_back({7, dir.at("missing.wav")});
  requests.push_back({90, requests[0].filePath});  // grows the table from the loader thread

  Director* director = Director::getInstance();
  EventDispatcher* dispatcher = director->getEventDispatcher();
  const bool wasEnabled = dispatcher->isEnabled();
  dispatcher->setEnabled(true);
  int completions = 0;
  std::thread::id postedOn;
  EventListenerCustom* listener = dispatcher->addCustomEventListener(kVSN_AsynchLoadComplete, [&](EventCustom*) {
    ++completions;
    postedOn = std::this_thread::get_id();
  });

  VSSoundEngine* engine = new VSSoundEngine();
  ASSERT_TRUE(engine->functioning());
  ASSERT_TRUE(engine->loadBuffer(0, requests[0].filePath));
  engine->loadBuffersAsynchronously(requests);
  // The main thread keeps using the table meanwhile.
  while (engine->asynchLoadProgress() < 1.0f) {
    engine->playSound(0, 0, 1, 0, 1, false);
    engine->validateBufferId(3);
    std::this_thread::yield();
  }
  EXPECT_EQ(completions, 0) << "not before the main thread's update";
  director->getScheduler()->update(1.0f / 60);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(postedOn, std::this_thread::get_id());
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(engine->validateBufferId(i)) << i;
  EXPECT_FALSE(engine->validateBufferId(7));
  EXPECT_TRUE(engine->validateBufferId(90));
  EXPECT_EQ(engine->bufferTotal(), 96);

  // A batch still queued when the engine goes is dropped; the thread is joined.
  engine->loadBuffersAsynchronously(requests);
  engine->loadBuffersAsynchronously(requests);
  engine->release();
  dispatcher->removeEventListener(listener);
  dispatcher->setEnabled(wasEnabled);
}

// The loader reloads the very buffer the main thread keeps playing and
// reserving: the upload, the unload that detaches its sources and the plays
// that attach it never meet half-way.
TEST(AudioLoaderThreadsTest, ReloadingAPlayingBufferRacesNoPlay) {
  test::ScratchDir dir;
  const std::string path = dir.at("tone.wav");
  ASSERT_TRUE(test::writeTone(path, test::Tone()));
  VSSoundEngine* engine = new VSSoundEngine();
  ASSERT_TRUE(engine->functioning());
  ASSERT_TRUE(engine->loadBuffer(0, path));
  std::vector<VSBufferLoadRequest> requests(24, VSBufferLoadRequest{0, path});
  engine->loadBuffersAsynchronously(requests);
  while (engine->asynchLoadProgress() < 1.0f) {
    engine->playSound(0, 0, 1, 0, 1, true);
    if (VSSoundSource* reserved = engine->soundSourceForSound(0, 0)) reserved->play();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    std::this_thread::yield();
  }
  EXPECT_TRUE(engine->validateBufferId(0));
  const unsigned int played = engine->playSound(0, 0, 1, 0, 1, false);
  EXPECT_NE(played, kSoundFailedEngine);
  EXPECT_NE(played, kSoundFailedSource);
  engine->release();
  Director::getInstance()->getScheduler()->update(0);
}

// The director of the request may be ended while the batch loads: the
// completion goes to the director that runs when the batch is done.
TEST(AudioLoaderThreadsTest, ACompletionOutlivesTheDirectorOfItsRequest) {
  test::ScratchDir dir;
  std::vector<VSBufferLoadRequest> requests;
  for (int i = 0; i < 3; ++i) {
    requests.push_back({i, dir.at("tone" + std::to_string(i) + ".wav")});
    ASSERT_TRUE(test::writeTone(requests.back().filePath, test::Tone()));
  }
  // What earlier cases left for the main thread (a batch that was in hand
  // when its engine went still posts its completion) runs now.
  Director::getInstance()->getScheduler()->update(0);
  VSSoundEngine* engine = new VSSoundEngine();
  ASSERT_TRUE(engine->functioning());
  engine->loadBuffersAsynchronously(requests);
  Director* first = Director::getInstance();
  first->end();
  first->mainLoop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (engine->asynchLoadProgress() < 1.0f && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(engine->asynchLoadProgress(), 1.0f);

  Director* next = Director::getInstance();
  EventDispatcher* dispatcher = next->getEventDispatcher();
  const bool wasEnabled = dispatcher->isEnabled();
  dispatcher->setEnabled(true);
  int completions = 0;
  EventListenerCustom* listener =
      dispatcher->addCustomEventListener(kVSN_AsynchLoadComplete, [&completions](EventCustom*) { ++completions; });
  next->getScheduler()->update(1.0f / 60);
  EXPECT_EQ(completions, 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine->validateBufferId(i)) << i;
  engine->release();
  dispatcher->removeEventListener(listener);
  dispatcher->setEnabled(wasEnabled);
}

// Interruptions begin and end on the main thread (the manager makes no
// context current and then its own again) while the loader uploads: every
// file of the batch loads all the same, as a preload during an interruption
// is kept for its end.
TEST(AudioLoaderThreadsTest, ABatchLoadsWholeWhileInterruptionsComeAndGo) {
  test::ScratchDir dir;
  const std::string path = dir.at("tone.wav");
  ASSERT_TRUE(test::writeTone(path, test::Tone()));
  VSAudioManager::end();
  VSAudioManager* manager = VSAudioManager::sharedManager();
  VSSoundEngine* engine = manager->soundEngine();
  ASSERT_TRUE(engine->functioning());
  host::AudioSession* session = host::AudioSession::shared();
  constexpr int kFiles = 400;
  std::vector<VSBufferLoadRequest> requests;
  for (int i = 0; i < kFiles; ++i) requests.push_back({i, path});
  engine->loadBuffersAsynchronously(requests);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (engine->asynchLoadProgress() < 1.0f && std::chrono::steady_clock::now() < deadline) {
    session->beginInterruption();
    session->endInterruption();
  }
  ASSERT_EQ(engine->asynchLoadProgress(), 1.0f);
  int lost = 0;
  for (int i = 0; i < kFiles; ++i) lost += engine->validateBufferId(i) ? 0 : 1;
  EXPECT_EQ(lost, 0) << "of " << kFiles;
  Director::getInstance()->getScheduler()->update(0);
  VSAudioManager::end();
}

}  // namespace
}  // namespace vane

namespace vane {
namespace {

// The music player's own thread refills the queue while the main thread
// drives the transport; the player is destroyed while it plays.
TEST(AudioPlayerThreadsTest, TransportCallsRaceTheRefillThreadSafely) {
  test::LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  test::ScratchDir dir;
  test::Tone tone;
  tone.frames = test::LoopbackOutput::kRate / 5;
  ASSERT_TRUE(test::writeTone(dir.at("loop.wav"), tone));
  auto player = std::make_unique<host::AudioPlayer>();
  ASSERT_TRUE(player->open(dir.at("loop.wav")));
  player->setNumberOfLoops(-1);
  ASSERT_TRUE(player->play());
  for (int i = 0; i < 200; ++i) {
    output.render(256);
    switch (i % 5) {
      case 0: player->pause(); break;
      case 1: player->play(); break;
      case 2: player->setVolume(static_cast<float>(i % 3) / 2); break;
      case 3: EXPECT_GE(player->currentTime(), 0.0); break;
      default: player->pump(); break;
    }
    std::this_thread::yield();
  }
  EXPECT_TRUE(player->isPlaying());
  player.reset();
}

}  // namespace
}  // namespace vane
