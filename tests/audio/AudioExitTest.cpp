// A program may exit without ending its sound. Each exit runs in a child
// process, many times over: what goes wrong at exit goes wrong only in some
// of them (the players' threads race OpenAL's own end).
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "support/AudioTestSupport.h"
#include "engine/audio/VSAsynchBufferLoader.h"
#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/audio/VSSoundSource.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/OpenALExitGate.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

std::string gameMusic() { return std::string(VANE_SOURCE_DIR) + "/resources/default/music/bg.mp3"; }

TEST(AudioAtExitTest, ExitWhileMusicPlaysEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string music = gameMusic();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EXIT(
        {
          VSAudioManager* manager = VSAudioManager::sharedManager();
          manager->playBackgroundMusic(music, true);
          // A second player on the same device, playing too.
          host::AudioPlayer other;
          const bool ok = manager->isBackgroundMusicPlaying() && other.open(music) && other.play();
          // Long enough for the players' threads to refill their queues.
          std::this_thread::sleep_for(std::chrono::milliseconds(5 * (round % 8)));
          std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// After the exit has begun, the players touch OpenAL no more: a player a
// later exit handler plays stays silent and does not start its thread.
TEST(AudioAtExitTest, APlayerCalledFromALaterExitHandlerActsOnNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const std::string music = gameMusic();
  EXPECT_EXIT(
      {
        static host::AudioPlayer* player = nullptr;
        // Registered before the player starts, so it runs after the
        // player's own exit handler.
        std::atexit([] {
          const bool silent = !player->play();
          player->pump();
          std::_Exit(silent ? 0 : 2);
        });
        player = new host::AudioPlayer();
        if (!player->open(music) || !player->play()) std::exit(1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The effects loader's thread is part-way through a batch of uploads when the
// program exits: the exit waits for the upload in hand and refuses the rest.
TEST(AudioAtExitTest, ExitWhileTheEffectsLoaderUploadsEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::ScratchDir dir;
  const std::string path = dir.at("short.wav");
  ASSERT_TRUE(test::writeTone(path, test::Tone()));
  std::vector<VSBufferLoadRequest> requests;
  // Each reload of an id also deletes and makes an OpenAL buffer.
  for (int i = 0; i < 400; ++i) requests.push_back({i % 8, path});
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EXIT(
        {
          VSSoundEngine* engine = new VSSoundEngine();
          if (!engine->functioning()) std::exit(1);
          engine->loadBuffersAsynchronously(requests);
          // Into the batch, at a different upload each round.
          const float into = 0.01f * static_cast<float>(1 + round % 10);
          while (engine->asynchLoadProgress() < into) std::this_thread::yield();
          std::exit(engine->asynchLoadProgress() < 1.0f ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The crash above needs the loader inside OpenAL at the very moment the
// library ends, which a test cannot arrange; this shows its cause instead:
// once the exit has begun, the loader uploads no more of its batch.
TEST(AudioAtExitTest, TheEffectsLoaderStopsUploadingOnceTheExitBegins) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::ScratchDir dir;
  const std::string path = dir.at("short.wav");
  ASSERT_TRUE(test::writeTone(path, test::Tone()));
  static std::vector<VSBufferLoadRequest> requests;
  for (int i = 0; i < 400; ++i) requests.push_back({i % 8, path});  // each reload also deletes and makes a buffer
  EXPECT_EXIT(
      {
        static VSSoundEngine* engine = nullptr;
        // Registered before the engine reaches OpenAL, so it runs after the
        // exit has closed the engine's way to it.
        std::atexit([] {
          // The upload in hand may still finish.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          const float before = engine->asynchLoadProgress();
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          std::_Exit(engine->asynchLoadProgress() == before ? 0 : 2);
        });
        engine = new VSSoundEngine();
        if (!engine->functioning()) std::exit(1);
        engine->loadBuffersAsynchronously(requests);
        while (engine->asynchLoadProgress() < 0.02f) std::this_thread::yield();
        std::exit(engine->asynchLoadProgress() < 0.5f ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

// Once the exit has begun the sound engine acts on nothing: a later exit
// handler's load and play are refused.
TEST(AudioAtExitTest, TheEffectsEngineCalledFromALaterExitHandlerActsOnNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::ScratchDir dir;
  static std::string path;
  path = dir.at("click.wav");
  ASSERT_TRUE(test::writeTone(path, test::Tone()));
  EXPECT_EXIT(
      {
        static VSSoundEngine* engine = nullptr;
        std::atexit([] {
          const bool silent = !engine->loadBuffer(1, path) && engine->playSound(0, 0, 1, 0, 1, false) == kSoundFailedEngine;
          std::_Exit(silent ? 0 : 2);
        });
        engine = new VSSoundEngine();
        if (!engine->loadBuffer(0, path) || engine->playSound(0, 0, 1, 0, 1, false) == kSoundFailedEngine) std::exit(1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The gate itself: the exit waits for a span another thread holds, and an
// exit called from inside a span of its own thread does not wait for itself.
TEST(OpenALExitGateTest, ExitWaitsForOtherThreadsSpansButNotItsOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::atomic<bool> inside{false};
        static std::atomic<bool> done{false};
        // Registered before the gate's handler, so it runs after it.
        std::atexit([] { std::_Exit(done ? 0 : 3); });
        std::thread([] {
          host::OpenALExitGate::Span span;
          inside = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          done = true;
        }).detach();
        while (!inside) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        host::OpenALExitGate::Span span;
        std::exit(span.open() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The engine tells its bad-context handler from inside its own OpenAL span;
// a handler that exits there ends the program rather than waiting for itself.
TEST(AudioAtExitTest, AnExitFromTheBadContextHandlerEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::ScratchDir dir;
  static std::string path;
  path = dir.at("click.wav");
  ASSERT_TRUE(test::writeTone(path, test::Tone()));
  EXPECT_EXIT(
      {
        VSSoundEngine* engine = new VSSoundEngine();
        if (!engine->loadBuffer(0, path)) std::exit(1);
        engine->setBadContextHandler([] { std::exit(0); });
        alcMakeContextCurrent(nullptr);  // what an interruption leaves
        engine->playSound(0, 0, 1, 0, 1, false);
        std::exit(2);
      },
      ::testing::ExitedWithCode(0), "");
}

// The bad-context handler, on the main thread, waits for another thread of
// the game's, which exits meanwhile: the exit must not wait for the main
// thread then. The play that reports is the engine's, or a reserved source's.
TEST(AudioAtExitTest, AnExitWhileTheBadContextHandlerWaitsForTheExitingThreadEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::ScratchDir dir;
  static std::string click;
  click = dir.at("click.wav");
  ASSERT_TRUE(test::writeTone(click, test::Tone()));
  for (const bool reserved : {false, true}) {
    SCOPED_TRACE(reserved ? "a reserved source plays" : "the engine plays");
    EXPECT_EXIT(
        {
          alarm(30);  // a hang shows as a kill, far beyond the sound time
          static std::atomic<bool> handlerIn{false};
          VSSoundEngine* engine = new VSSoundEngine();
          if (!engine->loadBuffer(0, click)) std::_Exit(3);
          VSSoundSource* source = engine->soundSourceForSound(0, 0);
          if (!source) std::_Exit(4);
          static std::thread* exiting = new std::thread([] {
            while (!handlerIn) std::this_thread::yield();
            std::exit(0);
          });
          engine->setBadContextHandler([] {
            handlerIn = true;
            exiting->join();
          });
          alcMakeContextCurrent(nullptr);  // what an interruption leaves
          if (reserved) {
            source->play();
          } else {
            engine->playSound(0, 0, 1, 0, 1, false);
          }
          std::_Exit(2);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A player's delegate that exits on the player's thread when the track
// ends, while the main thread goes on playing effects: the exit ends
// cleanly, whatever the main thread is doing then.
TEST(AudioAtExitTest, ExitFromAPlayersDelegateWhileEffectsPlay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::ScratchDir dir;
  test::Tone shortTone;
  shortTone.frames = 2205;
  const std::string track = dir.at("short.wav");
  ASSERT_TRUE(test::writeTone(track, shortTone));
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EXIT(
        {
          struct Exits : host::AudioPlayerDelegate {
            void audioPlayerDidFinishPlaying(host::AudioPlayer*, bool) override { std::exit(0); }
          };
          static Exits exits;
          VSSoundEngine* engine = VSAudioManager::sharedManager()->soundEngine();
          if (!engine->loadBuffer(0, track)) std::_Exit(3);
          auto* player = new host::AudioPlayer();
          player->setDelegate(&exits);
          if (!player->open(track) || !player->play()) std::_Exit(1);
          for (;;) {
            const unsigned int sound = engine->playSound(0, 0, 1, 0, 1, false);
            engine->setMasterGain(0.5f);
            engine->stopSound(sound);
          }
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A game thread exits while the main thread ends the audio that an
// asynchronous start made: the exit and the end each join the start
// thread, and it must be joined once.
TEST(AudioExitThreadsTest, ExitOnAThreadWhileTheMainThreadEndsAnAsynchronousStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EXIT(
        {
          alarm(60);  // a hang shows as a kill, far beyond the sound time
          VSAudioManager::initAsynchronously(VSAudioManager::kModeFxPlusMusicIfNoOtherAudio);
          while (VSAudioManager::sharedManagerState() != VSAudioManager::kStateCreated) std::this_thread::yield();
          // Relaxed: the two threads run on without waiting for each other.
          static std::atomic<bool> go{false};
          std::thread([round] {
            while (!go.load(std::memory_order_relaxed)) {
            }
            for (volatile int i = 0; i < (round % 6) * 2000; ++i) {
            }
            std::exit(0);
          }).detach();
          go.store(true, std::memory_order_relaxed);
          VSAudioManager::end();
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace vane
