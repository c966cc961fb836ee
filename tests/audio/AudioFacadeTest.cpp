// The audio facade: names resolved through the search paths, volumes
// clamped, effect files loaded once and retried when they failed.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/audio/AudioFacade.h"
#include "engine/audio/PlatformAudioFacade.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/foundation/FileUtils.h"
#include "support/AudioTestSupport.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

class AudioFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioFacade::end();  // whatever an earlier test made, on whatever device
    // The search paths belong to the process-wide FileUtils, so the list is saved here and put
    // back whole in TearDown; the added scratch folder lets bare names like "late.wav" resolve to
    // files the tests write.
    savedPaths = FileUtils::getInstance()->getSearchPaths();
    FileUtils::getInstance()->addSearchPath(dir.path() + "/");
  }
  void TearDown() override {
    AudioFacade::end();
    FileUtils::getInstance()->setSearchPaths(savedPaths);
  }

  vanesound::AudioFacade* facade() { return vanesound::AudioFacade::getInstance(); }

  test::ScratchDir dir;
  std::vector<std::string> savedPaths;
};

TEST_F(AudioFacadeTest, VolumesAreClampedToTheUnitRange) {
  struct Case {
    float given;
    float expected;
  };
  // Out-of-range values are clamped to the nearer end, for example 1.7 gives 1.0 and -0.2 gives
  // 0.0, while NaN is expected to give 1.0 rather than 0.0.
  const Case cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {NAN, 1.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
  // Checked before the loop sets anything: the music volume starts at 1.0.
  EXPECT_EQ(facade()->getBackgroundMusicVolume(), 1.0f) << "before any music";
  for (const Case& c : cases) {
    facade()->setEffectsVolume(c.given);
    EXPECT_FLOAT_EQ(facade()->getEffectsVolume(), c.expected) << c.given;
    facade()->setBackgroundMusicVolume(c.given);
    EXPECT_FLOAT_EQ(facade()->getBackgroundMusicVolume(), c.expected) << c.given;
  }
}

TEST_F(AudioFacadeTest, AMissingEffectFailsAndIsTriedAgainOnTheNextPreload) {
  // The file does not exist yet, so the play fails; the later preload must try the file again
  // instead of keeping this failure.
  EXPECT_EQ(facade()->playEffect("late.wav"), kSoundFailedEngine);
  ASSERT_TRUE(test::writeTone(dir.at("late.wav"), test::Tone()));
  facade()->preloadEffect("late.wav");
  const unsigned id = facade()->playEffect("late.wav");
  EXPECT_NE(id, kSoundFailedEngine);
  EXPECT_NE(id, kSoundFailedSource);
}

TEST_F(AudioFacadeTest, APreloadedEffectIsDecodedOnceAndUnloadForgetsIt) {
  ASSERT_TRUE(test::writeTone(dir.at("once.wav"), test::Tone()));
  facade()->preloadEffect("once.wav");
  // With the file deleted after the preload, a play that succeeds can only have come from the
  // buffer already decoded.
  std::remove(dir.at("once.wav").c_str());
  // Played from the buffer: the file is not read again.
  const unsigned id = facade()->playEffect("once.wav");
  ASSERT_LT(id, kSoundFailedEngine);
  ALint state = 0;
  // The id the facade returns is queried directly as an OpenAL source name.
  alGetSourcei(id, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
  facade()->stopEffect(id);
  alGetSourcei(id, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_STOPPED);
  facade()->unloadEffect("once.wav");
  // After the unload the name maps to no buffer, and the file is gone, so the play fails again.
  EXPECT_EQ(facade()->playEffect("once.wav"), kSoundFailedEngine);
}

TEST_F(AudioFacadeTest, ASecondPlatformInstanceEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // sharedEngine makes the one platform instance, so a further allocate must end the process with
  // this message.
  EXPECT_DEATH(
      {
        AudioFacade::sharedEngine();
        AudioFacade::allocate();
      },
      "Attempted to allocate a second instance of a singleton.");
}

}  // namespace
}  // namespace vane
