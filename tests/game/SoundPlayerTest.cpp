// The game's sound player over the real audio stack: what it loads, and
// what a listener hears when music and effects are switched.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/PlatformAudioFacade.h"
#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSBufferManager.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/AudioSession.h"
#include "game/AppDelegate.h"
#include "game/SoundPlayer.h"
#include "support/AudioTestSupport.h"
#include "support/TestData.h"

namespace {

using vane::test::kSilentRms;
using vane::test::rms;

// Durations are counted in samples at this rate, so kRate / 4 is a quarter of a second.
constexpr int kRate = vane::test::LoopbackOutput::kRate;

class SoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ends any engine left over from an earlier test before the loopback output for this test is
    // created.
    vane::AudioFacade::end();
    output = std::make_unique<vane::test::LoopbackOutput>();
    ASSERT_TRUE(output->ok());
    vane::FileUtils* files = vane::FileUtils::getInstance();
    // The search paths are saved so TearDown can restore them after the effect and music folders
    // are added here.
    savedPaths = files->getSearchPaths();
    const std::string resources = vane::test::sourceDir() + "/resources/default/";
    files->addSearchPath(resources + "effect/");
    files->addSearchPath(resources + "music/");
  }
  void TearDown() override {
    // The background flag is cleared and the engine ended before the output is destroyed, which
    // leaves the next test a session in the foreground.
    vane::host::AudioSession::shared()->setInBackground(false);
    vane::AudioFacade::end();
    output.reset();
    vane::FileUtils::getInstance()->setSearchPaths(savedPaths);
  }

  // Resolves a name through the search paths, giving the same full path the buffer manager uses as
  // its key.
  std::string full(const char* name) { return vane::FileUtils::getInstance()->fullPathForFilename(name); }
  int playingSources() {
    int playing = 0;
    // Probes source ids 1 to 32. `state` starts at 0, so any id that was never generated counts as
    // not playing.
    for (ALuint source = 1; source <= 32; ++source) {
      ALint state = 0;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      playing += state == AL_PLAYING ? 1 : 0;
    }
    return playing;
  }

  std::unique_ptr<vane::test::LoopbackOutput> output;
  std::vector<std::string> savedPaths;
  SoundPlayer* sound = SoundPlayer::getInstance();
};

TEST_F(SoundPlayerTest, PreloadLoadsTheEffectsInOrderAndTheMusicWithoutPlayingIt) {
  sound->preload();
  vane::VSBufferManager* buffers = vane::AudioFacade::sharedEngine()->bufferManager();
  const char* order[] = {SoundPlayer::kActivate, SoundPlayer::kApplySteps, SoundPlayer::kClick, SoundPlayer::kGameOver};
  // The buffer indices 0 to 3 must follow the preload order of these four effects.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buffers->bufferForFile(full(order[i]), false), i) << order[i];
  vane::VSAudioManager* manager = vane::AudioFacade::sharedEngine()->audioManager();
  EXPECT_EQ(manager->backgroundMusic()->state(), vane::VSLongAudioSource::kStateLoaded);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  EXPECT_LT(rms(output->render(4096)), kSilentRms);
}

TEST_F(SoundPlayerTest, MusicOffAndOnAgainCarriesOnWhereTheTrackIs) {
  sound->preload();
  sound->turnMusicOn();
  sound->playMusic();
  EXPECT_FLOAT_EQ(sound->musicVolume(), 0.5f);
  // Only part of the quarter second that was rendered is measured, leaving out its start.
  const double on = rms(output->render(kRate / 4), kRate / 8, kRate / 4);
  EXPECT_GT(on, 300.0);
  sound->turnMusicOff();
  EXPECT_EQ(sound->musicVolume(), 0.0f);
  // These 2048 samples are discarded, because they may have been mixed before the volume change;
  // the next measurement then hears only the new volume.
  output->render(2048);
  EXPECT_LT(rms(output->render(kRate / 8)), kSilentRms);
  vane::VSLongAudioSource* music = vane::AudioFacade::sharedEngine()->audioManager()->backgroundMusic();
  // Turning the music off only sets its volume to 0, so the track keeps playing and its position
  // keeps advancing.
  EXPECT_TRUE(music->isPlaying()) << "silent, not stopped";
  sound->turnMusicOn();
  // About a quarter second, then 2048 samples, then an eighth of a second were rendered, which
  // passes 0.3 s only if playback never restarted.
  EXPECT_GT(music->currentTime(), 0.3) << "not back at the start";
  output->render(2048);
  EXPECT_GT(rms(output->render(kRate / 8)), 300.0);
}

TEST_F(SoundPlayerTest, EffectsOffStillStartTheirSoundsAtVolumeZero) {
  sound->preload();
  sound->turnEffectOff();
  EXPECT_EQ(sound->effectsVolume(), 0.0f);
  // Clearing first leaves the click as the only played effect on the list.
  sound->clearPlayedEffects();
  sound->playClick();
  EXPECT_EQ(sound->playedEffects(), std::vector<std::string>{SoundPlayer::kClick});
  // Even with effects off, the click takes a playing source, at volume 0.
  EXPECT_EQ(playingSources(), 1);
  EXPECT_LT(rms(output->render(2048)), kSilentRms);
  sound->turnEffectOn();
  EXPECT_FLOAT_EQ(sound->effectsVolume(), 0.5f);
  sound->playApplySteps();
  // These first 512 samples are discarded before the effect's loudness is measured.
  output->render(512);
  EXPECT_GT(rms(output->render(2048)), 100.0);
}

// Out of sight, the platform's audio session quiets the music, as a phone's
// system silences an application in the background; the game's own
// background and foreground steps leave the music alone.
TEST_F(SoundPlayerTest, TheHiddenWindowQuietsTheMusicThroughTheAudioSession) {
  vane::host::AudioSession* session = vane::host::AudioSession::shared();
  AppDelegate app;
  // Before any sound was set up (a run that ends at once), nothing makes an engine.
  app.applicationDidEnterBackground();
  session->setInBackground(true);
  session->setInBackground(false);
  app.applicationWillEnterForeground();
  EXPECT_FALSE(vane::AudioFacade::hasSharedEngine());

  sound->preload();
  session->setInBackground(true);
  session->setInBackground(false);
  EXPECT_FALSE(sound->isMusicPlaying()) << "music that never started stays off";
  sound->turnMusicOn();
  sound->playMusic();
  output->render(kRate / 4);
  // The delegate's background step leaves the music playing. Only the session's background state
  // pauses it.
  app.applicationDidEnterBackground();
  EXPECT_TRUE(sound->isMusicPlaying()) << "the delegate's step is not where the music stops";
  app.applicationWillEnterForeground();

  // Hiding the window through the session pauses the music, and showing it again resumes it.
  session->setInBackground(true);
  EXPECT_FALSE(sound->isMusicPlaying());
  output->render(2048);
  EXPECT_LT(rms(output->render(2048)), kSilentRms);
  // A call that comes and goes while hidden gives nothing back yet.
  session->beginInterruption();
  session->endInterruption();
  EXPECT_FALSE(sound->isMusicPlaying());
  session->setInBackground(false);
  EXPECT_TRUE(sound->isMusicPlaying());
  EXPECT_GT(rms(output->render(4096)), 300.0);

  // Music the game paused before the window went stays paused after it.
  sound->pauseMusic();
  session->setInBackground(true);
  session->setInBackground(false);
  EXPECT_FALSE(sound->isMusicPlaying());
}

}  // namespace
