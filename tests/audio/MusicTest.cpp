// Music: the host's streaming player, the long audio source over it and the
// audio manager's music channel, heard through a loopback device.
#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "support/AudioTestSupport.h"
#include "engine/audio/AudioNotifications.h"
#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSLongAudioSource.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/MainThreadQueue.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/RunLoop.h"
#include "support/AudioCallOutSupport.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using test::kSilentRms;
using test::LoopbackOutput;
using test::rms;
using test::Tone;

// Frames per second of the loopback output; the tests turn seconds into frame counts with it, so
// kRate / 5 is 0.2 s of sound and kRate * 35 / 100 is 0.35 s.
constexpr int kRate = LoopbackOutput::kRate;

using test::writeMusic;

// Ends the running director the way the frame loop does; the next
// Director::getInstance makes a new one.
void endDirector() {
  // Through getInstance the director ended is the one running now, or a freshly made one if none
  // runs.
  Director* director = Director::getInstance();
  // end comes before mainLoop, the order the frame loop keeps; the tests then count on the next
  // getInstance returning a different director.
  director->end();
  director->mainLoop();
}

// Renders the loopback output in small pieces until `done`, giving the
// player's thread time to notice the end; with `frames`, each piece also
// runs a frame of the running director's scheduler (a director is made when
// none runs). False when `done` never came (a hang guard, far beyond the
// sound's length).
bool renderUntil(LoopbackOutput& output, const std::function<bool()>& done, bool frames = true) {
  // Thirty seconds is far beyond any sound these tests write, so reaching it means the end was
  // never found.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // done is checked before anything is rendered, so a condition that already holds returns true at
  // once with no output rendered.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Small pieces keep the overshoot past the moment done becomes true short.
    output.render(512);
    // The sleep leaves time for the player's thread, which finds the track's end and hands it to
    // the main thread on its own schedule.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // getInstance is called for every piece, so a director ended inside done, as the
    // completion-threads test does, is replaced here by a new one before a 1/60 s scheduler frame
    // runs.
    if (frames) Director::getInstance()->getScheduler()->update(1.0f / 60);
  }
  return true;
}

// Counts the player's end reports and keeps the last success flag, for the tests to read after
// pump.
class FinishRecorder : public host::AudioPlayerDelegate {
 public:
  // Each report adds one, so a repeated report shows as a count above 1.
  void audioPlayerDidFinishPlaying(host::AudioPlayer*, bool successfully) override {
    ++finished;
    lastSuccess = successfully;
  }
  // The player's thread may be the one that notices the end.
  std::atomic<int> finished{0};
  std::atomic<bool> lastSuccess{false};
};

// Each test gets its own loopback device and scratch directory and drives a host::AudioPlayer
// directly, with no audio manager in between.
class AudioPlayerTest : public ::testing::Test {
 protected:
  LoopbackOutput output;
  test::ScratchDir dir;
};

// A 0.1 s file rendered for 0.2 s: it must be loud in the first kRate / 12 frames (about 0.083 s)
// and silent from kRate / 9 (about 0.111 s) on, so the moments around the end at 0.1 s fall in
// neither window; the delegate is checked only after pump.
TEST_F(AudioPlayerTest, PlaysOnceToTheEndThenTellsItsDelegate) {
  ASSERT_TRUE(output.ok());
  host::AudioPlayer player;
  FinishRecorder recorder;
  ASSERT_TRUE(player.open(writeMusic(dir, 0.1)));
  player.setDelegate(&recorder);
  EXPECT_NEAR(player.duration(), 0.1, 1e-3);
  ASSERT_TRUE(player.play());
  const std::vector<int16_t> samples = output.render(kRate / 5);
  EXPECT_GT(rms(samples, 0, kRate / 12), 1000.0);
  EXPECT_LT(rms(samples, kRate / 9, kRate / 5), kSilentRms) << "silence after the end";
  player.pump();
  EXPECT_EQ(recorder.finished, 1);
  EXPECT_TRUE(recorder.lastSuccess);
  EXPECT_FALSE(player.isPlaying());
  // A natural end rewinds to zero, while stop keeps the position, as the pause test below shows.
  EXPECT_EQ(player.currentTime(), 0.0) << "the next play starts from the top";
}

TEST_F(AudioPlayerTest, StreamsPastItsQueueWhenPumpedAndLoopsForever) {
  ASSERT_TRUE(output.ok());
  host::AudioPlayer player;
  ASSERT_TRUE(player.open(writeMusic(dir, 0.4)));
  player.setNumberOfLoops(-1);
  ASSERT_TRUE(player.play());
  // Three seconds, far more than the queue holds and several loops of the file.
  for (int chunk = 0; chunk < 12; ++chunk) {
    EXPECT_GT(rms(output.render(kRate / 4)), 1000.0) << "chunk " << chunk;
    player.pump();
  }
  EXPECT_TRUE(player.isPlaying());
  // The position wraps on each loop, so it stays within one file length, 0 up to 0.4.
  const double at = player.currentTime();
  EXPECT_GE(at, 0.0);
  EXPECT_LT(at, 0.4);
}

// On a 2 s file, 0.5 s of output puts the pause near 0.5; the next 4096 frames must be silent,
// measured from frame 1024 on, with the position unmoved; playing on for 0.25 s gives about 0.75,
// and stop leaves it there.
TEST_F(AudioPlayerTest, PauseHoldsThePositionAndStopKeepsIt) {
  ASSERT_TRUE(output.ok());
  host::AudioPlayer player;
  ASSERT_TRUE(player.open(writeMusic(dir, 2.0)));
  ASSERT_TRUE(player.play());
  output.render(kRate / 2);
  player.pause();
  const double paused = player.currentTime();
  EXPECT_NEAR(paused, 0.5, 0.05);
  EXPECT_LT(rms(output.render(4096), 1024, 4096), kSilentRms);
  EXPECT_NEAR(player.currentTime(), paused, 1e-6);
  ASSERT_TRUE(player.play());
  output.render(kRate / 4);
  player.pump();
  EXPECT_NEAR(player.currentTime(), paused + 0.25, 0.05);
  player.stop();
  EXPECT_NEAR(player.currentTime(), paused + 0.25, 0.05);
  EXPECT_FALSE(player.isPlaying());
}

// Three ways to fail: a path with no file, a file holding text instead of sound, and a six-channel
// WAV; each must fail open with an error message, stay closed and refuse play.
TEST_F(AudioPlayerTest, RefusesFilesItCannotPlay) {
  ASSERT_TRUE(output.ok());
  Tone six;
  six.channels = 6;
  ASSERT_TRUE(test::writeTone(dir.at("six.wav"), six));
  struct Case {
    std::string path;
  } cases[] = {{dir.at("missing.mp3")}, {dir.write("junk.mp3", "not a sound")}, {dir.at("six.wav")}};
  for (const Case& c : cases) {
    host::AudioPlayer player;
    std::string error;
    EXPECT_FALSE(player.open(c.path, &error)) << c.path;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(player.isOpen());
    EXPECT_FALSE(player.play());
  }
}

// SetUp needs the loopback output open before the shared manager is fetched; TearDown ends the
// manager so the next test's sharedManager starts from a new one.
class MusicManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(output.ok());
    manager = VSAudioManager::sharedManager();
    ASSERT_TRUE(manager->soundEngine()->functioning());
  }
  void TearDown() override { VSAudioManager::end(); }

  // Declared first, the output is destroyed last, after TearDown has already ended the manager.
  LoopbackOutput output;
  test::ScratchDir dir;
  VSAudioManager* manager = nullptr;
};

TEST_F(MusicManagerTest, LoopingMusicIgnoresTheEffectsGainAndKeepsItsOwnVolume) {
  const std::string music = writeMusic(dir, 0.3);
  manager->soundEngine()->setMasterGain(0.0f);
  manager->playBackgroundMusic(music, true);
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  EXPECT_EQ(manager->backgroundMusic()->numberOfLoops(), -1);
  // Within what the player queues at once: no refill from its thread needed.
  const std::vector<int16_t> samples = output.render(kRate / 2);
  const double first = rms(samples, kRate / 20, kRate / 4);
  EXPECT_GT(first, 1000.0);
  EXPECT_NEAR(rms(samples, kRate * 35 / 100, kRate / 2) / first, 1.0, 0.05) << "second time round";
  manager->backgroundMusic()->setVolume(0.5f);
  // The first 2048 frames after the volume change are left out of the measure.
  output.render(2048);
  EXPECT_NEAR(rms(output.render(2048)) / first, 0.5, 0.05);
}

// Each source is measured alone by silencing the other, the music with its volume and the effect
// with the master gain; with both on, the level must beat the louder one by 10 %.
TEST_F(MusicManagerTest, EffectAndMusicMixWhileEachKeepsItsOwnLevel) {
  const std::string effect = dir.at("effect.wav");
  Tone tone;
  tone.frames = kRate / 2;
  tone.toneHz = 1000;
  ASSERT_TRUE(test::writeTone(effect, tone));
  ASSERT_TRUE(manager->soundEngine()->loadBuffer(0, effect));
  manager->playBackgroundMusic(writeMusic(dir, 1.0), true);
  manager->backgroundMusic()->setVolume(0.0f);
  manager->soundEngine()->playSound(0, 0, 1, 0, 1, false);
  output.render(2048);
  const double effectAlone = rms(output.render(4096));
  EXPECT_GT(effectAlone, 1000.0);
  manager->soundEngine()->setMasterGain(0.0f);
  manager->backgroundMusic()->setVolume(1.0f);
  output.render(2048);
  const double musicAlone = rms(output.render(4096));
  EXPECT_GT(musicAlone, 1000.0);
  manager->soundEngine()->setMasterGain(1.0f);
  output.render(2048);
  EXPECT_GT(rms(output.render(4096)), std::max(effectAlone, musicAlone) * 1.1) << "both at once";
}

// A non-looping play sets numberOfLoops to 0 where a looping one sets -1; the 0.2 s file must be
// loud in its first 0.1 s and silent from 0.25 s to 0.4 s.
TEST_F(MusicManagerTest, MusicWithoutLoopEndsAndStopsForGood) {
  manager->playBackgroundMusic(writeMusic(dir, 0.2), false);
  EXPECT_EQ(manager->backgroundMusic()->numberOfLoops(), 0);
  const std::vector<int16_t> samples = output.render(kRate * 4 / 10);
  EXPECT_GT(rms(samples, 0, kRate / 10), 1000.0);
  EXPECT_LT(rms(samples, kRate * 25 / 100, kRate * 4 / 10), kSilentRms);
}

// The manager lives for the process; directors come and go. Music that ends
// after the director of the manager's start has been ended and another made
// reaches the listener through the director that runs by then.
TEST_F(MusicManagerTest, MusicEndingUnderANewDirectorReachesTheListener) {
  int finished = 0;
  manager->setBackgroundMusicCompletionListener([&finished] { ++finished; });
  // The director that ran at the manager's start is ended and a new one made before the music
  // plays, so the end must arrive through the new director's scheduler, which renderUntil runs
  // each piece.
  endDirector();
  Director::getInstance();
  manager->playBackgroundMusic(writeMusic(dir, 0.1), false);
  ASSERT_TRUE(manager->isBackgroundMusicPlaying());
  EXPECT_TRUE(renderUntil(output, [&finished] { return finished > 0; }));
  // One end gives exactly one report.
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

// Each load of the same file leaves the music stopped, whether it was idle or playing; the load
// during play at about 0.5 s also rewinds it to 0.
TEST_F(MusicManagerTest, LoadingTheLoadedFileAgainRewindsWithoutPlaying) {
  const std::string music = writeMusic(dir, 2.0);
  manager->preloadBackgroundMusic(music);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  manager->preloadBackgroundMusic(music);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  EXPECT_LT(rms(output.render(4096)), kSilentRms);
  manager->playBackgroundMusic(music, true);
  output.render(kRate / 2);
  const double before = manager->backgroundMusic()->currentTime();
  EXPECT_NEAR(before, 0.5, 0.05);
  manager->preloadBackgroundMusic(music);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  EXPECT_EQ(manager->backgroundMusic()->currentTime(), 0.0);
  manager->playBackgroundMusic(music, true);
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
}

// resume acts only on paused music that is not muted and does nothing after stop, while rewind
// starts the stopped music again and it is heard.
TEST_F(MusicManagerTest, TransportFollowsPauseResumeAndStop) {
  manager->playBackgroundMusic(writeMusic(dir, 2.0), true);
  manager->pauseBackgroundMusic();
  EXPECT_TRUE(manager->backgroundMusic()->paused());
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  manager->setMute(true);
  manager->resumeBackgroundMusic();
  EXPECT_FALSE(manager->isBackgroundMusicPlaying()) << "muted";
  manager->setMute(false);
  manager->resumeBackgroundMusic();
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  manager->stopBackgroundMusic();
  manager->resumeBackgroundMusic();
  EXPECT_FALSE(manager->isBackgroundMusicPlaying()) << "stopped, not paused";
  manager->rewindBackgroundMusic();
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  EXPECT_GT(rms(output.render(4096)), 1000.0);
}

// The mute is set before load and must survive it: the source plays yet nothing is heard until the
// mute is lifted, after 2048 settling frames.
TEST_F(MusicManagerTest, AMutedSourceStaysSilentThroughALoad) {
  VSLongAudioSource* source = manager->audioSourceForChannel(1);
  source->setMute(true);
  ASSERT_TRUE(source->load(writeMusic(dir, 1.0)));
  source->play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_LT(rms(output.render(4096)), kSilentRms);
  source->setMute(false);
  output.render(2048);
  EXPECT_GT(rms(output.render(4096)), 1000.0);
}

// A failed load drops the file loaded before it, leaving kStateNothingLoaded rather than the
// earlier track; play, pause, resume and rewind then start nothing.
TEST_F(MusicManagerTest, AFileThatCannotBeOpenedIsNotLoaded) {
  VSLongAudioSource* music = manager->backgroundMusic();
  ASSERT_TRUE(music->load(writeMusic(dir, 1.0)));
  EXPECT_FALSE(music->load(dir.at("missing.mp3")));
  EXPECT_EQ(music->state(), VSLongAudioSource::kStateNothingLoaded);
  manager->playBackgroundMusic(dir.at("missing.mp3"), true);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  manager->pauseBackgroundMusic();
  manager->resumeBackgroundMusic();
  manager->rewindBackgroundMusic();
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

// kModeFxOnly still loads the track (kStateLoaded) but never starts it; switching to
// kModeFxPlusMusicIfNoOtherAudio allows music again, since no other audio is known on this
// machine.
TEST_F(MusicManagerTest, EffectsOnlyModeLoadsMusicButNeverPlaysIt) {
  manager->setMode(VSAudioManager::kModeFxOnly);
  EXPECT_FALSE(manager->willPlayBackgroundMusic());
  manager->playBackgroundMusic(writeMusic(dir, 1.0), true);
  EXPECT_EQ(manager->backgroundMusic()->state(), VSLongAudioSource::kStateLoaded);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  manager->setMode(VSAudioManager::kModeFxPlusMusicIfNoOtherAudio);
  EXPECT_TRUE(manager->willPlayBackgroundMusic()) << "no sound server here: no other audio known";
}

// beginInterruption clears the current OpenAL context; the next playSound fails with
// kSoundFailedSource, and that failure ends the interruption and restores the engine's context, so
// the play after it succeeds; a begin and end pair also leaves the context current.
TEST_F(MusicManagerTest, AnInterruptionDropsTheEffectsContextAndAFailedPlayBringsItBack) {
  const std::string effect = dir.at("effect.wav");
  ASSERT_TRUE(test::writeTone(effect, Tone()));
  VSSoundEngine* engine = manager->soundEngine();
  ASSERT_TRUE(engine->loadBuffer(0, effect));
  host::AudioSession::shared()->beginInterruption();
  EXPECT_TRUE(manager->interrupted());
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kSoundFailedSource);
  EXPECT_FALSE(manager->interrupted()) << "the failed play's report resumed the session";
  EXPECT_EQ(alcGetCurrentContext(), engine->openALContext());
  EXPECT_NE(engine->playSound(0, 0, 1, 0, 1, false), kSoundFailedSource);
  host::AudioSession::shared()->beginInterruption();
  host::AudioSession::shared()->endInterruption();
  EXPECT_EQ(alcGetCurrentContext(), engine->openALContext());
}

// Until setResignBehavior the manager observes none of the three events and a resign post changes
// nothing; after it, resign stops the music, becoming active sets the category back, terminate
// stops again, and end removes every observer.
TEST_F(MusicManagerTest, AutoHandleObservesTheApplicationEventsOnceAndRunsTheResignSteps) {
  host::NotificationCenter* center = host::NotificationCenter::defaultCenter();
  host::AudioSession* session = host::AudioSession::shared();
  const char* const names[] = {host::RunLoop::kWillResignActiveNotification,
                               host::RunLoop::kDidBecomeActiveNotification, host::RunLoop::kWillTerminateNotification};
  manager->playBackgroundMusic(writeMusic(dir, 2.0), true);
  // Off unless asked for: the events pass the manager by.
  for (const char* name : names) EXPECT_EQ(center->observerCount(name), 0u) << name;
  center->post(host::RunLoop::kWillResignActiveNotification);
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  EXPECT_EQ(session->category(), host::AudioSession::kCategorySoloAmbient);

  // Called twice on purpose: the repeat must not add a second observer for any event.
  manager->setResignBehavior(VSAudioManager::kResignStop, true);
  manager->setResignBehavior(VSAudioManager::kResignStop, true);
  for (const char* name : names) EXPECT_EQ(center->observerCount(name), 1u) << name;
  center->post(host::RunLoop::kWillResignActiveNotification);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying()) << "behaviour 2 stops every channel";
  // Resigning switches the session to the ambient category; becoming active applies the mode's
  // category again.
  EXPECT_EQ(session->category(), host::AudioSession::kCategoryAmbient);
  center->post(host::RunLoop::kDidBecomeActiveNotification);
  EXPECT_EQ(session->category(), host::AudioSession::kCategorySoloAmbient) << "the mode applied again";
  manager->rewindBackgroundMusic();
  ASSERT_TRUE(manager->isBackgroundMusicPlaying());
  center->post(host::RunLoop::kWillTerminateNotification);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  VSAudioManager::end();
  for (const char* name : names) EXPECT_EQ(center->observerCount(name), 0u) << "a gone manager observes nothing";
}

// The music channel's end crosses from the player's thread to the main
// thread while directors are ended and made on the main thread: in some
// rounds the end arrives while no director runs and waits for the next one,
// in others directors are replaced every few pieces of output while the
// music plays, so the hand-over meets a director change at any moment.
class MusicCompletionThreadsTest : public MusicManagerTest {};

// Sixteen rounds of a 0.05 s non-looping track. Even rounds end the director, render without
// frames until the end waits in the main-thread queue, check the listener has not run, then make a
// director and run one frame. Odd rounds end the director every third piece while renderUntil
// makes a new one each piece. Each round must add exactly one end.
TEST_F(MusicCompletionThreadsTest, EveryEndReachesTheListenerWhileDirectorsComeAndGo) {
  std::atomic<int> finished{0};
  manager->setBackgroundMusicCompletionListener([&finished] { ++finished; });
  const std::string music = writeMusic(dir, 0.05);
  constexpr int kRounds = 16;
  for (int round = 0; round < kRounds; ++round) {
    manager->playBackgroundMusic(music, false);
    ASSERT_TRUE(manager->isBackgroundMusicPlaying()) << "round " << round;
    if (round % 2 == 0) {
      endDirector();
      ASSERT_TRUE(renderUntil(output, [] { return MainThreadQueue::pendingCount() > 0; }, false))
          << "round " << round;
      EXPECT_EQ(finished, round) << "not before a director runs";
      // getInstance makes the new director here, and its one update delivers the waiting end.
      Director::getInstance()->getScheduler()->update(1.0f / 60);
    } else {
      int pieces = 0;
      ASSERT_TRUE(renderUntil(output, [&] {
        if (++pieces % 3 == 0) endDirector();
        return finished > round;
      })) << "round " << round;
    }
    ASSERT_EQ(finished, round + 1) << "round " << round;
  }
  // No end is left queued once the last round is done.
  EXPECT_EQ(MainThreadQueue::pendingCount(), 0u);
}

// The dispatcher is enabled only while the first-use event is awaited and its earlier state is put
// back; a second allocation must end the process with that message; after end, a configure made
// before the next sharedManager sets the new instance's mode.
TEST(AudioManagerLifeTest, TheFirstUsePostsInitialisedAndASecondAllocationEndsTheProcess) {
  EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
  const bool wasEnabled = dispatcher->isEnabled();
  dispatcher->setEnabled(true);
  int posted = 0;
  EventListenerCustom* listener =
      dispatcher->addCustomEventListener(kVSN_AudioManagerInitialised, [&posted](EventCustom*) { ++posted; });
  // kStateNotCreated holds here only because every earlier test ended the manager.
  EXPECT_EQ(VSAudioManager::sharedManagerState(), VSAudioManager::kStateNotCreated);
  VSAudioManager* manager = VSAudioManager::sharedManager();
  EXPECT_EQ(VSAudioManager::sharedManager(), manager);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(VSAudioManager::sharedManagerState(), VSAudioManager::kStateCreated);
  EXPECT_EQ(manager->mode(), VSAudioManager::kModeFxPlusMusicIfNoOtherAudio);
  dispatcher->removeEventListener(listener);
  dispatcher->setEnabled(wasEnabled);
  // The threadsafe style runs the death statement in a freshly started run of the test binary
  // instead of a fork of this threaded process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        VSAudioManager::sharedManager();
        VSAudioManager::allocate(0);
      },
      "Attempted to allocate a second instance of a singleton.");
  VSAudioManager::end();
  VSAudioManager::configure(VSAudioManager::kModeFxOnly);
  EXPECT_EQ(VSAudioManager::sharedManager()->mode(), VSAudioManager::kModeFxOnly);
  VSAudioManager::end();
}

}  // namespace
}  // namespace vane

namespace vane {
namespace {

// Without an output device everything answers failure at once and nothing
// blocks; the run says once that it is silent. The child process starts
// OpenAL afresh with no usable backend.
TEST(AudioWithoutDeviceTest, EveryPlayFailsCleanly) {
  test::ScratchDir dir;
  const std::string sound = dir.at("tone.wav");
  ASSERT_TRUE(test::writeTone(sound, Tone()));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Passes only on exit code 0 with the missing-device log line, any further lines, then the
  // marker; naming no real OpenAL Soft backend in ALSOFT_DRIVERS leaves no device, so every load
  // and play must fail or do nothing without blocking, while the master gain still keeps the value
  // set.
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the log line, where the death test can see it
        setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
        VSAudioManager* manager = VSAudioManager::sharedManager();
        VSSoundEngine* engine = manager->soundEngine();
        bool ok = !engine->functioning();
        ok = ok && !engine->loadBuffer(0, sound);
        ok = ok && engine->playSound(0, 0, 1, 0, 1, false) == kSoundFailedEngine;
        ok = ok && engine->soundSourceForSound(0, 0) == nullptr;
        engine->setMasterGain(0.25f);
        ok = ok && engine->masterGain() == 0.25f;
        engine->stopAllSounds();
        manager->playBackgroundMusic(sound, true);
        ok = ok && !manager->isBackgroundMusicPlaying();
        manager->pauseBackgroundMusic();
        manager->resumeBackgroundMusic();
        manager->setMute(true);
        host::AudioSession::shared()->beginInterruption();
        host::AudioSession::shared()->endInterruption();
        VSAudioManager::end();
        std::fprintf(stderr, ok ? "silent and whole\n" : "misbehaved\n");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "vane: no audio output device; the game runs silent\n(.*\n)*silent and whole");
}

}  // namespace
}  // namespace vane
