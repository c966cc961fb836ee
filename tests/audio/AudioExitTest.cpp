// A program may exit without ending its sound. Each exit runs in a child
// process, many times over: what goes wrong at exit goes wrong only in some
// of them (the players' threads race OpenAL's own end).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/platform/host/AudioPlayer.h"
#include "support/AudioTestSupport.h"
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

}  // namespace
}  // namespace vane
