// Other applications' audio and calls, heard from a private sound server the
// test starts: streams played by other processes, corked, ended; a phone
// stream interrupting the game's sound; no server at all; a server that goes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/platform/host/AudioSession.h"
#include "engine/platform/host/OutputCapture.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/host/SoundServerWatch.h"
#include "support/AudioTestSupport.h"
#include "support/ScratchDir.h"
#include "support/SoundServer.h"

namespace vane {
namespace {

using test::LoopbackOutput;
using test::rms;

constexpr int kRate = LoopbackOutput::kRate;
// Only a hang reaches this: a local server answers in milliseconds.
constexpr double kBound = 30.0;

// Polls `done` (after `step`) every few milliseconds until it holds or the
// bound passes.
bool waitFor(const std::function<bool()>& done, const std::function<void()>& step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kBound);
  while (std::chrono::steady_clock::now() < deadline) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::PrivateSoundServer::available()) GTEST_SKIP() << "the sound server is not installed";
    std::string error;
    ASSERT_TRUE(server.start(dir.mkdir("server"), &error)) << error;
    env.set("PULSE_SERVER", server.address().c_str());
    // A long tone: the streams end when the test ends them, never by themselves.
    test::Tone sound;
    sound.frequency = 8000;
    sound.frames = 8000 * 120;
    sound.amplitude = 0.1;
    tone = dir.at("tone.wav");
    ASSERT_TRUE(test::writeTone(tone, sound));
    host::AudioSession::shared()->stopWatchingSoundServer();
  }
  void TearDown() override { host::AudioSession::shared()->stopWatchingSoundServer(); }

  // Another application playing the tone; `role` as its media role.
  bool play(test::ChildProcess* player, const std::string& role = "", const std::string& env = "") {
    std::vector<std::string> args = {"/usr/bin/paplay"};
    if (!role.empty()) args.push_back("--property=media.role=" + role);
    args.push_back(tone);
    std::vector<std::string> extra = {"PULSE_SERVER=" + server.address()};
    if (!env.empty()) extra.push_back(env);
    return player->start(args, extra, dir.at("player.log"));
  }

  test::ScratchDir dir;
  test::PrivateSoundServer server;
  test::ScopedEnv env;
  std::string tone;
};

TEST_F(SoundServerTest, OtherAudioIsAnotherProcesssUncorkedStream) {
  host::SoundServerWatch watch;
  int changes = 0;
  watch.onChange = [&] { ++changes; };
  ASSERT_TRUE(watch.start(kBound));
  EXPECT_TRUE(watch.connected());
  EXPECT_FALSE(watch.otherAudioPlaying());
  auto poll = [&] { watch.poll(); };

  // A stream of this very process does not count, whatever it plays.
  {
    test::ChildProcess ours;
    ASSERT_TRUE(play(&ours, "", "PULSE_PROP=application.process.id=" + std::to_string(getpid())));
    test::ChildProcess other;
    ASSERT_TRUE(play(&other));
    ASSERT_TRUE(waitFor([&] { return watch.otherAudioPlaying(); }, poll));
    other.end();
    ASSERT_TRUE(waitFor([&] { return !watch.otherAudioPlaying(); }, poll)) << "the other stream ended";
    EXPECT_TRUE(ours.running()) << "ours still plays, unseen";
  }
  EXPECT_FALSE(watch.phoneStreamPresent());
  EXPECT_EQ(changes, 2);

  // Corked is not playing.
  test::ChildProcess stream;
  ASSERT_TRUE(stream.start({VANE_CORKABLE_STREAM}, {"PULSE_SERVER=" + server.address()}, dir.at("stream.log"), true));
  ASSERT_TRUE(waitFor([&] { return watch.otherAudioPlaying(); }, poll));
  ASSERT_TRUE(stream.send("cork\n"));
  ASSERT_TRUE(waitFor([&] { return !watch.otherAudioPlaying(); }, poll)) << "corked";
  ASSERT_TRUE(stream.send("uncork\n"));
  ASSERT_TRUE(waitFor([&] { return watch.otherAudioPlaying(); }, poll)) << "playing again";
  stream.closeInput();
  ASSERT_TRUE(waitFor([&] { return !watch.otherAudioPlaying(); }, poll)) << "its program ended";
}

TEST_F(SoundServerTest, ModeTwoStartedOverAnotherStreamKeepsItsMusicOffAndPlaysEffects) {
  LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  test::ChildProcess player;
  ASSERT_TRUE(play(&player));
  // Only once the session has heard of the stream does the game start: the
  // manager's start finds it watching already, and reads its answer.
  host::AudioSession* session = host::AudioSession::shared();
  auto poll = [session] { session->pollSoundServer(); };
  session->watchSoundServer();
  ASSERT_TRUE(waitFor([&] { return session->isOtherAudioPlaying(); }, poll));
  VSAudioManager* manager = VSAudioManager::sharedManager();
  EXPECT_TRUE(manager->isOtherAudioPlaying());
  EXPECT_FALSE(manager->willPlayBackgroundMusic());
  EXPECT_EQ(manager->audioSessionCategory(), host::AudioSession::kCategoryAmbient);

  const std::string music = dir.at("music.wav");
  const std::string effect = dir.at("effect.wav");
  test::Tone sound;
  sound.frames = kRate;
  ASSERT_TRUE(test::writeTone(music, sound));
  ASSERT_TRUE(test::writeTone(effect, sound));
  manager->playBackgroundMusic(music, true);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying()) << "the player's music plays; ours stays off";
  EXPECT_LT(rms(output.render(4096)), test::kSilentRms);
  ASSERT_TRUE(manager->soundEngine()->loadBuffer(0, effect));
  EXPECT_NE(manager->soundEngine()->playSound(0, 0, 1, 0, 1, false), kSoundFailedSource);
  EXPECT_GT(rms(output.render(4096)), 1000.0) << "effects play";
  VSAudioManager::end();

  // Started with nothing else playing, the same mode plays its music.
  player.end();
  ASSERT_TRUE(waitFor([&] { return !session->isOtherAudioPlaying(); }, poll));
  manager = VSAudioManager::sharedManager();
  EXPECT_FALSE(manager->isOtherAudioPlaying());
  EXPECT_TRUE(manager->willPlayBackgroundMusic());
  VSAudioManager::end();
}

TEST_F(SoundServerTest, APhoneStreamInterruptsUntilItEndsAndTheMusicComesBack) {
  LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  VSAudioManager* manager = VSAudioManager::sharedManager();
  ASSERT_TRUE(manager->willPlayBackgroundMusic());
  const std::string music = dir.at("music.wav");
  test::Tone sound;
  sound.frames = kRate;
  ASSERT_TRUE(test::writeTone(music, sound));
  manager->playBackgroundMusic(music, true);
  ASSERT_TRUE(manager->isBackgroundMusicPlaying());
  EXPECT_GT(rms(output.render(4096)), 1000.0);

  // What the server says reaches the game at the turns of the main loop.
  auto turn = [] { host::RunLoop::main()->runOnce(); };
  test::ChildProcess call;
  ASSERT_TRUE(play(&call, "phone"));
  ASSERT_TRUE(waitFor([&] { return manager->interrupted(); }, turn)) << "the call began an interruption";
  EXPECT_TRUE(host::AudioSession::shared()->isInterrupted());
  EXPECT_FALSE(host::AudioSession::shared()->isActive());
  EXPECT_FALSE(manager->isBackgroundMusicPlaying()) << "the call paused the music";
  // After the mixer's short fade-out.
  EXPECT_LT(rms(output.render(4096), 1024, 4096), test::kSilentRms);

  call.end();
  ASSERT_TRUE(waitFor([&] { return !manager->interrupted(); }, turn)) << "the call's end ended it";
  EXPECT_FALSE(host::AudioSession::shared()->isInterrupted());
  EXPECT_TRUE(host::AudioSession::shared()->isActive());
  EXPECT_TRUE(manager->isBackgroundMusicPlaying()) << "the music came back";
  output.render(2048);
  EXPECT_GT(rms(output.render(4096)), 1000.0);
  VSAudioManager::end();
}

// A call going on before the sound starts reaches the manager too, and its
// end makes the session active again; an interruption a caller began is
// the caller's to end, whatever calls come and go meanwhile.
TEST_F(SoundServerTest, ACallBeforeTheStartInterruptsAndTheServerEndsOnlyItsOwn) {
  LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  test::ChildProcess call;
  ASSERT_TRUE(play(&call, "phone"));
  auto poll = [] { host::AudioSession::shared()->pollSoundServer(); };
  // The session hears of the call before the manager is made, and has no
  // delegate to tell yet.
  host::AudioSession::shared()->watchSoundServer();
  ASSERT_TRUE(waitFor([] { return host::AudioSession::shared()->isInterrupted(); }, poll));
  VSAudioManager* manager = VSAudioManager::sharedManager();
  EXPECT_TRUE(host::AudioSession::shared()->isInterrupted());
  EXPECT_TRUE(manager->interrupted()) << "the manager heard of the call going on";
  call.end();
  ASSERT_TRUE(waitFor([&] { return !manager->interrupted(); }, poll)) << "the call's end ended it";
  EXPECT_TRUE(host::AudioSession::shared()->isActive());

  host::AudioSession::shared()->beginInterruption();
  ASSERT_TRUE(manager->interrupted());
  test::ChildProcess other;
  ASSERT_TRUE(play(&other));
  ASSERT_TRUE(waitFor([&] { return manager->isOtherAudioPlaying(); }, poll));
  other.end();
  ASSERT_TRUE(waitFor([&] { return !manager->isOtherAudioPlaying(); }, poll));
  EXPECT_TRUE(host::AudioSession::shared()->isInterrupted()) << "the server ended what it did not begin";
  host::AudioSession::shared()->endInterruption();
  EXPECT_FALSE(manager->interrupted());
  VSAudioManager::end();
}

// A call and a caller's interruption overlapping, in every order: the
// sound stays paused until both have ended, whichever ends first.
TEST_F(SoundServerTest, ACallAndACallersInterruptionEndOnlyWhenBothHave) {
  enum Step { kCallerBegins, kCallerEnds, kCallStarts, kCallEnds };
  const struct {
    const char* name;
    Step steps[4];
  } orders[] = {
      {"caller first, call ends first", {kCallerBegins, kCallStarts, kCallEnds, kCallerEnds}},
      {"caller first, caller ends first", {kCallerBegins, kCallStarts, kCallerEnds, kCallEnds}},
      {"call first, caller ends first", {kCallStarts, kCallerBegins, kCallerEnds, kCallEnds}},
      {"call first, call ends first", {kCallStarts, kCallerBegins, kCallEnds, kCallerEnds}},
  };
  LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  host::AudioSession* session = host::AudioSession::shared();
  VSAudioManager* manager = VSAudioManager::sharedManager();
  const std::string music = dir.at("music.wav");
  test::Tone sound;
  sound.frames = kRate;
  ASSERT_TRUE(test::writeTone(music, sound));
  manager->playBackgroundMusic(music, true);
  ASSERT_TRUE(manager->isBackgroundMusicPlaying());
  auto turn = [] { host::RunLoop::main()->runOnce(); };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    test::ChildProcess call;
    for (int i = 0; i < 4; ++i) {
      // The call's stream plays uncorked: the server's word on it is heard
      // as other audio, along with the call.
      switch (order.steps[i]) {
        case kCallerBegins:
          session->beginInterruption();
          break;
        case kCallerEnds:
          session->endInterruption();
          break;
        case kCallStarts:
          ASSERT_TRUE(play(&call, "phone"));
          ASSERT_TRUE(waitFor([&] { return session->isOtherAudioPlaying(); }, turn));
          break;
        case kCallEnds:
          call.end();
          ASSERT_TRUE(waitFor([&] { return !session->isOtherAudioPlaying(); }, turn));
          break;
      }
      const bool last = i == 3;
      EXPECT_EQ(session->isInterrupted(), !last) << "after step " << i;
      EXPECT_EQ(manager->interrupted(), !last) << "after step " << i;
      EXPECT_EQ(session->isActive(), last) << "after step " << i;
      EXPECT_EQ(manager->isBackgroundMusicPlaying(), last) << "after step " << i;
    }
  }
  VSAudioManager::end();
}

TEST_F(SoundServerTest, AMusicOffModeKeepsItsMusicOffAfterACall) {
  LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  VSAudioManager* manager = VSAudioManager::sharedManager();
  const std::string music = dir.at("music.wav");
  test::Tone sound;
  sound.frames = kRate;
  ASSERT_TRUE(test::writeTone(music, sound));
  manager->playBackgroundMusic(music, true);
  VSLongAudioSource* other = manager->audioSourceForChannel(1);
  ASSERT_TRUE(other->load(music));
  other->play();
  manager->setMode(VSAudioManager::kModeFxOnly);
  auto poll = [] { host::AudioSession::shared()->pollSoundServer(); };
  test::ChildProcess call;
  ASSERT_TRUE(play(&call, "phone"));
  ASSERT_TRUE(waitFor([&] { return manager->interrupted(); }, poll));
  EXPECT_FALSE(other->isPlaying());
  call.end();
  ASSERT_TRUE(waitFor([&] { return !manager->interrupted(); }, poll));
  EXPECT_FALSE(manager->isBackgroundMusicPlaying()) << "music may not play in this mode";
  EXPECT_TRUE(other->isPlaying()) << "the other channel plays again";
  VSAudioManager::end();
}

TEST_F(SoundServerTest, AServerThatGoesAwayEndsItsCallAndChangesNothingElse) {
  host::SoundServerWatch watch;
  ASSERT_TRUE(watch.start(kBound));
  auto poll = [&] { watch.poll(); };
  test::ChildProcess call;
  ASSERT_TRUE(play(&call, "phone"));
  ASSERT_TRUE(waitFor([&] { return watch.phoneStreamPresent() && watch.otherAudioPlaying(); }, poll));
  host::OutputCapture capture;
  server.stop();
  const bool settled = waitFor([&] { return !watch.phoneStreamPresent(); }, poll);
  for (int i = 0; i < 10; ++i) watch.poll();
  const std::string out = capture.finish().out;
  ASSERT_TRUE(settled);
  EXPECT_FALSE(watch.otherAudioPlaying());
  EXPECT_FALSE(watch.connected());
  EXPECT_EQ(out, "vane: the sound server went away; other applications' audio is no longer known\n");
}

// The session's delegate ends the watching from inside the call's
// interruption, whether the call is heard at the watch's start or by a
// later poll: the watching ends there, with the interruption it began, and
// later word from the server reaches no one.
TEST_F(SoundServerTest, ADelegateThatEndsTheWatchingFromTheCallsBeginEndsItThere) {
  struct StopsWatching : host::AudioSessionDelegate {
    int begins = 0;
    int ends = 0;
    void beginInterruption() override {
      ++begins;
      host::AudioSession::shared()->stopWatchingSoundServer();
    }
    void endInterruption() override { ++ends; }
  };
  LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  host::AudioSession* session = host::AudioSession::shared();
  auto turn = [] { host::RunLoop::main()->runOnce(); };
  for (const bool callFirst : {true, false}) {
    SCOPED_TRACE(callFirst ? "the call plays before the watch starts" : "the call comes while watching");
    StopsWatching delegate;
    struct Restore {
      host::AudioSessionDelegate* kept = host::AudioSession::shared()->delegate();
      ~Restore() { host::AudioSession::shared()->setDelegate(kept); }
    } restore;
    session->setDelegate(&delegate);
    test::ChildProcess call;
    if (callFirst) {
      ASSERT_TRUE(play(&call, "phone"));
    }
    session->watchSoundServer();
    if (!callFirst) {
      ASSERT_TRUE(play(&call, "phone"));
    }
    ASSERT_TRUE(waitFor([&] { return delegate.begins > 0; }, turn));
    EXPECT_EQ(delegate.begins, 1);
    EXPECT_EQ(delegate.ends, 1) << "the server's interruption ended with its watch";
    EXPECT_FALSE(session->isInterrupted());
    EXPECT_FALSE(session->isOtherAudioPlaying());
    call.end();
    for (int i = 0; i < 20; ++i) {
      turn();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(delegate.begins, 1);
    EXPECT_EQ(delegate.ends, 1);
  }
}

// No server at all: one line, nothing else plays, nothing interrupts.
TEST(SoundServerAbsentTest, OneLineAndNothingPlaysOrInterrupts) {
  test::ScratchDir dir;
  test::ScopedEnv env("PULSE_SERVER", ("unix:" + dir.at("no-server")).c_str());
  host::AudioSession* session = host::AudioSession::shared();
  session->stopWatchingSoundServer();
  host::OutputCapture capture;
  const auto before = std::chrono::steady_clock::now();
  session->watchSoundServer();
  session->watchSoundServer();
  for (int i = 0; i < 5; ++i) host::RunLoop::main()->runOnce();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  const std::string out = capture.finish().out;
  EXPECT_EQ(out.find("vane: no sound server reachable ("), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_FALSE(session->isOtherAudioPlaying());
  EXPECT_FALSE(session->isInterrupted());
  EXPECT_LT(took, kBound) << "no wait for a server that is not there";
  session->stopWatchingSoundServer();
}

}  // namespace
}  // namespace vane
