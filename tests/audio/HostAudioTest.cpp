// The host's sound stand-ins under damaged files, call-outs and threads:
// whole-file decoding bounded by what a file holds, a music player looping
// a file cut short, caller numbers, the session's walks over its players
// while their delegates change the list, and a player deleted by its
// delegate on its own thread.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/platform/host/AudioFile.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/AudioSession.h"
#include "engine/platform/host/OutputCapture.h"
#include "support/AudioTestSupport.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using test::LoopbackOutput;
using test::rms;
using test::Tone;

constexpr int kRate = LoopbackOutput::kRate;

const std::string kCutMusic = VANE_SOURCE_DIR "/tests/audio/data/cut-music.ogg";

std::string writeTone(const test::ScratchDir& dir, const std::string& name, Tone tone) {
  const std::string path = dir.at(name);
  EXPECT_TRUE(test::writeTone(path, tone)) << path;
  return path;
}

// Runs `body` on a thread of its own and waits for it, far beyond the time
// it takes; a body that never comes back (a spinning loop holding a lock
// nothing can take from it) ends the test program.
template <typename Body>
auto endsWithin(Body body) {
  auto done = std::async(std::launch::async, body);
  if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    std::fprintf(stderr, "hang guard: the call never came back\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  return done.get();
}

// A FLAC file whose header claims 2^29 - 1 frames: the real `frames` of a
// tone, or (headerOnly) none at all, cut where the first frame begins.
std::string claimingFlac(const test::ScratchDir& dir, const std::string& name, int channels, bool headerOnly) {
  Tone tone;
  tone.channels = channels;
  tone.majorFormat = SF_FORMAT_FLAC;
  const std::string made = writeTone(dir, "made.flac", tone);
  std::string bytes = test::slurp(made);
  if (bytes.size() < 42 || bytes.compare(0, 4, "fLaC") != 0) return {};
  // The total sample count: the low 36 bits of the 8 bytes at 18.
  uint64_t packed = 0;
  for (int i = 0; i < 8; ++i) packed = packed << 8 | static_cast<uint8_t>(bytes[18 + i]);
  packed = (packed & ~((uint64_t{1} << 36) - 1)) | ((uint64_t{1} << 29) - 1);
  for (int i = 7; i >= 0; --i, packed >>= 8) bytes[18 + i] = static_cast<char>(packed & 0xff);
  if (headerOnly) {
    size_t at = 4;
    for (;;) {
      if (at + 4 > bytes.size()) return {};
      const auto b = [&](size_t i) { return static_cast<size_t>(static_cast<uint8_t>(bytes[i])); };
      const bool last = b(at) & 0x80;
      at += 4 + (b(at + 1) << 16 | b(at + 2) << 8 | b(at + 3));
      if (last) break;
    }
    bytes.resize(at);
  }
  return dir.write(name, bytes);
}

TEST(AudioFileDecodeTest, WhatIsKeptIsWhatTheFileHoldsNotWhatItsHeaderClaims) {
  test::ScratchDir dir;
  struct Case {
    const char* name;  // ".wav" is taken as stored, anything else decoded
    int channels;
    bool headerOnly;
  } cases[] = {
      {"claims.flac", 1, true}, {"claims.flac", 2, true}, {"claims.wav", 2, true},
      {"claims.flac", 1, false}, {"claims.wav", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.headerOnly ? " header only, " : " whole, ") + std::to_string(c.channels));
    const std::string path = claimingFlac(dir, c.name, c.channels, c.headerOnly);
    ASSERT_FALSE(path.empty());
    host::PcmData pcm;
    std::string error;
    const bool decoded = host::AudioFile::decodePcm(path, &pcm, &error);
    if (c.headerOnly) {
      EXPECT_FALSE(decoded) << "nothing decoded is no sound";
      EXPECT_NE(error.find("no sound"), std::string::npos) << error;
      EXPECT_TRUE(pcm.bytes.empty());
      continue;
    }
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(pcm.bitsPerSample, 16);
    EXPECT_EQ(pcm.channels, c.channels);
    EXPECT_EQ(pcm.bytes.size(), size_t{4410} * c.channels * 2);
    // Held for what was decoded, not for the half billion frames claimed.
    EXPECT_LE(pcm.bytes.capacity(), 2 * pcm.bytes.size());
  }
}

class HostPlayerTest : public ::testing::Test {
 protected:
  // Two seconds of a tone: plays on through everything a case does.
  std::string longMusic() {
    Tone tone;
    tone.frames = 2 * kRate;
    return writeTone(dir, "music.wav", tone);
  }
  // The session's delegate as it was, put back when the case ends.
  struct RestoreSessionDelegate {
    host::AudioSessionDelegate* kept = host::AudioSession::shared()->delegate();
    ~RestoreSessionDelegate() { host::AudioSession::shared()->setDelegate(kept); }
  };

  LoopbackOutput output;
  test::ScratchDir dir;
};

// Looping music from a file cut short: the cut resource (its header claims
// no end, every read gives nothing, going back to the top succeeds) stops
// with one line instead of spinning; an Ogg file cut halfway loops the part
// it has.
TEST_F(HostPlayerTest, ALoopingFileCutShortPlaysWhatItHasOrStopsWithOneLine) {
  ASSERT_TRUE(output.ok());
  // Three seconds of a tone over noise, which keeps the stream's pages of
  // sound well beyond its header, cut after half of them.
  const std::string wholePath = dir.at("whole.ogg");
  {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = kRate;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(wholePath.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<double> samples(3 * kRate);
    uint32_t noise = 1;
    for (size_t i = 0; i < samples.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      samples[i] = 0.4 * std::sin(2 * M_PI * 300 * i / kRate) + 0.2 * (noise / 4294967296.0 - 0.5);
    }
    sf_writef_double(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
  }
  const std::string whole = test::slurp(wholePath);
  const std::string half = dir.write("half.ogg", whole.substr(0, whole.size() / 2));

  {
    SCOPED_TRACE("nothing decodes");
    host::AudioPlayer player;
    ASSERT_TRUE(player.open(kCutMusic));
    player.setNumberOfLoops(-1);
    host::OutputCapture capture;
    EXPECT_FALSE(endsWithin([&] { return player.play(); }));
    EXPECT_FALSE(endsWithin([&] { return player.play(); })) << "tried again";
    player.setCurrentTime(0.5);
    EXPECT_FALSE(endsWithin([&] { return player.prepareToPlay(); }));
    const std::string said = capture.finish().out;
    const std::string line = kCutMusic + " gives no sound from its start";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "said more than once: " << said;
    EXPECT_FALSE(player.isPlaying());
  }
  {
    SCOPED_TRACE("half decodes");
    host::AudioPlayer player;
    ASSERT_TRUE(player.open(half));
    player.setNumberOfLoops(-1);
    ASSERT_TRUE(endsWithin([&] { return player.play(); }));
    // Two seconds: several rounds of what the cut file holds.
    for (int chunk = 0; chunk < 8; ++chunk) {
      EXPECT_GT(rms(output.render(kRate / 4)), 1000.0) << "chunk " << chunk;
      endsWithin([&] { player.pump(); return 0; });
    }
    EXPECT_TRUE(player.isPlaying());
  }
}

// Times a caller passes that no frame count holds start from the top; the
// player goes on from there.
TEST_F(HostPlayerTest, CurrentTimeOutsideTheFileStartsFromTheTop) {
  ASSERT_TRUE(output.ok());
  const std::string music = longMusic();
  const double inf = std::numeric_limits<double>::infinity();
  // The cut file claims no end: only what no frame count holds is outside it.
  const struct {
    std::string path;
    std::vector<double> outside;
  } cases[] = {{music, {std::nan(""), 1e30, -1e30, inf, -inf, 1e15, 3.0, -0.5}},
               {kCutMusic, {std::nan(""), 1e30, -1e30, inf, -inf, 1e15}}};
  for (const auto& c : cases) {
    host::AudioPlayer player;
    ASSERT_TRUE(player.open(c.path)) << c.path;
    for (double seconds : c.outside) {
      SCOPED_TRACE(c.path + " at " + std::to_string(seconds));
      player.setCurrentTime(1.0);
      player.setCurrentTime(seconds);
      EXPECT_EQ(player.currentTime(), 0.0);
    }
  }
  host::AudioPlayer player;
  ASSERT_TRUE(player.open(music));
  player.setCurrentTime(1.5);
  EXPECT_NEAR(player.currentTime(), 1.5, 1e-6);
  ASSERT_TRUE(player.play());
  EXPECT_GT(rms(output.render(kRate / 4)), 1000.0);
}

// A delegate that runs `body` when its player is paused for an
// interruption or the background.
class PausedBody : public host::AudioPlayerDelegate {
 public:
  std::function<void(host::AudioPlayer*)> body;
  void audioPlayerDidFinishPlaying(host::AudioPlayer*, bool) override {}
  void audioPlayerBeginInterruption(host::AudioPlayer* player) override {
    if (body) body(player);
  }
};

// The session pauses every playing player and tells each delegate; a
// delegate that opens players (the list grows) or drops its own (the list
// shrinks) leaves every other player paused all the same.
TEST_F(HostPlayerTest, ThePlayersListChangingUnderAPauseLeavesNoPlayerPlaying) {
  ASSERT_TRUE(output.ok());
  const std::string music = longMusic();
  host::AudioSession* session = host::AudioSession::shared();
  struct Trigger {
    const char* name;
    std::function<void()> begin, end;
  } triggers[] = {
      {"interruption", [session] { session->beginInterruption(); }, [session] { session->endInterruption(); }},
      {"background", [session] { session->setInBackground(true); }, [session] { session->setInBackground(false); }},
  };
  for (const Trigger& trigger : triggers) {
    for (const bool drops : {false, true}) {
      SCOPED_TRACE(std::string(trigger.name) + (drops ? ", a delegate drops its player" : ", a delegate opens players"));
      std::vector<std::unique_ptr<host::AudioPlayer>> opened;
      auto first = std::make_unique<host::AudioPlayer>();
      host::AudioPlayer second, third;
      PausedBody delegate;
      delegate.body = [&](host::AudioPlayer* player) {
        if (player != first.get()) return;
        if (drops) {
          first.reset();
        } else {
          for (int i = 0; i < 64; ++i) opened.push_back(std::make_unique<host::AudioPlayer>());
        }
      };
      for (host::AudioPlayer* player : {first.get(), &second, &third}) {
        ASSERT_TRUE(player->open(music));
        player->setDelegate(&delegate);
        ASSERT_TRUE(player->play());
      }
      trigger.begin();
      EXPECT_EQ(first == nullptr, drops);
      EXPECT_FALSE(second.isPlaying());
      EXPECT_FALSE(third.isPlaying());
      if (first) {
        EXPECT_FALSE(first->isPlaying());
      }
      EXPECT_LT(rms(output.render(4096), 2048, 4096), test::kSilentRms);
      delegate.body = nullptr;
      trigger.end();
    }
  }
}

// A session delegate that begins another interruption from the end of the
// last: the players stay paused for the new one, and come back at its end.
TEST_F(HostPlayerTest, AnInterruptionBegunFromTheEndOfTheLastKeepsThePlayersPaused) {
  ASSERT_TRUE(output.ok());
  host::AudioPlayer player;
  ASSERT_TRUE(player.open(longMusic()));
  struct PlaysAgain : host::AudioPlayerDelegate {
    void audioPlayerDidFinishPlaying(host::AudioPlayer*, bool) override {}
    void audioPlayerEndInterruption(host::AudioPlayer* player) override { player->play(); }
  } playsAgain;
  player.setDelegate(&playsAgain);
  struct BeginsAgain : host::AudioSessionDelegate {
    bool again = true;
    void beginInterruption() override {}
    void endInterruption() override {
      if (again) host::AudioSession::shared()->beginInterruption();
      again = false;
    }
  } beginsAgain;
  host::AudioSession* session = host::AudioSession::shared();
  RestoreSessionDelegate restore;
  session->setDelegate(&beginsAgain);
  ASSERT_TRUE(player.play());
  session->beginInterruption();
  session->endInterruption();
  EXPECT_TRUE(session->isInterrupted());
  EXPECT_FALSE(player.isPlaying()) << "given back while the new interruption holds";
  session->endInterruption();
  EXPECT_FALSE(session->isInterrupted());
  EXPECT_TRUE(player.isPlaying());
}

// A player's delegate that turns the session the other way while the walk
// tells it (ends the interruption from its begin, begins another from its
// end, and the same with the background): the walk stops at the turn, so no
// player is paused once the session has given the players back, or plays
// while it holds them; the session's delegate hears the last turn.
TEST_F(HostPlayerTest, APlayersDelegateTurningTheSessionInItsWalkLeavesEveryPlayerAsTheSessionIs) {
  ASSERT_TRUE(output.ok());
  const std::string music = longMusic();
  host::AudioSession* session = host::AudioSession::shared();
  struct Heard : host::AudioSessionDelegate {
    std::string last;
    void beginInterruption() override { last = "begin"; }
    void endInterruption() override { last = "end"; }
  } heard;
  RestoreSessionDelegate restore;
  session->setDelegate(&heard);
  // Plays its player again when given back; the first player's begin or
  // end runs its body once.
  struct Turns : host::AudioPlayerDelegate {
    host::AudioPlayer* first = nullptr;
    std::function<void()> onBegin, onEnd;
    void audioPlayerDidFinishPlaying(host::AudioPlayer*, bool) override {}
    void audioPlayerBeginInterruption(host::AudioPlayer* player) override {
      if (player == first && onBegin) std::exchange(onBegin, nullptr)();
    }
    void audioPlayerEndInterruption(host::AudioPlayer* player) override {
      player->play();
      if (player == first && onEnd) std::exchange(onEnd, nullptr)();
    }
  };
  struct Case {
    const char* name;
    std::function<void()> hold, giveBack;
    bool turnAtTheBegin;  // else at the end
    bool interruption;
  } cases[] = {
      {"an interruption ended from its begin", [session] { session->beginInterruption(); },
       [session] { session->endInterruption(); }, true, true},
      {"an interruption begun from the end of the last", [session] { session->beginInterruption(); },
       [session] { session->endInterruption(); }, false, true},
      {"the background left from its begin", [session] { session->setInBackground(true); },
       [session] { session->setInBackground(false); }, true, false},
      {"the background entered from the way back", [session] { session->setInBackground(true); },
       [session] { session->setInBackground(false); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::AudioPlayer first, second, third;
    Turns turns;
    turns.first = &first;
    for (host::AudioPlayer* player : {&first, &second, &third}) {
      ASSERT_TRUE(player->open(music));
      player->setDelegate(&turns);
      ASSERT_TRUE(player->play());
    }
    if (c.turnAtTheBegin) {
      turns.onBegin = c.giveBack;
      c.hold();
    } else {
      turns.onEnd = c.hold;
      c.hold();
      c.giveBack();
    }
    const bool held = !c.turnAtTheBegin;
    EXPECT_EQ(session->isInterrupted() || session->isInBackground(), held);
    for (host::AudioPlayer* player : {&first, &second, &third}) EXPECT_EQ(player->isPlaying(), !held);
    if (c.interruption) {
      EXPECT_EQ(heard.last, held ? "begin" : "end");
    }
    // Given back once the session lets go: every player plays again.
    if (held) c.giveBack();
    for (host::AudioPlayer* player : {&first, &second, &third}) EXPECT_TRUE(player->isPlaying());
    for (host::AudioPlayer* player : {&first, &second, &third}) player->setDelegate(nullptr);
    heard.last.clear();
  }
}

// A one-shot player whose delegate deletes it when it is done, told on
// the player's own thread: the player goes, and its thread with it.
class SelfDeleting : public host::AudioPlayerDelegate {
 public:
  std::atomic<bool> deleted{false};
  std::thread::id on;
  void audioPlayerDidFinishPlaying(host::AudioPlayer* player, bool) override {
    on = std::this_thread::get_id();
    delete player;
    deleted = true;
  }
  // Paused by the session, it plays on when given back.
  void audioPlayerEndInterruption(host::AudioPlayer* player) override { player->play(); }
};

class HostPlayerThreadsTest : public HostPlayerTest {};

TEST_F(HostPlayerThreadsTest, APlayerItsDelegateDeletesOnItsOwnThreadGoesCleanly) {
  ASSERT_TRUE(output.ok());
  Tone tone;
  tone.frames = kRate / 20;
  const std::string effect = writeTone(dir, "short.wav", tone);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    SelfDeleting delegate;
    auto* player = new host::AudioPlayer();
    ASSERT_TRUE(player->open(effect));
    player->setDelegate(&delegate);
    ASSERT_TRUE(player->play());
    // Only the player's thread pumps: the end is noticed there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!delegate.deleted && std::chrono::steady_clock::now() < deadline) {
      output.render(512);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(delegate.deleted);
    EXPECT_NE(delegate.on, std::this_thread::get_id());
  }
}

// Two players end together; each one's delegate, told on its own player's
// thread, waits until the other's is told too, then acts on the other
// player: sets its delegate, or deletes it (joining its thread). Each set
// is about a call under way that waits in turn for the setting thread:
// neither may wait for the other.
class ActsOnTheOther : public host::AudioPlayerDelegate {
 public:
  std::function<void()> act;
  std::atomic<int>* inside = nullptr;
  std::atomic<bool> finished{false};
  void audioPlayerDidFinishPlaying(host::AudioPlayer*, bool) override {
    ++*inside;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (*inside < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    act();
    finished = true;
  }
};

TEST_F(HostPlayerThreadsTest, DelegatesActingOnEachOthersPlayerAsBothEndDoNotWaitForEachOther) {
  ASSERT_TRUE(output.ok());
  Tone tone;
  tone.frames = kRate / 20;
  const std::string effect = writeTone(dir, "short.wav", tone);
  for (const bool firstDeletes : {false, true}) {
    SCOPED_TRACE(firstDeletes ? "one deletes the player whose delegate sets its own" : "each sets the other's");
    std::atomic<int> inside{0};
    ActsOnTheOther toA, toB;
    toA.inside = toB.inside = &inside;
    auto* a = new host::AudioPlayer();
    auto* b = new host::AudioPlayer();
    if (firstDeletes) {
      toA.act = [&b] {
        delete b;
        b = nullptr;
      };
    } else {
      toA.act = [&] { b->setDelegate(&toB); };
    }
    toB.act = [&] { a->setDelegate(&toA); };
    ASSERT_TRUE(a->open(effect));
    ASSERT_TRUE(b->open(effect));
    a->setDelegate(&toA);
    b->setDelegate(&toB);
    ASSERT_TRUE(a->play());
    ASSERT_TRUE(b->play());
    endsWithin([&] {
      while (!toA.finished || !toB.finished) {
        output.render(512);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    EXPECT_EQ(inside.load(), 2);
    delete a;
    delete b;
  }
}

// Players come and go on another thread, and delete themselves when done on
// their own threads, while the main thread pauses and gives back every player again
// and again: the session's walks and the players' threads share no state
// unguarded.
TEST_F(HostPlayerThreadsTest, PlayersComeAndGoOnOtherThreadsWhileTheSessionPausesThem) {
  ASSERT_TRUE(output.ok());
  Tone tone;
  tone.frames = kRate / 50;
  const std::string effect = writeTone(dir, "short.wav", tone);
  host::AudioSession* session = host::AudioSession::shared();
  std::atomic<bool> done{false};
  // Unopened: making an OpenAL context on the loopback device while this
  // thread renders it races inside the library, which the checker cannot see
  // into. Coming and going is what changes the session's list.
  std::thread churn([&] {
    for (int i = 0; i < 300; ++i) host::AudioPlayer player;
    done = true;
  });
  std::vector<std::unique_ptr<SelfDeleting>> delegates;
  for (int i = 0; i < 4; ++i) {
    delegates.push_back(std::make_unique<SelfDeleting>());
    auto* player = new host::AudioPlayer();
    ASSERT_TRUE(player->open(effect));
    player->setDelegate(delegates.back().get());
    ASSERT_TRUE(player->play());
  }
  auto allDeleted = [&] {
    for (const auto& d : delegates) {
      if (!d->deleted) return false;
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int step = 0; (!done || !allDeleted()) && std::chrono::steady_clock::now() < deadline; ++step) {
    if (step % 2 == 0) {
      session->beginInterruption();
      session->endInterruption();
    } else {
      session->setInBackground(true);
      session->setInBackground(false);
    }
    output.render(256);
  }
  churn.join();
  EXPECT_TRUE(allDeleted());
  EXPECT_FALSE(session->isInterrupted());
  EXPECT_FALSE(session->isInBackground());
}

}  // namespace
}  // namespace vane
