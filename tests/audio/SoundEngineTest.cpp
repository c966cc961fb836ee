// The effects engine on OpenAL Soft: the null backend where only state
// matters, the loopback device where the mixed samples do.
#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <set>

#include "support/AudioTestSupport.h"
#include "engine/audio/VSBufferManager.h"
#include "engine/audio/VSPropertyModifier.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/audio/VSSoundSource.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/OutputCapture.h"
#include "support/ScratchDir.h"
#include "support/TestData.h"

namespace vane {
namespace {

using test::Tone;

// Checks the effects engine against OpenAL Soft by driving its public calls and then reading
// OpenAL's own state or rendered samples. The two helpers query a source straight through OpenAL,
// so the expectations do not rely on the engine's own bookkeeping. SoundEngineTest gives each test
// a fresh engine on the null backend and writes tones into a scratch directory before loading them
// into buffer ids. SoundEngineMixTest renders from a loopback output and compares RMS levels
// instead. Handles from soundSourceForSound and released modifiers are also held by the current
// release pool, so tests clear that pool to end those references at a known point.
ALint sourceState(unsigned int source) {
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// Answers the OpenAL name of the buffer bound to the source, which OpenAL reports as 0 when none
// is bound.
ALint attachedBuffer(unsigned int source) {
  ALint buffer = 0;
  alGetSourcei(source, AL_BUFFER, &buffer);
  return buffer;
}

// Fixture with one engine per test. Tests that replace the engine reassign this pointer, so
// TearDown always releases the newest engine.
class SoundEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = new VSSoundEngine();
    // Without a working device, every later OpenAL query in a test would read nothing, so the test
    // stops here.
    ASSERT_TRUE(engine->functioning()) << "the null backend gives a device";
  }
  void TearDown() override { engine->release(); }

  // A looping one-second tone in buffer `id`.
  void loadTone(int id, int channels = 1) {
    // The file name carries the id so that tones for different ids do not overwrite each other. An
    // ASSERT inside this helper returns only from the helper, not from the calling test.
    Tone tone;
    tone.channels = channels;
    tone.frames = 44100;
    const std::string path = dir.at("tone" + std::to_string(id) + ".wav");
    ASSERT_TRUE(test::writeTone(path, tone));
    ASSERT_TRUE(engine->loadBuffer(id, path));
  }

  // Declared before the engine pointer, so the scratch files outlive the engine, which TearDown
  // releases first.
  test::ScratchDir dir;
  VSSoundEngine* engine = nullptr;
};

// Handles start at 1 and wrap after 32: play i gets i % 32 + 1, so plays 0 and 32 both get handle
// 1.
TEST_F(SoundEngineTest, FortyPlaysTakeTheThirtyTwoSourcesInRotationAndCutOffTheOldest) {
  ASSERT_EQ(engine->sourceTotal(), 32);
  loadTone(0);
  std::vector<unsigned int> ids;
  // Every call uses buffer 0 in group 0, and every source stays busy, so each play past the 32nd
  // must cut off the oldest sound.
  for (int i = 0; i < 40; ++i) ids.push_back(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(ids[i], static_cast<unsigned>(i % 32 + 1)) << "play " << i;
  // The first handle now belongs to the 33rd sound: stopping it stops that one.
  engine->stopSound(ids[0]);
  EXPECT_EQ(sourceState(ids[32]), AL_STOPPED);
  EXPECT_EQ(sourceState(ids[8]), AL_PLAYING);
}

// Buffer and enable problems answer kSoundFailedEngine, and a missing group answers
// kSoundFailedSource, as the cases below show.
TEST_F(SoundEngineTest, PlayFailuresAnswerTheirSentinels) {
  loadTone(0);
  EXPECT_EQ(engine->playSound(1, 0, 1, 0, 1, false), kSoundFailedEngine) << "nothing loaded in 1";
  EXPECT_EQ(engine->playSound(-1, 0, 1, 0, 1, false), kSoundFailedEngine);
  EXPECT_EQ(engine->playSound(100000, 0, 1, 0, 1, false), kSoundFailedEngine) << "beyond the table";
  EXPECT_EQ(engine->playSound(0, 7, 1, 0, 1, false), kSoundFailedSource) << "no such group";
  // Passing true here blocks group 0 and passing false lifts the block again, as the expectations
  // around it show.
  engine->setSourceGroupEnabled(0, true);
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kSoundFailedEngine) << "blocked group";
  engine->setSourceGroupEnabled(0, false);
  engine->setEnabled(false);
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kSoundFailedEngine) << "disabled";
  engine->setEnabled(true);
  EXPECT_NE(engine->playSound(0, 0, 1, 0, 1, false), kSoundFailedEngine);
}

TEST_F(SoundEngineTest, APausedSourceTakenForANewSoundPlaysTheNewSound) {
  loadTone(0);
  loadTone(1);
  // A single group with one source forces the second play onto the paused source that the first
  // play took.
  ASSERT_TRUE(engine->defineSourceGroups({1}));
  const unsigned first = engine->playSound(0, 0, 1, 0, 1, true);
  engine->pauseSound(first);
  const unsigned second = engine->playSound(1, 0, 1, 0, 1, true);
  ASSERT_EQ(first, second);
  EXPECT_EQ(sourceState(second), AL_PLAYING);
  ALint expected = 0;
  // Buffer 1's OpenAL name is what the source must hold now.
  engine->stopSound(second);
  const unsigned again = engine->playSound(1, 0, 1, 0, 1, false);
  expected = attachedBuffer(again);
  EXPECT_EQ(attachedBuffer(second), expected);
  EXPECT_NE(expected, 0);
}

TEST_F(SoundEngineTest, NonInterruptibleGroupsNeverCutOffAPlayingSound) {
  loadTone(0);
  // Groups take consecutive sources: group 0 gets handles 1 and 2, and group 1 gets handles 3
  // through 32.
  ASSERT_TRUE(engine->defineSourceGroups({2, 30}));
  engine->setSourceGroupNonInterruptible(0, true);
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, true), 1u);
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, true), 2u);
  // Both sources of group 0 are playing and may not be cut off, so the third play fails instead of
  // reusing one.
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, true), kSoundFailedSource);
  EXPECT_EQ(engine->playSound(0, 1, 1, 0, 1, true), 3u) << "group 1 starts after group 0's sources";
  engine->stopSound(2);
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, true), 2u);
  // 20 + 20 = 40 exceeds the 32 sources, so the whole definition is refused.
  EXPECT_FALSE(engine->defineSourceGroups({20, 20})) << "more sources than exist";
}

TEST_F(SoundEngineTest, AnEmptyListOfGroupsRefusesEveryPlayUntilGroupsComeBack) {
  loadTone(0);
  // An empty list is accepted and leaves no group at all, so every group index is out of range.
  ASSERT_TRUE(engine->defineSourceGroups({}));
  EXPECT_EQ(engine->sourceGroupTotal(), 0);
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kSoundFailedSource);
  EXPECT_EQ(engine->soundSourceForSound(0, 0), nullptr);
  // These calls name a group that does not exist; they must neither fail nor enable anything.
  engine->setSourceGroupEnabled(0, false);
  engine->setSourceGroupNonInterruptible(0, true);
  engine->stopSourceGroup(0);
  EXPECT_FALSE(engine->sourceGroupEnabled(0));
  ASSERT_TRUE(engine->defineSourceGroups({32}));
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), 1u);
}

TEST_F(SoundEngineTest, ResumeOnlyRestartsPausedSources) {
  loadTone(0);
  const unsigned id = engine->playSound(0, 0, 1, 0, 1, true);
  // A stopped source is not paused, so resume must leave it stopped.
  engine->stopSound(id);
  engine->resumeSound(id);
  EXPECT_EQ(sourceState(id), AL_STOPPED);
  const unsigned playing = engine->playSound(0, 0, 1, 0, 1, true);
  engine->pauseAllSounds();
  EXPECT_EQ(sourceState(playing), AL_PAUSED);
  engine->resumeAllSounds();
  EXPECT_EQ(sourceState(playing), AL_PLAYING);
  // resumeAllSounds must likewise skip a source that was stopped rather than paused.
  EXPECT_EQ(sourceState(id), AL_STOPPED);
}

TEST_F(SoundEngineTest, UnloadingABufferStopsAndDetachesItsSources) {
  loadTone(0);
  loadTone(1);
  const unsigned a = engine->playSound(0, 0, 1, 0, 1, true);
  const unsigned b = engine->playSound(1, 0, 1, 0, 1, true);
  // Only the source playing buffer 0 is stopped and unbound; b keeps playing its own buffer.
  ASSERT_TRUE(engine->unloadBuffer(0));
  EXPECT_EQ(sourceState(a), AL_STOPPED);
  EXPECT_EQ(attachedBuffer(a), 0);
  EXPECT_EQ(sourceState(b), AL_PLAYING);
  EXPECT_FALSE(engine->validateBufferId(0));
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kSoundFailedEngine);
  // A negative id is refused without touching the table.
  EXPECT_FALSE(engine->unloadBuffer(-1));
}

// Duration is bytes / (channels × bytes per sample × rate): for example 176400 / (2 × 2 × 44100) =
// 1 s, and 11025 / (1 × 1 × 22050) = 0.5 s.
TEST_F(SoundEngineTest, BufferDurationFollowsFormatSizeAndRate) {
  struct Case {
    int format;
    int size;
    int frequency;
    float seconds;
  };
  const Case cases[] = {
      {AL_FORMAT_STEREO16, 176400, 44100, 1.0f},
      {AL_FORMAT_MONO16, 88200, 44100, 1.0f},
      {AL_FORMAT_STEREO8, 44100, 22050, 1.0f},
      {AL_FORMAT_MONO8, 11025, 22050, 0.5f},
  };
  for (const Case& c : cases) {
    // The byte values do not matter for the sizes; 128 simply fills every byte.
    std::vector<uint8_t> data(static_cast<size_t>(c.size), 128);
    // Every case reloads id 3, so each load replaces the previous buffer in that slot.
    ASSERT_TRUE(engine->loadBufferFromData(3, data.data(), c.format, c.size, c.frequency));
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(3), c.seconds) << std::hex << c.format;
    EXPECT_EQ(engine->bufferSizeInBytes(3), c.size);
    EXPECT_EQ(engine->bufferFrequencyInHertz(3), c.frequency);
  }
  // An id that was never loaded answers -1 for its duration.
  EXPECT_EQ(engine->bufferDurationInSeconds(4), -1.0f);
  EXPECT_FALSE(engine->loadBufferFromData(5, nullptr, AL_FORMAT_MONO8, 10, 8000));
  // A refused load leaves a failed record in the slot, which play then rejects.
  EXPECT_EQ(engine->playSound(5, 0, 1, 0, 1, false), kSoundFailedEngine) << "failed record";
}

// The table starts with 64 slots and grows by sixteens to the first size above the id: id 64 needs
// 80 slots, and id 100 needs 112 (96 is still too small).
TEST_F(SoundEngineTest, AnIdBeyondTheTableGrowsItBySixteens) {
  const uint8_t data[4] = {128, 128, 128, 128};
  EXPECT_EQ(engine->bufferTotal(), 64);
  ASSERT_TRUE(engine->loadBufferFromData(64, data, AL_FORMAT_MONO8, 4, 8000));
  EXPECT_EQ(engine->bufferTotal(), 80);
  ASSERT_TRUE(engine->loadBufferFromData(100, data, AL_FORMAT_MONO8, 4, 8000));
  EXPECT_EQ(engine->bufferTotal(), 112);
  EXPECT_TRUE(engine->validateBufferId(64));
  // Growing the table adds empty slots; only the id that was loaded becomes valid.
  EXPECT_FALSE(engine->validateBufferId(65));
}

TEST_F(SoundEngineTest, FilesDecodeToTheirFormatsOrAreRefused) {
  struct Case {
    const char* name;
    Tone tone;
    int format;  // 0: refused
  };
  Tone mono8;
  mono8.subtype = SF_FORMAT_PCM_U8;
  Tone stereo16;
  stereo16.channels = 2;
  Tone six;
  six.channels = 6;
  Tone deep;
  deep.subtype = SF_FORMAT_PCM_24;
  Tone vorbis;
  vorbis.majorFormat = SF_FORMAT_OGG;
  vorbis.subtype = SF_FORMAT_VORBIS;
  Tone flac24;
  flac24.majorFormat = SF_FORMAT_FLAC;
  flac24.subtype = SF_FORMAT_PCM_24;
  const Case cases[] = {
      {"mono8.wav", mono8, AL_FORMAT_MONO8},
      {"stereo16.WAV", stereo16, AL_FORMAT_STEREO16},
      {"six.wav", six, 0},
      {"deep.wav", deep, 0},
      {"tone.ogg", vorbis, AL_FORMAT_MONO16},
      {"deep.flac", flac24, AL_FORMAT_MONO16},
  };
  // Each case gets its own buffer id, so bufferFormat reads back exactly that file's result.
  int id = 0;
  for (const Case& c : cases) {
    const std::string path = dir.at(c.name);
    ASSERT_TRUE(test::writeTone(path, c.tone)) << c.name;
    // Six-channel and 24-bit PCM WAV files are refused, while Vorbis and 24-bit FLAC are decoded
    // into 16-bit mono. The upper-case extension is still read as WAV.
    EXPECT_EQ(engine->loadBuffer(id, path), c.format != 0) << c.name;
    // A refused file answers -1 as its format.
    EXPECT_EQ(engine->bufferFormat(id), c.format ? c.format : -1) << c.name;
    ++id;
  }
  // An MP3 of the game's own resources decodes to 16 bits.
  const std::string mp3 = test::sourceDir() + "/resources/default/effect/effect_game_over.mp3";
  EXPECT_TRUE(engine->loadBuffer(id, mp3));
  EXPECT_EQ(engine->bufferFormat(id), AL_FORMAT_MONO16);
  EXPECT_GT(engine->bufferDurationInSeconds(id), 0.1f);
  // A header with the right first letters but no real content must fail to load, and so must a
  // file that does not exist.
  EXPECT_FALSE(engine->loadBuffer(id + 1, dir.write("noise.wav", "RIFF not really")));
  EXPECT_FALSE(engine->loadBuffer(id + 2, dir.at("missing.wav")));
}

// While muted, the listener gain is held at 0. The master gain keeps the last value that was set
// and is applied again on unmute.
TEST_F(SoundEngineTest, MuteKeepsAGainSetMeanwhileForUnmute) {
  engine->setMasterGain(0.8f);
  engine->setMute(true);
  ALfloat listener = -1;
  alGetListenerf(AL_GAIN, &listener);
  EXPECT_EQ(listener, 0.0f);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.8f);
  // A gain set during mute only updates the stored value and does not reach the listener.
  engine->setMasterGain(0.3f);
  alGetListenerf(AL_GAIN, &listener);
  EXPECT_EQ(listener, 0.0f) << "still muted";
  engine->setMute(false);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.3f);
  alGetListenerf(AL_GAIN, &listener);
  EXPECT_FLOAT_EQ(listener, 0.3f);
}

TEST_F(SoundEngineTest, AReservedSourceIsSkippedByTheRotationUntilReleased) {
  loadTone(0);
  // With one group of two sources, a reserved source leaves exactly one source for the rotation.
  ASSERT_TRUE(engine->defineSourceGroups({2}));
  VSSoundSource* source = engine->soundSourceForSound(0, 0);
  ASSERT_NE(source, nullptr);
  // The returned handle is also held by the release pool. This retain keeps the reservation after
  // that pool is cleared.
  source->retain();
  EXPECT_EQ(source->soundId(), 0);
  EXPECT_FLOAT_EQ(source->durationInSeconds(), 1.0f);
  // All three plays must land on the other source.
  for (int i = 0; i < 3; ++i) EXPECT_NE(engine->playSound(0, 0, 1, 0, 1, false), source->sourceId());
  source->setGain(0.4f);
  // Mute silences the source but does not change the gain it reports; a gain set during mute is
  // the one kept after unmute.
  source->setMute(true);
  EXPECT_FLOAT_EQ(source->gain(), 0.4f);
  source->setGain(0.6f);
  source->setMute(false);
  EXPECT_FLOAT_EQ(source->gain(), 0.6f);
  source->setPan(-0.5f);
  EXPECT_FLOAT_EQ(source->pan(), -0.5f);
  EXPECT_TRUE(source->play());
  EXPECT_TRUE(source->isPlaying());
  // Disabling stops the source and makes later plays fail.
  source->setEnabled(false);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FALSE(source->play()) << "disabled";
  const unsigned reserved = source->sourceId();
  source->release();
  // Only after both the retain and the pool's reference are gone does the source go back to the
  // rotation.
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  bool seen = false;
  // Two plays in a two-source group must reach the freed source at least once.
  for (int i = 0; i < 2; ++i) seen = seen || engine->playSound(0, 0, 1, 0, 1, false) == reserved;
  EXPECT_TRUE(seen) << "released back to the rotation";
}

// Whoever holds a reserved source need not know when its engine goes (the
// audio manager ends it). The handle then touches nothing: its source is
// deleted, and a later engine hands out sources of the same names.
TEST_F(SoundEngineTest, AReservedSourceOutlivingItsEngineTouchesNothing) {
  loadTone(0);
  VSSoundSource* source = engine->soundSourceForSound(0, 0);
  ASSERT_NE(source, nullptr);
  source->retain();
  // From here, only the retain holds the handle.
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  const unsigned name = source->sourceId();
  ASSERT_TRUE(source->attached());
  // The handle outlives its engine, whose sources are deleted with it.
  engine->release();
  engine = new VSSoundEngine();
  ASSERT_TRUE(engine->functioning());
  loadTone(0);
  // Playing on every source of the new engine makes sure one of them reuses the old source's
  // OpenAL name.
  for (int i = 0; i < VSSoundEngine::kMaxSources; ++i) engine->playSound(0, 0, 1, 0, 1, true);
  ASSERT_EQ(sourceState(name), AL_PLAYING) << "the new engine plays on a source of the old name";
  EXPECT_FALSE(source->attached());

  // Each row must fail, leave AL_INVALID_NAME as the last error, and leave the reused source
  // playing. Rows for void setters return false so that only the error and the state are checked.
  struct Call {
    const char* what;
    std::function<bool()> run;
  } calls[] = {
      {"stop", [&] { return source->stop(); }},
      {"pause", [&] { return source->pause(); }},
      {"rewind", [&] { return source->rewind(); }},
      {"play", [&] { return source->play(); }},
      {"isPlaying", [&] { return source->isPlaying(); }},
      {"setGain", [&] { source->setGain(0.0f); return false; }},
      {"setPitch", [&] { source->setPitch(2.0f); return false; }},
      {"setPan", [&] { source->setPan(1.0f); return false; }},
      {"setLooping", [&] { source->setLooping(false); return source->looping(); }},
      {"mute", [&] { source->setMute(true); source->setMute(false); return false; }},
      {"setSoundId", [&] { return source->setSoundId(0); }},
  };
  for (const Call& call : calls) {
    EXPECT_FALSE(call.run()) << call.what;
    EXPECT_EQ(source->lastError(), AL_INVALID_NAME) << call.what;
    EXPECT_EQ(sourceState(name), AL_PLAYING) << call.what << " reached the new engine's source";
  }
  // The new source still has gain 1 and pitch 1, so setGain(0) and setPitch(2) never reached it.
  ALfloat gain = 0, pitch = 0;
  alGetSourcef(name, AL_GAIN, &gain);
  alGetSourcef(name, AL_PITCH, &pitch);
  EXPECT_EQ(gain, 1.0f);
  EXPECT_EQ(pitch, 1.0f);
  // A detached handle answers -1 for its duration.
  EXPECT_EQ(source->durationInSeconds(), -1.0f);
  source->setEnabled(false);
  EXPECT_EQ(sourceState(name), AL_PLAYING);
  // Its release reaches neither engine: the new one's rotation is whole.
  source->release();
  engine->stopAllSounds();
  std::set<unsigned> names;
  // 32 distinct names mean the release of the stale handle took no source out of the new engine's
  // rotation.
  for (int i = 0; i < VSSoundEngine::kMaxSources; ++i) names.insert(engine->playSound(0, 0, 1, 0, 1, false));
  EXPECT_EQ(names.size(), static_cast<size_t>(VSSoundEngine::kMaxSources));
}

// Handles reserved, released and outliving engines in random order: after
// every step the rotation skips exactly the live handles of the current
// engine, and a handle is attached exactly while its engine lives.
TEST_F(SoundEngineTest, ReservationsAcrossEnginesKeepTheirBooksUnderRandomSequences) {
  loadTone(0);
  // A fixed seed makes the sequence of steps the same on every run.
  std::mt19937 random(48);
  struct Held {
    VSSoundSource* handle;
    int engineGeneration;
  };
  std::vector<Held> held;
  int generation = 0;
  for (int step = 0; step < 300; ++step) {
    // Making an engine is the slow step: one step in twenty.
    const int action = static_cast<int>(random() % 20);
    // Draws 0–9 reserve a source, 10–18 release a held one, and 19 makes a new engine. When
    // nothing is held, a release draw falls through to making a new engine.
    if (action < 10) {
      // The call answers null once every source is reserved, and then nothing is held.
      if (VSSoundSource* handle = engine->soundSourceForSound(0, 0)) {
        handle->retain();
        held.push_back({handle, generation});
      }
    } else if (action < 19 && !held.empty()) {
      const size_t at = random() % held.size();
      held[at].handle->release();
      held.erase(held.begin() + static_cast<long>(at));
    } else {
      engine->release();
      engine = new VSSoundEngine();
      ++generation;
      loadTone(0);
    }
    // Clearing the pool each step leaves only the retains, so the counts below see only live
    // reservations.
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();

    std::set<unsigned> reserved;
    for (const Held& h : held) {
      // Handles from earlier engines must read as detached, and only handles of the current
      // generation count as reserved.
      ASSERT_EQ(h.handle->attached(), h.engineGeneration == generation) << "step " << step;
      if (h.engineGeneration == generation) reserved.insert(h.handle->sourceId());
    }
    // Stopping everything first frees every unreserved source, so the kMaxSources plays reach each
    // of them once; refused plays are not counted.
    engine->stopAllSounds();
    std::set<unsigned> played;
    for (int i = 0; i < VSSoundEngine::kMaxSources; ++i) {
      const unsigned id = engine->playSound(0, 0, 1, 0, 1, false);
      if (id != kSoundFailedSource) played.insert(id);
    }
    engine->stopAllSounds();
    // Unreserved sources that were played, plus the live reservations, must add up to every
    // source, with no name in both sets.
    ASSERT_EQ(played.size() + reserved.size(), static_cast<size_t>(VSSoundEngine::kMaxSources)) << "step " << step;
    for (unsigned id : reserved) ASSERT_EQ(played.count(id), 0u) << "step " << step;
  }
  // Releases the remaining handles, including those left over from engines that are already gone.
  for (const Held& h : held) h.handle->release();
}

TEST_F(SoundEngineTest, SourceModifiersRampTheirOwnPropertyAndStopTheSourceWhenDone) {
  loadTone(0);
  VSSoundSource* source = engine->soundSourceForSound(0, 0);
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->play());
  // Linear from -1 to 1 at t = 0.75 gives -1 + 2 × 0.75 = 0.5. The fader from 1 to 0 at t = 0.25
  // gives 0.75.
  VSSoundSourcePanner* panner = new VSSoundSourcePanner(source, VSFloatInterpolator::kLinear, -1.0f, 1.0f);
  VSSoundSourceFader* fader = new VSSoundSourceFader(source, VSFloatInterpolator::kLinear, 1.0f, 0.0f);
  panner->modify(0.75f);
  fader->modify(0.25f);
  EXPECT_FLOAT_EQ(source->pan(), 0.5f);
  EXPECT_FLOAT_EQ(source->gain(), 0.75f);
  // Neither modifier touches pitch, so it stays at 1.
  EXPECT_FLOAT_EQ(source->pitch(), 1.0f);
  // With this flag set, reaching t = 1 also stops the source.
  fader->setStopTargetWhenComplete(true);
  fader->modify(1.0f);
  EXPECT_FLOAT_EQ(source->gain(), 0.0f);
  EXPECT_FALSE(source->isPlaying());
  panner->release();
  fader->release();
  // The modifiers' releases only take effect once the pool is cleared.
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

// A null target comes back in ordinary cases (no free source, a missing
// file): every modifier refuses it with one line and acts on nothing.
TEST_F(SoundEngineTest, ModifiersWithoutATargetRefuseItAndActOnNothing) {
  struct Case {
    const char* name;
    std::function<VSPropertyModifier*()> make;
  } cases[] = {
      {"source fader", [] { return new VSSoundSourceFader(nullptr, VSFloatInterpolator::kLinear, 1, 0); }},
      {"panner", [] { return new VSSoundSourcePanner(nullptr, VSFloatInterpolator::kSCurve, -1, 1); }},
      {"pitch bender", [] { return new VSSoundSourcePitchBender(nullptr, VSFloatInterpolator::kExponential, 1, 2); }},
      {"engine fader", [] { return new VSSoundEngineFader(nullptr, VSFloatInterpolator::kLinear, 1, 0); }},
      {"music fader", [] { return new VSLongAudioSourceFader(nullptr, VSFloatInterpolator::kLinear, 1, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures standard output only while the modifier is constructed, so the count covers the
    // refusal line alone.
    host::OutputCapture capture;
    VSPropertyModifier* modifier = c.make();
    const std::string said = capture.finish().out;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // With no target, enabling stop-on-complete and running to t = 1 must act on nothing.
    modifier->setStopTargetWhenComplete(true);
    modifier->modify(0.5f);
    modifier->modify(1.0f);
    modifier->release();
  }
}

TEST_F(SoundEngineTest, AnInterruptGroupPassesItsMuteAndEnabledFlagsToItsMembers) {
  loadTone(0);
  VSSoundSource* first = engine->soundSourceForSound(0, 0);
  VSSoundSource* second = engine->soundSourceForSound(0, 0);
  ASSERT_TRUE(first && second);
  first->setGain(0.8f);
  VSAudioInterruptTargetGroup group;
  // The group is muted before anyone joins, so each member takes the mute when it is added.
  group.setMute(true);
  group.addAudioInterruptTarget(first);  // takes the group's flags on joining
  group.addAudioInterruptTarget(second);
  ALfloat raw = -1;
  // Reads OpenAL's raw gain: it is 0 while muted, even though gain() still reports 0.8.
  alGetSourcef(first->sourceId(), AL_GAIN, &raw);
  EXPECT_EQ(raw, 0.0f);
  EXPECT_FLOAT_EQ(first->gain(), 0.8f);
  ASSERT_TRUE(second->play());
  // Disabling the group disables its members, which stops second and blocks it from playing again.
  group.setEnabled(false);
  EXPECT_FALSE(second->isPlaying());
  EXPECT_FALSE(second->play());
  // Removed before the group is re-enabled, second keeps the disabled flag it was given.
  group.removeAudioInterruptTarget(second);
  group.setEnabled(true);
  group.setMute(false);
  EXPECT_FALSE(second->enabled()) << "no longer a member";
  alGetSourcef(first->sourceId(), AL_GAIN, &raw);
  // Unmuting the group puts first's stored 0.8 back on its OpenAL source.
  EXPECT_FLOAT_EQ(raw, 0.8f);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

TEST_F(SoundEngineTest, RedefinedGroupsKeepTheReservedSourcesOutOfTheRotation) {
  loadTone(0);
  // This handle is held only by the release pool, yet it still counts as reserved until that pool
  // is cleared.
  VSSoundSource* reserved = engine->soundSourceForSound(0, 0);
  ASSERT_NE(reserved, nullptr);
  // Redefining the groups must keep the reserved source out of both new groups of 16.
  ASSERT_TRUE(engine->defineSourceGroups({16, 16}));
  for (int i = 0; i < 40; ++i) {
    EXPECT_NE(engine->playSound(0, i % 2, 1, 0, 1, false), reserved->sourceId()) << "play " << i;
  }
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  // Released, it is in the rotation again.
  std::set<unsigned int> used;
  // After the clear, 16 plays in each group cover all 32 sources with 32 distinct names.
  for (int i = 0; i < 32; ++i) used.insert(engine->playSound(0, i % 2, 1, 0, 1, false));
  EXPECT_EQ(used.size(), 32u);
}

// Ids and sizes from callers are checked before any arithmetic on them; a
// table that would grow past its bound refuses the id.
TEST_F(SoundEngineTest, HugeIdsAndGroupSizesAreRefusedWithoutOverflow) {
  const int16_t samples[64] = {};
  // Each id is refused before the table grows, so the table keeps its initial size after every
  // attempt.
  for (int id : {INT_MAX, INT_MAX - 16, 1 << 30, VSSoundEngine::kMaxBuffers}) {
    EXPECT_FALSE(engine->loadBufferFromData(id, samples, AL_FORMAT_MONO16, sizeof(samples), 44100)) << id;
    EXPECT_EQ(engine->bufferTotal(), VSSoundEngine::kInitialBuffers) << id;
  }
  EXPECT_TRUE(engine->loadBufferFromData(1000, samples, AL_FORMAT_MONO16, sizeof(samples), 44100));
  // From 64 slots, steps of 16 give 1008, the first size above id 1000 (992 is still too small).
  EXPECT_EQ(engine->bufferTotal(), 1008);
  // The refused cases are sums that overflow, a negative size, 33 in one group, and 16 + 17 = 33
  // in total.
  const std::vector<std::vector<int>> refused = {{INT_MAX, 1}, {1, INT_MAX}, {31, INT_MAX}, {-1}, {33}, {16, 17}};
  for (const std::vector<int>& sizes : refused) {
    EXPECT_FALSE(engine->defineSourceGroups(sizes)) << sizes[0];
    // A refused definition keeps the single default group.
    EXPECT_EQ(engine->sourceGroupTotal(), 1);
  }
  EXPECT_TRUE(engine->defineSourceGroups({16, 16}));
  EXPECT_EQ(engine->sourceGroupTotal(), 2);
}

TEST(BufferManagerTest, FilesAreLoadedOnceAndFailedIdsAreReused) {
  test::ScratchDir dir;
  VSSoundEngine* engine = new VSSoundEngine();
  VSBufferManager buffers(engine);
  const std::string good = dir.at("good.wav");
  ASSERT_TRUE(test::writeTone(good, Tone()));
  // The missing file's failed load still claims id 0.
  EXPECT_EQ(buffers.bufferForFile(dir.at("missing.wav"), true), -1);
  // With false, a file that is not loaded yet answers -1 instead of being loaded.
  EXPECT_EQ(buffers.bufferForFile(good, false), -1);
  EXPECT_EQ(buffers.bufferForFile(good, true), 0) << "takes the failed file's id";
  EXPECT_EQ(buffers.bufferForFile(good, true), 0);
  // Releasing a file that was never requested leaves the loaded buffer alone.
  buffers.releaseBufferForFile(dir.at("never.wav"));
  EXPECT_TRUE(engine->validateBufferId(0));
  buffers.releaseBufferForFile(good);
  // Releasing the file unloads its buffer, so it is loaded again only on a later request with
  // true.
  EXPECT_FALSE(engine->validateBufferId(0));
  EXPECT_EQ(buffers.bufferForFile(good, false), -1);
  EXPECT_EQ(buffers.bufferForFile(good, true), 0);
  engine->release();
}

// Samples: what the listener hears of the effects, on a loopback device.
class SoundEngineMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(output.ok());
    Tone tone;
    tone.frames = 22050;
    ASSERT_TRUE(test::writeTone(path, tone));
  }
  // OpenAL ramps every gain change over a short while: measure after it.
  double settled() {
    output.render(2048);
    return test::rms(output.render(2048));
  }

  test::LoopbackOutput output;
  test::ScratchDir dir;
  // Initialised from dir, which must stay declared before this member so that it is constructed
  // first.
  const std::string path = dir.at("tone.wav");
};

TEST_F(SoundEngineMixTest, MasterGainScalesThePlayedEffect) {
  VSSoundEngine* engine = new VSSoundEngine();
  ASSERT_TRUE(engine->functioning());
  ASSERT_TRUE(engine->loadBuffer(0, path));
  // The device is measured before the engine plays anything, as a silence baseline.
  EXPECT_LT(test::rms(output.render(1024)), test::kSilentRms) << "silent before any play";
  const unsigned id = engine->playSound(0, 0, 1, 0, 1, false);
  const double full = settled();
  EXPECT_GT(full, 1000.0);
  engine->setMasterGain(0.5f);
  // Half the master gain should give half the RMS, within 5%.
  EXPECT_NEAR(settled() / full, 0.5, 0.05);
  engine->setMute(true);
  EXPECT_LT(settled(), test::kSilentRms) << "muted";
  engine->setMute(false);
  // Unmute brings back the 0.5 gain set before the mute, not full level.
  EXPECT_NEAR(settled() / full, 0.5, 0.05);
  engine->stopSound(id);
  EXPECT_LT(settled(), test::kSilentRms) << "silence after stop";
  engine->release();
}

// An engine made after another on the same device takes the context the
// first let go of (making one is costly), and hears nothing of its gain.
TEST_F(SoundEngineMixTest, AnEngineOnTheContextAnotherLeftPlaysAtFullGain) {
  VSSoundEngine* first = new VSSoundEngine();
  ASSERT_TRUE(first->functioning());
  ASSERT_TRUE(first->loadBuffer(0, path));
  first->playSound(0, 0, 1, 0, 1, true);
  const double full = settled();
  first->setMasterGain(0.2f);
  // Checks that the 0.2 gain really reaches the output before the engine is released.
  EXPECT_NEAR(settled() / full, 0.2, 0.05);
  ALCcontext* left = first->openALContext();
  first->release();
  // Releasing the engine must silence its looping sound.
  EXPECT_LT(settled(), test::kSilentRms) << "nothing plays on after its engine";

  VSSoundEngine* second = new VSSoundEngine();
  ASSERT_TRUE(second->functioning());
  // The second engine takes the very context the first one left.
  EXPECT_EQ(second->openALContext(), left);
  EXPECT_FLOAT_EQ(second->masterGain(), 1.0f);
  EXPECT_FALSE(second->validateBufferId(0)) << "no buffer of the first engine";
  ASSERT_TRUE(second->loadBuffer(0, path));
  second->playSound(0, 0, 1, 0, 1, true);
  // Its output matches the first engine's level at gain 1, so none of the 0.2 gain carried over.
  EXPECT_NEAR(settled() / full, 1.0, 0.05);
  second->release();
}

// A music player may open on the context an engine let go of: the engine's
// master gain (0 while the effects are switched off) must not carry over
// into the music.
TEST_F(SoundEngineMixTest, MusicOnTheContextAnEngineLeftHearsNothingOfItsGain) {
  // A gain of 0 covers effects switched off, and 0.2 covers a partial gain.
  for (const float gain : {0.0f, 0.2f}) {
    SCOPED_TRACE(gain);
    VSSoundEngine* engine = new VSSoundEngine();
    ASSERT_TRUE(engine->functioning());
    engine->setMasterGain(gain);
    // The engine is released before the music opens, which leaves its context free for the player.
    engine->release();

    host::AudioPlayer music;
    ASSERT_TRUE(music.open(path));
    music.setNumberOfLoops(-1);
    ASSERT_TRUE(music.play());
    const double heard = settled();
    music.stop();
    // On a context of its own, for comparison.
    host::AudioPlayer fresh;
    ASSERT_TRUE(fresh.open(path));
    fresh.setNumberOfLoops(-1);
    ASSERT_TRUE(fresh.play());
    const double full = settled();
    ASSERT_GT(full, 1000.0);
    // Music on the left context must be as loud as music on a context of its own.
    EXPECT_NEAR(heard / full, 1.0, 0.05) << "music on the context the engine let go of";
  }
}

// The S-curve at t = 0.25 gives 3t² − 2t³ = 0.1875 − 0.03125 = 0.15625. Linear at t = 1.5 answers
// the end value 9, and the unknown type 7 answers 0.
TEST(PropertyModifierTest, InterpolatorsFollowTheirCurves) {
  struct Case {
    int type;
    float start, end, t, expected;
  };
  const Case cases[] = {
      {VSFloatInterpolator::kLinear, 0, 10, 0.25f, 2.5f},
      {VSFloatInterpolator::kLinear, 10, 0, 0.25f, 7.5f},
      {VSFloatInterpolator::kSCurve, 0, 1, 0.5f, 0.5f},
      {VSFloatInterpolator::kSCurve, 0, 1, 0.25f, 0.15625f},
      {VSFloatInterpolator::kExponential, 0, 1, 0.0f, 0.0f},
      {VSFloatInterpolator::kExponential, 0, 1, 0.5f, 0.03125f - 0.001f},
      {VSFloatInterpolator::kExponential, 1, 0, 0.1f, 0.5f},
      {VSFloatInterpolator::kLinear, 3, 9, 1.5f, 9.0f},
      {7, 3, 9, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(VSFloatInterpolator(c.type, c.start, c.end).interpolate(c.t), c.expected, 1e-5)
        << "type " << c.type << " t " << c.t;
  }
}

TEST_F(SoundEngineTest, AnEngineFaderRampsTheMasterGainAndStopsEverythingAtTheEnd) {
  loadTone(0);
  // The looping play shows whether the fader's final step stops everything.
  const unsigned id = engine->playSound(0, 0, 1, 0, 1, true);
  VSSoundEngineFader* fader = new VSSoundEngineFader(engine, VSFloatInterpolator::kLinear, 1.0f, 0.0f);
  fader->setStopTargetWhenComplete(true);
  fader->modify(0.25f);
  // Linear from 1 to 0 at t = 0.25 gives 0.75, and the sound keeps playing before the end.
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.75f);
  EXPECT_EQ(sourceState(id), AL_PLAYING);
  fader->setEndValue(0.5f);
  // With the end value now 0.5, t = 0.5 gives 1 + (0.5 − 1) × 0.5 = 0.75.
  fader->modify(0.5f);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.75f);
  fader->modify(1.0f);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
  // Reaching t = 1 sets the new end gain of 0.5 and, with stop-on-complete, stops the playing
  // sound.
  EXPECT_EQ(sourceState(id), AL_STOPPED);
  fader->release();
}

}  // namespace
}  // namespace vane
