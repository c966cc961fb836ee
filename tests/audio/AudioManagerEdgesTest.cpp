// The audio manager at its edges: the application going inactive and coming
// back, a switched-off music channel asked to play, interrupt-group members
// that go, files that are not files, an exit without end() and an end after
// the director's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "engine/audio/VSAudioInterruptTargetGroup.h"
#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSLongAudioSource.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/audio/VSSoundSource.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/AudioFile.h"
#include "engine/platform/host/AudioSession.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/OutputCapture.h"
#include "engine/platform/host/RunLoop.h"
#include "support/AudioCallOutSupport.h"
#include "support/AudioTestSupport.h"
#include "support/FifoWriterGuard.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using test::kSilentRms;
using test::LoopbackOutput;
using test::rms;
using test::Tone;

constexpr int kRate = LoopbackOutput::kRate;

using test::writeMusic;

class ManagerEdgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(output.ok());
    VSAudioManager::end();
    manager = VSAudioManager::sharedManager();
    ASSERT_TRUE(manager->soundEngine()->functioning());
  }
  void TearDown() override { VSAudioManager::end(); }

  bool heard() { return rms(output.render(4096), 1024, 4096) > 1000.0; }
  bool silent() { return rms(output.render(4096), 1024, 4096) < kSilentRms; }
  // A second of tone as the effects' sound 0.
  bool loadOneSecondEffect() {
    Tone tone;
    tone.frames = kRate;
    const std::string effect = dir.at("loop.wav");
    return test::writeTone(effect, tone) && manager->soundEngine()->loadBuffer(0, effect);
  }

  LoopbackOutput output;
  test::ScratchDir dir;
  VSAudioManager* manager = nullptr;
};

// With "pause and resume" the music pauses when the application goes
// inactive and plays on from where it was when it comes back, unless it was
// paused or stopped meanwhile; music that was not playing stays as it was.
TEST_F(ManagerEdgesTest, PauseAndResumeBringsTheMusicBackWhereItWas) {
  host::NotificationCenter* center = host::NotificationCenter::defaultCenter();
  manager->setResignBehavior(VSAudioManager::kResignPauseAndResume, true);
  enum Meanwhile { kNothing, kPaused, kStopped, kPausedBefore };
  struct Case {
    Meanwhile meanwhile;
    bool playsAfter;
    const char* name;
  } cases[] = {{kNothing, true, "nothing meanwhile"},
               {kPaused, false, "paused while inactive"},
               {kStopped, false, "stopped while inactive"},
               {kPausedBefore, false, "paused before going inactive"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->playBackgroundMusic(writeMusic(dir, 3.0), true);
    output.render(kRate / 2);
    if (c.meanwhile == kPausedBefore) manager->pauseBackgroundMusic();
    const double at = manager->backgroundMusic()->currentTime();
    center->post(host::RunLoop::kWillResignActiveNotification);
    EXPECT_TRUE(silent());
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    if (c.meanwhile == kPaused) manager->pauseBackgroundMusic();
    if (c.meanwhile == kStopped) manager->stopBackgroundMusic();
    center->post(host::RunLoop::kDidBecomeActiveNotification);
    EXPECT_EQ(manager->isBackgroundMusicPlaying(), c.playsAfter);
    if (c.playsAfter) {
      EXPECT_NEAR(manager->backgroundMusic()->currentTime(), at, 0.05) << "from where it was";
      EXPECT_TRUE(heard());
    } else {
      EXPECT_TRUE(silent());
    }
    manager->stopBackgroundMusic();
  }
}

// While the manager is switched off its music stays silent whatever asks it
// to play: a resume, a rewind, or the end of an interruption that paused it.
TEST_F(ManagerEdgesTest, ADisabledMusicChannelStaysSilent) {
  host::AudioSession* session = host::AudioSession::shared();
  struct Case {
    const char* name;
    std::function<void()> ask;
  } cases[] = {
      {"resumed", [this] { manager->resumeBackgroundMusic(); }},
      {"rewound", [this] { manager->rewindBackgroundMusic(); }},
      {"second channel resumed", [this] { manager->audioSourceForChannel(1)->resume(); }},
      {"second channel rewound", [this] { manager->audioSourceForChannel(1)->rewind(); }},
      {"an interruption ends",
       [this, session] {
         session->beginInterruption();
         manager->setEnabled(false);
         session->endInterruption();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string music = writeMusic(dir, 3.0);
    manager->playBackgroundMusic(music, true);
    ASSERT_TRUE(manager->audioSourceForChannel(1)->load(music));
    manager->audioSourceForChannel(1)->play();
    output.render(kRate / 4);
    manager->setEnabled(false);
    EXPECT_TRUE(silent());
    c.ask();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_FALSE(manager->audioSourceForChannel(1)->isPlaying());
    EXPECT_TRUE(silent());
    manager->setEnabled(true);
    manager->rewindBackgroundMusic();
    EXPECT_TRUE(manager->isBackgroundMusicPlaying()) << "switched on again, it plays when asked";
    EXPECT_TRUE(heard());
    for (int channel = 0; channel < VSAudioManager::kChannels; ++channel) manager->audioSourceForChannel(channel)->stop();
  }
}

// Where music may not play (effects only: another application's music
// plays), a rewind puts the music back to its start without playing it, as
// a resume leaves it silent; once music may play again it plays from there.
TEST_F(ManagerEdgesTest, WhereMusicMayNotPlayARewindGoesBackWithoutPlaying) {
  manager->playBackgroundMusic(writeMusic(dir, 3.0), true);
  output.render(kRate / 2);
  manager->pauseBackgroundMusic();
  ASSERT_GT(manager->backgroundMusic()->currentTime(), 0.3);
  manager->setMode(VSAudioManager::kModeFxOnly);
  manager->rewindBackgroundMusic();
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  EXPECT_TRUE(silent());
  EXPECT_NEAR(manager->backgroundMusic()->currentTime(), 0.0, 0.01);
  manager->resumeBackgroundMusic();
  EXPECT_TRUE(silent());
  manager->setMode(VSAudioManager::kModeFxPlusMusic);
  manager->resumeBackgroundMusic();
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  EXPECT_NEAR(manager->backgroundMusic()->currentTime(), 0.0, 0.05) << "from the start";
  EXPECT_TRUE(heard());
}

// Out of sight, out of hearing, for effects too: a looping effect pauses
// while the window is hidden and plays on when it shows again; one the game
// paused itself before stays paused.
TEST_F(ManagerEdgesTest, EffectsPauseWhileTheWindowIsHidden) {
  host::AudioSession* session = host::AudioSession::shared();
  ASSERT_NE(session->delegate(), nullptr);
  VSSoundEngine* engine = manager->soundEngine();
  ASSERT_TRUE(loadOneSecondEffect());
  const unsigned int looping = engine->playSound(0, 0, 1, 0, 1, true);
  const unsigned int pausedBefore = engine->playSound(0, 0, 1, 0, 1, true);
  engine->pauseSound(pausedBefore);
  EXPECT_TRUE(heard());
  session->setInBackground(true);
  EXPECT_TRUE(silent()) << "a looping effect goes on out of sight";
  session->setInBackground(false);
  EXPECT_TRUE(heard());
  engine->stopSound(looping);
  EXPECT_TRUE(silent()) << "the one paused before came back";
  engine->stopSound(pausedBefore);
}

// What the game does to an effect while the window is hidden holds when it
// shows again: one it paused (its own pause menu) or stopped stays so, and
// a source it played anew meanwhile is its own sound, not one to resume.
TEST_F(ManagerEdgesTest, EffectsTheGameHandledOutOfSightStayAsItLeftThem) {
  host::AudioSession* session = host::AudioSession::shared();
  VSSoundEngine* engine = manager->soundEngine();
  ASSERT_TRUE(loadOneSecondEffect());
  struct Case {
    const char* name;
    std::function<void(unsigned int)> whileHidden;
  };
  const Case cases[] = {
      {"paused", [engine](unsigned int sound) { engine->pauseSound(sound); }},
      {"paused all", [engine](unsigned int) { engine->pauseAllSounds(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned int looping = engine->playSound(0, 0, 1, 0, 1, true);
    EXPECT_TRUE(heard());
    session->setInBackground(true);
    c.whileHidden(looping);
    session->setInBackground(false);
    EXPECT_TRUE(silent()) << "the game's own pause undone when the window shows";
    engine->stopSound(looping);
  }
}

// A window that shows again while an interruption holds the sound: the
// effects paused out of sight play on once the interruption ends.
TEST_F(ManagerEdgesTest, EffectsHiddenThroughAnInterruptionComeBackAtItsEnd) {
  host::AudioSession* session = host::AudioSession::shared();
  VSSoundEngine* engine = manager->soundEngine();
  ASSERT_TRUE(loadOneSecondEffect());
  const unsigned int looping = engine->playSound(0, 0, 1, 0, 1, true);
  EXPECT_TRUE(heard());
  session->setInBackground(true);
  session->beginInterruption();
  session->setInBackground(false);
  session->endInterruption();
  EXPECT_TRUE(heard()) << "the looping effect stays paused for good";
  engine->stopSound(looping);
}

// A music volume from a caller that is not a number the player takes is
// refused with one line (the music keeps its level); below 0 is silence.
TEST_F(ManagerEdgesTest, MusicVolumesThatAreNotVolumesAreRefused) {
  VSLongAudioSource* music = manager->backgroundMusic();
  manager->playBackgroundMusic(writeMusic(dir, 3.0), true);
  music->setVolume(0.5f);
  output.render(2048);
  const double half = rms(output.render(4096));
  ASSERT_GT(half, 500.0);
  for (float volume : {std::nanf(""), INFINITY, -INFINITY}) {
    SCOPED_TRACE(volume);
    host::OutputCapture capture;
    music->setVolume(volume);
    const std::string said = capture.finish().out;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(music->volume(), 0.5f);
    output.render(2048);
    EXPECT_NEAR(rms(output.render(4096)) / half, 1.0, 0.05);
  }
  music->setVolume(-1.0f);
  EXPECT_EQ(music->volume(), 0.0f);
  output.render(2048);
  EXPECT_TRUE(silent());
}

using test::BodyMember;

// A member that goes leaves every group it is in, however it goes: the
// manager's music channel at the manager's end, a reserved source its holder
// lets go, a member deleted by another member's call (or by its own), a
// group nested in another. The groups go on calling the members left.
TEST_F(ManagerEdgesTest, AMemberThatGoesLeavesEveryGroup) {
  const std::string effect = dir.at("effect.wav");
  ASSERT_TRUE(test::writeTone(effect, Tone()));
  VSAudioInterruptTargetGroup first;
  VSAudioInterruptTargetGroup second;
  BodyMember stays;

  // The music channel, at the manager's end.
  VSLongAudioSource* music = manager->backgroundMusic();
  first.addAudioInterruptTarget(music);
  second.addAudioInterruptTarget(music);
  first.addAudioInterruptTarget(&stays);
  VSAudioManager::end();
  EXPECT_FALSE(first.hasAudioInterruptTarget(music));
  EXPECT_FALSE(second.hasAudioInterruptTarget(music));
  first.setMute(true);
  second.setEnabled(false);
  EXPECT_TRUE(stays.muted);
  first.setMute(false);
  second.setEnabled(true);

  // A reserved source, when its holder lets go.
  manager = VSAudioManager::sharedManager();
  VSSoundEngine* engine = manager->soundEngine();
  ASSERT_TRUE(engine->loadBuffer(0, effect));
  VSSoundSource* reserved = engine->soundSourceForSound(0, 0);
  ASSERT_NE(reserved, nullptr);
  reserved->retain();
  first.addAudioInterruptTarget(reserved);
  second.addAudioInterruptTarget(reserved);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  reserved->release();
  EXPECT_EQ(second.audioInterruptTargetCount(), 0u);
  first.setMute(true);
  second.setMute(true);
  EXPECT_EQ(first.audioInterruptTargetCount(), 1u);

  // Members deleted from a member's own call, during the group's walk and
  // while joining; and a nested group that goes.
  struct Case {
    const char* name;
    bool deleteOther;  // else the member deletes itself
    bool whileJoining;
  } cases[] = {{"deletes the next member", true, false},
               {"deletes itself during the walk", false, false},
               {"deletes itself while joining", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VSAudioInterruptTargetGroup group;
    auto* a = new BodyMember();
    auto* b = new BodyMember();
    if (!c.whileJoining) {
      group.addAudioInterruptTarget(a);
      group.addAudioInterruptTarget(b);
      second.addAudioInterruptTarget(b);
      b->calls = 0;
    }
    BodyMember** victim = c.deleteOther ? &b : &a;
    a->body = [victim] {
      // Last, nothing of this body is touched: it may be the member's own.
      BodyMember* doomed = *victim;
      *victim = nullptr;
      delete doomed;
    };
    if (c.whileJoining) {
      group.setMute(true);
      group.addAudioInterruptTarget(a);
      EXPECT_EQ(a, nullptr);
    } else {
      group.setMute(!group.mute());
      if (b) {
        EXPECT_EQ(b->calls, 1);
      }
    }
    const size_t left = c.whileJoining ? 0u : (a ? 1u : 0u) + (b ? 1u : 0u);
    EXPECT_EQ(group.audioInterruptTargetCount(), left);
    group.setEnabled(false);
    second.setEnabled(false);
    second.setEnabled(true);
    if (a) a->body = nullptr;
    delete a;
    delete b;
    EXPECT_EQ(group.audioInterruptTargetCount(), 0u);
  }

  auto* nested = new VSAudioInterruptTargetGroup();
  nested->addAudioInterruptTarget(&stays);
  first.addAudioInterruptTarget(nested);
  delete nested;
  EXPECT_EQ(first.audioInterruptTargetCount(), 1u);
  first.setMute(false);
  EXPECT_FALSE(stays.muted);
  // A group that goes first leaves its members free to go later.
  auto* gone = new VSAudioInterruptTargetGroup();
  auto* member = new BodyMember();
  gone->addAudioInterruptTarget(member);
  delete gone;
  delete member;
}

// A FIFO, a device or a folder where a sound is expected is refused with
// one line, as an effect and as music, before anything opens it (a FIFO
// without a writer would hold the main thread for good).
TEST_F(ManagerEdgesTest, SoundsThatAreNotRegularFilesAreRefusedWithOneLine) {
  const std::string fifo = dir.at("sound.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.at("folder.wav");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  struct Case {
    std::string path;
    const char* kind;
  } cases[] = {{fifo, "a FIFO"}, {folder, "a folder"}, {"/dev/zero", "a device"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    struct Read {
      const char* name;
      std::function<bool()> call;  // whether it took the file
    } reads[] = {
        {"effect", [&] { return manager->soundEngine()->loadBuffer(0, c.path); }},
        {"music",
         [&] {
           manager->playBackgroundMusic(c.path, true);
           return manager->backgroundMusic()->state() == VSLongAudioSource::kStateLoaded;
         }},
        {"second channel", [&] { return manager->audioSourceLoad(c.path, 1)->state() != 0; }},
    };
    for (const Read& read : reads) {
      SCOPED_TRACE(read.name);
      test::FifoWriterGuard guard(fifo);
      host::OutputCapture capture;
      const bool took = read.call();
      const std::string said = capture.finish().out;
      EXPECT_FALSE(guard.stop()) << "the read waited for a writer";
      EXPECT_FALSE(took);
      EXPECT_FALSE(manager->isBackgroundMusicPlaying());
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find(c.path + " is " + c.kind + ", not a regular file"), std::string::npos) << said;
    }
    // The reader itself, for both ways in.
    test::FifoWriterGuard guard(fifo);
    host::PcmData pcm;
    std::string error;
    EXPECT_FALSE(host::AudioFile::decodePcm(c.path, &pcm, &error));
    EXPECT_EQ(error, c.path + " is " + c.kind + ", not a regular file");
    host::AudioFile file;
    EXPECT_FALSE(file.open(c.path, &error));
    EXPECT_EQ(error, c.path + " is " + c.kind + ", not a regular file");
    EXPECT_FALSE(guard.stop()) << "the reader waited for a writer";
  }
}

// The manager ended after the director was purged makes no director, nor
// does the notice of a manager made then.
TEST(AudioManagerAfterDirectorTest, StartingAndEndingAskForNoDirector) {
  VSAudioManager::end();
  Director* director = Director::getInstance();
  director->end();
  director->mainLoop();
  ASSERT_EQ(Director::peekInstance(), nullptr);
  VSAudioManager* manager = VSAudioManager::sharedManager();
  EXPECT_EQ(Director::peekInstance(), nullptr) << "made by the start's notice";
  host::AudioSession::shared()->beginInterruption();
  host::AudioSession::shared()->endInterruption();
  EXPECT_FALSE(manager->interrupted());
  VSAudioManager::end();
  EXPECT_EQ(Director::peekInstance(), nullptr) << "made by the end";
}

// A program that starts the manager on its own thread and exits without
// end() exits cleanly, whether the start has finished or not.
TEST(AudioManagerAtExitTest, AnAsynchronousStartIsJoinedAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool waitForStart : {false, true}) {
    SCOPED_TRACE(waitForStart ? "started" : "still starting");
    EXPECT_EXIT(
        {
          VSAudioManager::end();
          VSAudioManager::initAsynchronously(VSAudioManager::kModeFxOnly);
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (waitForStart && VSAudioManager::sharedManagerState() != VSAudioManager::kStateCreated &&
                 std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace vane
