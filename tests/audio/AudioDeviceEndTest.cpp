// Sound across the end of its output device and under its own notices:
// objects kept past the facade's end act on nothing of the next engine, the
// bad-context notice may play again, plays with numbers OpenAL refuses leave
// no trace, mixer rates are checked, and the facade notices a manager that
// its own listener ended.
#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "engine/audio/AudioFacade.h"
#include "engine/audio/AudioNotifications.h"
#include "engine/audio/PlatformAudioFacade.h"
#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSLongAudioSource.h"
#include "engine/audio/VSPropertyModifier.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/audio/VSSoundSource.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/MainThreadQueue.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/AudioSession.h"
#include "engine/platform/host/OutputCapture.h"
#include "support/AudioCallOutSupport.h"
#include "support/AudioTestSupport.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using test::LoopbackOutput;
using test::Tone;

constexpr float kInf = std::numeric_limits<float>::infinity();

using test::isPlayed;
using test::runMainQueue;

// Everything ended and the default device closed, before and after a test.
class AudioDeviceEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runMainQueue();
    vanesound::AudioFacade::end();
    Tone shortTone;
    shortTone.frames = LoopbackOutput::kRate / 10;
    ASSERT_TRUE(test::writeTone(shortPath, shortTone));
    Tone longTone;
    longTone.frames = LoopbackOutput::kRate * 2;
    ASSERT_TRUE(test::writeTone(longPath, longTone));
  }
  void TearDown() override {
    vanesound::AudioFacade::end();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    runMainQueue();
  }

  test::ScratchDir dir;
  const std::string shortPath = dir.at("short.wav");
  const std::string longPath = dir.at("long.wav");
};

// A fader, a reserved source and the music channel kept past the facade's
// end: the device they were made on is closed, and nothing they are asked
// afterwards reaches the next engine's context.
TEST_F(AudioDeviceEndTest, ObjectsKeptPastTheFacadesEndActOnNothingOfTheNextEngine) {
  VSAudioManager* first = AudioFacade::sharedEngine()->audioManager();
  VSSoundEngine* old = first->soundEngine();
  ASSERT_TRUE(old->functioning()) << "the null output opens a device";
  ASSERT_TRUE(old->loadBuffer(0, shortPath));
  old->setMasterGain(0.7f);
  auto* fader = new VSSoundEngineFader(old, VSFloatInterpolator::kLinear, 1.0f, 0.0f);
  VSSoundSource* reserved = old->soundSourceForSound(0, 0);
  ASSERT_NE(reserved, nullptr);
  reserved->retain();
  VSLongAudioSource* channel = first->backgroundMusic();
  auto* channelFader = new VSLongAudioSourceFader(channel, VSFloatInterpolator::kLinear, 1.0f, 0.0f);
  first->playBackgroundMusic(longPath, true);
  vanesound::AudioFacade::end();

  VSSoundEngine* engine = VSAudioManager::sharedManager()->soundEngine();
  ASSERT_TRUE(engine->loadBuffer(0, shortPath));
  engine->setMasterGain(0.8f);
  const unsigned int played = engine->playSound(0, 0, 1, 0, 0.6f, true);
  ASSERT_TRUE(isPlayed(played));
  fader->modify(0.9f);
  reserved->setGain(0.25f);
  reserved->stop();
  EXPECT_FALSE(reserved->play());
  channelFader->modify(0.7f);  // the channel's volume 0.3
  channel->stop();
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.8f);
  EXPECT_NEAR(old->masterGain(), 0.1f, 1e-5) << "the kept engine keeps its own number";
  EXPECT_FALSE(old->functioning());
  EXPECT_FALSE(isPlayed(old->playSound(0, 0, 1, 0, 1, false)));
  ALfloat gain = 0;
  alGetSourcef(played, AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.6f) << "the new engine's source of the same name";
  ALint state = 0;
  alGetSourcei(played, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);

  fader->release();  // the old engine goes
  channelFader->release();
  reserved->release();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(alcGetCurrentContext(), engine->openALContext());
  EXPECT_TRUE(alIsSource(played));
  alGetSourcei(played, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
  EXPECT_TRUE(isPlayed(engine->playSound(0, 0, 1, 0, 1, false)));
}

// A channel kept playing past the facade's end: its player's thread
// plays nothing more, so a short effect of the next engine is heard once.
TEST_F(AudioDeviceEndTest, AKeptChannelStillPlayingDoesNotReplayTheNextEnginesEffect) {
  VSAudioManager* first = AudioFacade::sharedEngine()->audioManager();
  // The second channel: the manager's end stops only the music.
  VSLongAudioSource* channel = first->audioSourceLoad(longPath, 1);
  ASSERT_NE(channel, nullptr);
  channel->retain();
  channel->setNumberOfLoops(-1);
  channel->play();
  ASSERT_TRUE(channel->isPlaying());
  vanesound::AudioFacade::end();
  {
    LoopbackOutput output;
    ASSERT_TRUE(output.ok());
    VSSoundEngine* engine = VSAudioManager::sharedManager()->soundEngine();
    ASSERT_TRUE(engine->loadBuffer(0, shortPath));
    ASSERT_TRUE(isPlayed(engine->playSound(0, 0, 1, 0, 1, false)));
    // A second and a half in pieces of 10 ms, each with time for the
    // kept player's thread to take its turn.
    std::vector<int16_t> heard;
    for (int i = 0; i < 150; ++i) {
      const std::vector<int16_t> piece = output.render(LoopbackOutput::kRate / 100);
      heard.insert(heard.end(), piece.begin(), piece.end());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(test::rms(heard, 0, LoopbackOutput::kRate / 20), test::kSilentRms) << "the effect is heard";
    EXPECT_LT(test::rms(heard, LoopbackOutput::kRate * 3 / 10, heard.size()), test::kSilentRms)
        << "and then no more";
    vanesound::AudioFacade::end();
  }
  channel->release();
}

// A bad-context listener that plays again while the context is missing:
// the handler brings the context back before the listeners hear of it, so
// the retry plays; without a handler the retry fails without a second
// report.
TEST_F(AudioDeviceEndTest, ABadContextListenerThatPlaysAgainIsHeardOnce) {
  struct Case {
    const char* name;
    bool withHandler;
    bool retryPlays;
  };
  const Case cases[] = {{"the manager's handler", true, true}, {"no handler", false, false}};
  for (const Case& c : cases) {
    VSAudioManager::end();
    VSAudioManager* manager = VSAudioManager::sharedManager();
    VSSoundEngine* engine = manager->soundEngine();
    ASSERT_TRUE(engine->loadBuffer(0, shortPath));
    if (!c.withHandler) engine->setBadContextHandler(nullptr);
    int heard = 0;
    unsigned int retried = 0;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    EventListenerCustom* listener = dispatcher->addCustomEventListener(kVSN_BadAlContext, [&](EventCustom*) {
      if (++heard > 20) return;  // the old way recursed without end
      retried = engine->playSound(0, 0, 1, 0, 1, false);
    });
    host::AudioSession::shared()->beginInterruption();
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(isPlayed(engine->playSound(0, 0, 1, 0, 1, false))) << c.name;
    EXPECT_EQ(heard, 1) << c.name;
    EXPECT_EQ(isPlayed(retried), c.retryPlays) << c.name;
    dispatcher->removeEventListener(listener);
    host::AudioSession::shared()->endInterruption();
    VSAudioManager::end();
  }
}

// Numbers OpenAL refuses are refused before a source is touched: the
// buffer unloads afterwards, and the next play takes the source in turn.
TEST_F(AudioDeviceEndTest, ARefusedPlayLeavesNoTrace) {
  struct Case {
    float pitch, pan, gain;
  };
  const float nan = std::nanf("");
  const Case cases[] = {{-1, 0, 1}, {-2, 0, 1},  {nan, 0, 1},  {kInf, 0, 1}, {1, 0, -1},
                        {1, 0, nan}, {1, 0, kInf}, {1, nan, 1}, {1, kInf, 1}, {1, -kInf, 1}};
  VSSoundEngine* engine = VSAudioManager::sharedManager()->soundEngine();
  for (const Case& c : cases) {
    ASSERT_TRUE(engine->loadBuffer(3, shortPath));
    EXPECT_EQ(engine->playSound(3, 0, c.pitch, c.pan, c.gain, false), kSoundFailedSource)
        << c.pitch << " " << c.pan << " " << c.gain;
    EXPECT_TRUE(engine->unloadBuffer(3)) << c.pitch << " " << c.pan << " " << c.gain;
  }
  // Through the facade as well, whose effect ids come from the same engine.
  vanesound::AudioFacade* facade = vanesound::AudioFacade::getInstance();
  EXPECT_EQ(facade->playEffect(shortPath.c_str(), false, -1, 0, 1), kSoundFailedSource);
  facade->unloadEffect(shortPath.c_str());
  EXPECT_TRUE(isPlayed(facade->playEffect(shortPath.c_str(), false, 1, 0, 1)));
}

// The mixer rate is a whole number of hertz OpenAL takes; anything else is
// refused and the rate stays.
TEST_F(AudioDeviceEndTest, TheMixerRateRefusesWhatOpenALDoesNotTake) {
  const float refused[] = {std::nanf(""), kInf, -kInf, -44100, 0, 1e30f, -1e30f, 100, 44100.5f, 1e6f};
  ASSERT_TRUE(VSSoundEngine::setMixerSampleRate(22050));
  for (float rate : refused) {
    EXPECT_FALSE(VSSoundEngine::setMixerSampleRate(rate)) << rate;
    EXPECT_EQ(VSSoundEngine::mixerSampleRate(), 22050.0f) << rate;
  }
  // An engine made now opens on the rate kept.
  VSAudioManager::end();
  EXPECT_TRUE(VSAudioManager::sharedManager()->soundEngine()->functioning());
  VSAudioManager::end();
  EXPECT_TRUE(VSSoundEngine::setMixerSampleRate(44100));
}

// A player's volume is a finite number: others are refused and it stays.
TEST_F(AudioDeviceEndTest, APlayerRefusesAVolumeThatIsNotANumber) {
  host::AudioPlayer player;
  ASSERT_TRUE(player.open(shortPath));
  player.setVolume(0.4f);
  for (float volume : {std::nanf(""), kInf, -kInf}) {
    player.setVolume(volume);
    EXPECT_FLOAT_EQ(player.volume(), 0.4f) << volume;
  }
}

// The music's completion listener ends the manager: the facade's next call
// answers as after the facade's own end, with a new engine.
TEST_F(AudioDeviceEndTest, TheFacadeAfterItsManagerEndedFromItsOwnListener) {
  LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  vanesound::AudioFacade* facade = vanesound::AudioFacade::getInstance();
  facade->preloadEffect(shortPath.c_str());
  AudioFacade* kept = AudioFacade::sharedEngine();  // as a caller may keep it
  int ended = 0;
  VSAudioManager::sharedManager()->setBackgroundMusicCompletionListener([&ended] {
    ++ended;
    VSAudioManager::end();
  });
  facade->playBackgroundMusic(shortPath.c_str(), false);
  ASSERT_TRUE(facade->isBackgroundMusicPlaying());
  ASSERT_TRUE(test::renderUntilQueued(output));
  runMainQueue();
  ASSERT_EQ(ended, 1);
  EXPECT_EQ(kept->playEffect(shortPath, false), kSoundFailedEngine) << "the kept instance acts on nothing";
  kept->setEffectsVolume(0.3f);
  EXPECT_FALSE(vanesound::AudioFacade::hasEngine());
  EXPECT_TRUE(isPlayed(facade->playEffect(shortPath.c_str(), false, 1, 0, 1)));
  EXPECT_TRUE(vanesound::AudioFacade::hasEngine());
  facade->setEffectsVolume(0.5f);
  EXPECT_FLOAT_EQ(facade->getEffectsVolume(), 0.5f);
  vanesound::AudioFacade::end();
}

// A facade pointer a caller kept, after its instance left the books (its
// manager ended behind it and another call made a new one, or the facade's
// own end): the kept one acts on nothing, says so once, and stays safe to
// call for as long as it is kept, whatever the facade does meanwhile.
TEST_F(AudioDeviceEndTest, AKeptFacadeActsOnNothingForAsLongAsItIsKept) {
  struct Case {
    const char* name;
    std::function<void()> drop;
  } cases[] = {
      {"its manager ended, then another facade call",
       [] {
         VSAudioManager::end();
         EXPECT_FALSE(AudioFacade::hasSharedEngine());
       }},
      {"the facade's own end", [] { AudioFacade::end(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioFacade* kept = AudioFacade::sharedEngine();
    ASSERT_TRUE(isPlayed(kept->playEffect(shortPath, false)));
    c.drop();
    AudioFacade* next = AudioFacade::sharedEngine();
    ASSERT_TRUE(isPlayed(next->playEffect(shortPath, false)));
    next->setEffectsVolume(0.5f);
    host::OutputCapture capture;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(kept->playEffect(shortPath, false), kSoundFailedEngine);
      kept->setEffectsVolume(0.25f);
      kept->playBackgroundMusic(longPath, true);
      EXPECT_FALSE(kept->isBackgroundMusicPlaying());
      EXPECT_EQ(kept->soundSourceForFile(shortPath), nullptr);
      EXPECT_EQ(kept->audioManager(), nullptr);
      EXPECT_EQ(kept->soundEngine(), nullptr);
      AudioFacade::hasSharedEngine();  // runs the look-up that dropped it
    }
    const std::string said = capture.finish().out;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FLOAT_EQ(next->effectsVolume(), 0.5f) << "the kept one reached the new engine";
    EXPECT_FALSE(next->isBackgroundMusicPlaying());
    AudioFacade::end();
  }
}

}  // namespace
}  // namespace vane
