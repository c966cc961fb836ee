// The audio stack under the code it calls out to and the objects kept past
// their owners: engines and channels kept past their manager, delegates that
// load, remove or release from their own calls, a manager made on its own
// thread, loads during an interruption, and names only among the resources.
#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "engine/audio/AudioFacade.h"
#include "engine/audio/PlatformAudioFacade.h"
#include "engine/audio/VSAsynchBufferLoader.h"
#include "engine/audio/VSAudioInterruptTargetGroup.h"
#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSLongAudioSource.h"
#include "engine/audio/VSPropertyModifier.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/audio/VSSoundSource.h"
#include "engine/audio/AudioNotifications.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/MainThreadQueue.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/AudioSession.h"
#include "support/AudioCallOutSupport.h"
#include "support/AudioTestSupport.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using test::LoopbackOutput;
using test::Tone;

using test::isPlayed;
using test::renderUntilQueued;
using test::runMainQueue;

// The first manager's engine, kept by a fader and a reserved source past the
// manager's end, acts only on its own context: the next engine keeps its
// gain and sources, and keeps its context current when the old one goes.
TEST(AudioKeptPastEndTest, AnEngineKeptPastItsManagerActsOnlyOnItsOwnContext) {
  test::ScratchDir dir;
  const std::string tone = dir.at("tone.wav");
  ASSERT_TRUE(test::writeTone(tone, Tone()));
  VSAudioManager::end();
  VSSoundEngine* old = VSAudioManager::sharedManager()->soundEngine();
  ASSERT_TRUE(old->loadBuffer(0, tone));
  auto* fader = new VSSoundEngineFader(old, VSFloatInterpolator::kLinear, 1.0f, 0.0f);
  VSSoundSource* reserved = old->soundSourceForSound(0, 0);
  ASSERT_NE(reserved, nullptr);
  reserved->retain();
  VSAudioManager::end();

  VSSoundEngine* engine = VSAudioManager::sharedManager()->soundEngine();
  ASSERT_TRUE(engine->loadBuffer(0, tone));
  engine->setMasterGain(0.8f);
  const unsigned int played = engine->playSound(0, 0, 1, 0, 0.6f, true);
  ASSERT_TRUE(isPlayed(played));
  fader->modify(0.9f);
  reserved->setGain(0.25f);
  reserved->stop();
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.8f);
  EXPECT_NEAR(old->masterGain(), 0.1f, 1e-5);
  EXPECT_FLOAT_EQ(reserved->gain(), 0.25f);
  ALfloat gain = 0;
  alGetSourcef(played, AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.6f) << "the new engine's source of the same name";
  ALint state = 0;
  alGetSourcei(played, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);

  fader->release();  // the old engine goes
  EXPECT_EQ(alcGetCurrentContext(), engine->openALContext());
  EXPECT_TRUE(isPlayed(engine->playSound(0, 0, 1, 0, 1, false)));
  EXPECT_FALSE(reserved->attached());
  reserved->release();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  VSAudioManager::end();
}

// The music channel kept by a caller after the manager ends: its music's
// end, already on the main thread's queue, must not reach the freed manager.
TEST(AudioKeptPastEndTest, AChannelKeptPastItsManagerTellsNobodyOfItsEnd) {
  LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  test::ScratchDir dir;
  Tone tone;
  tone.frames = LoopbackOutput::kRate / 10;
  ASSERT_TRUE(test::writeTone(dir.at("short.wav"), tone));
  runMainQueue();
  VSAudioManager* manager = VSAudioManager::sharedManager();
  int finished = 0;
  manager->setBackgroundMusicCompletionListener([&finished] { ++finished; });
  VSLongAudioSource* channel = manager->backgroundMusic();
  auto* fader = new VSLongAudioSourceFader(channel, VSFloatInterpolator::kLinear, 1.0f, 0.0f);
  manager->playBackgroundMusic(dir.at("short.wav"), false);
  ASSERT_TRUE(manager->isBackgroundMusicPlaying());
  ASSERT_TRUE(renderUntilQueued(output)) << "the end is on the queue";
  VSAudioManager::end();
  EXPECT_EQ(channel->delegate(), nullptr);
  runMainQueue();
  EXPECT_EQ(finished, 0);
  fader->modify(0.5f);
  EXPECT_FLOAT_EQ(channel->volume(), 0.5f);
  fader->release();
}

// A track's end is told on the main thread a frame later: a track loaded
// meanwhile (another file, or the same one again) is not the one that
// ended, and its notice is dropped; the new track's own end is told.
TEST(AudioKeptPastEndTest, TheEndOfATrackGoneMeanwhileIsNotTold) {
  LoopbackOutput output;
  ASSERT_TRUE(output.ok());
  test::ScratchDir dir;
  test::writeMusic(dir, 0.1, "first.wav");
  test::writeMusic(dir, 0.1, "second.wav");
  runMainQueue();
  for (const char* next : {"second.wav", "first.wav"}) {
    SCOPED_TRACE(next);
    VSAudioManager::end();
    VSAudioManager* manager = VSAudioManager::sharedManager();
    int finished = 0;
    manager->setBackgroundMusicCompletionListener([&finished] { ++finished; });
    manager->playBackgroundMusic(dir.at("first.wav"), false);
    ASSERT_TRUE(renderUntilQueued(output)) << "the first track's end is on the queue";
    manager->playBackgroundMusic(dir.at(next), false);
    runMainQueue();
    EXPECT_EQ(finished, 0) << "told of the first track's end while the next plays";
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
    ASSERT_TRUE(renderUntilQueued(output)) << "the next track's end is on the queue";
    runMainQueue();
    EXPECT_EQ(finished, 1);
  }
  VSAudioManager::end();
}

// A manager made on its own thread is the session's delegate only once it
// has its engine: interruptions on the main thread meanwhile reach nobody,
// and the one going on when it becomes the delegate is heard then.
TEST(AudioManagerThreadsTest, InterruptionsWhileTheManagerIsMadeOnItsOwnThread) {
  VSAudioManager::end();
  runMainQueue();
  host::AudioSession* session = host::AudioSession::shared();
  ASSERT_EQ(MainThreadQueue::pendingCount(), 0u);
  VSAudioManager::initAsynchronously(VSAudioManager::kModeFxPlusMusic);
  // Until the manager's thread has queued its steps for the main thread (the
  // state is not asked meanwhile: asking waits while the manager is made).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (MainThreadQueue::pendingCount() < 2 && std::chrono::steady_clock::now() < deadline) {
    session->beginInterruption();
    session->endInterruption();
  }
  ASSERT_EQ(VSAudioManager::sharedManagerState(), VSAudioManager::kStateCreated);
  session->beginInterruption();
  runMainQueue();
  VSAudioManager* manager = VSAudioManager::sharedManager();
  EXPECT_NE(session->delegate(), nullptr);
  EXPECT_TRUE(manager->interrupted()) << "the call going on when it became the delegate";
  session->endInterruption();
  EXPECT_FALSE(manager->interrupted());
  EXPECT_EQ(alcGetCurrentContext(), manager->soundEngine()->openALContext());

  // Ended before its queued step runs: the step finds another manager, or none.
  VSAudioManager::end();
  VSAudioManager::initAsynchronously(VSAudioManager::kModeFxPlusMusic);
  VSAudioManager::end();
  runMainQueue();
  EXPECT_EQ(session->delegate(), nullptr);
}

// A listener of the manager's start that ends it: the end is refused with
// one line, and the start answers a live manager.
TEST(AudioManagerLifeCallOutsTest, EndingTheManagerFromItsStartNotificationIsRefused) {
  VSAudioManager::end();
  const test::AnnouncedStart start = test::startManagerHeardBy([] { VSAudioManager::end(); });
  VSAudioManager* manager = start.manager;
  EXPECT_EQ(start.heard, 1);
  EXPECT_NE(start.said.find("cannot end while its start is announced"), std::string::npos) << start.said;
  EXPECT_EQ(VSAudioManager::sharedManager(), manager);
  EXPECT_TRUE(manager->soundEngine()->functioning());
  VSAudioManager::end();
  EXPECT_EQ(VSAudioManager::sharedManagerState(), VSAudioManager::kStateNotCreated);
}

// The facade's end from a listener of the manager's start: the manager's
// end is refused there, and its device stays with it, so the sound it
// answers afterwards is heard, not a manager whose contexts went.
TEST(AudioManagerLifeCallOutsTest, EndingTheFacadeFromTheStartNotificationLeavesTheManagerWhole) {
  test::ScratchDir dir;
  const std::string tone = dir.at("tone.wav");
  ASSERT_TRUE(test::writeTone(tone, Tone()));
  vanesound::AudioFacade::end();
  const test::AnnouncedStart start = test::startManagerHeardBy([] { vanesound::AudioFacade::end(); });
  VSAudioManager* manager = start.manager;
  EXPECT_EQ(start.heard, 1);
  EXPECT_NE(start.said.find("cannot end while its start is announced"), std::string::npos) << start.said;
  EXPECT_EQ(VSAudioManager::sharedManager(), manager);
  EXPECT_TRUE(manager->soundEngine()->functioning());
  EXPECT_TRUE(isPlayed(vanesound::AudioFacade::getInstance()->playEffect(tone.c_str(), false, 1, 0, 1)));
  vanesound::AudioFacade::end();
  EXPECT_EQ(VSAudioManager::sharedGeneration(), 0u);
}

// A listener of the manager's start that calls the facade, when that start
// was the facade's first call making it: one facade is made, the listener's
// call reaches it, and the first call answers the same one.
TEST(AudioManagerLifeCallOutsTest, AFacadeCallFromTheStartNotificationMakesOneFacade) {
  vanesound::AudioFacade::end();
  EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
  const bool wasEnabled = dispatcher->isEnabled();
  dispatcher->setEnabled(true);
  int heard = 0;
  AudioFacade* seenByTheListener = nullptr;
  EventListenerCustom* listener =
      dispatcher->addCustomEventListener(kVSN_AudioManagerInitialised, [&heard, &seenByTheListener](EventCustom*) {
        ++heard;
        vanesound::AudioFacade::getInstance()->setEffectsVolume(0.5f);
        seenByTheListener = AudioFacade::sharedEngine();
      });
  vanesound::AudioFacade::getInstance()->stopAllEffects();
  dispatcher->removeEventListener(listener);
  dispatcher->setEnabled(wasEnabled);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(AudioFacade::sharedEngine(), seenByTheListener);
  EXPECT_FLOAT_EQ(vanesound::AudioFacade::getInstance()->getEffectsVolume(), 0.5f);
  vanesound::AudioFacade::end();
}

// What the manager's end lets go of may call back into the audio from its
// destructor (here the captures of the music's completion listener): it
// finds no manager listed, and what it asks for is a new one, never the
// manager going. Straight, and through the facade whose end ends the manager.
TEST(AudioManagerLifeCallOutsTest, ACallBackFromWhatTheEndLetsGoFindsNotTheManagerGoing) {
  struct CallsBackWhenGone {
    std::function<void()> call;
    ~CallsBackWhenGone() { call(); }
  };
  struct Case {
    const char* name;
    std::function<void()> callBack;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"the manager, ended itself",
       [] {
         VSAudioManager* manager = VSAudioManager::sharedManager();
         manager->stopBackgroundMusic();
         manager->soundEngine()->stopAllSounds();
       },
       [] { VSAudioManager::end(); }},
      {"the facade, ended itself", [] { vanesound::AudioFacade::getInstance()->stopBackgroundMusic(); },
       [] { vanesound::AudioFacade::end(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vanesound::AudioFacade::end();
    vanesound::AudioFacade::getInstance()->stopAllEffects();
    const unsigned going = VSAudioManager::sharedGeneration();
    ASSERT_NE(going, 0u);
    unsigned listedDuringTheEnd = going;
    auto callsBack = std::make_shared<CallsBackWhenGone>();
    callsBack->call = [&listedDuringTheEnd, &c] {
      listedDuringTheEnd = VSAudioManager::sharedGeneration();
      c.callBack();
    };
    VSAudioManager::sharedManager()->setBackgroundMusicCompletionListener([callsBack] {});
    callsBack.reset();
    c.end();
    EXPECT_EQ(listedDuringTheEnd, 0u);
    vanesound::AudioFacade::end();
    EXPECT_EQ(VSAudioManager::sharedGeneration(), 0u);
  }
}

// The end holds none of the audio's locks while what it lets go of runs: a
// destructor there that waits for a thread asking the manager, or the
// facade, something finishes.
TEST(AudioManagerEndThreadsTest, TheEndHoldsNoLockWhileWhatItLetsGoRuns) {
  struct WaitsForAThreadWhenGone {
    std::function<void()> ask;
    std::shared_ptr<std::promise<void>> answered = std::make_shared<std::promise<void>>();
    bool finished = false;
    ~WaitsForAThreadWhenGone() {
      std::future<void> done = answered->get_future();
      std::thread asker([ask = ask, answered = answered] {
        ask();
        answered->set_value();
      });
      // Far beyond the time the question takes: only a lock held across
      // this destructor keeps it waiting.
      finished = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
      *result = finished;
      if (finished) {
        asker.join();
      } else {
        asker.detach();  // it answers once the end lets go of the lock
      }
    }
    std::shared_ptr<bool> result = std::make_shared<bool>(false);
  };
  struct Case {
    const char* name;
    std::function<void()> ask;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"the manager's end", [] { VSAudioManager::sharedGeneration(); }, [] { VSAudioManager::end(); }},
      {"the facade's end", [] { AudioFacade::hasSharedEngine(); }, [] { vanesound::AudioFacade::end(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vanesound::AudioFacade::end();
    vanesound::AudioFacade::getInstance()->stopAllEffects();
    auto waits = std::make_shared<WaitsForAThreadWhenGone>();
    waits->ask = c.ask;
    const std::shared_ptr<bool> finished = waits->result;
    VSAudioManager::sharedManager()->setBackgroundMusicCompletionListener([waits] {});
    waits.reset();
    c.end();
    EXPECT_TRUE(*finished);
    vanesound::AudioFacade::end();
  }
}

// What a long source's delegate does when told of a new file: the load that
// told it answers for what is loaded afterwards.
TEST(LongSourceDelegateTest, TheDelegateMayLoadStopOrReleaseFromFileDidChange) {
  test::ScratchDir dir;
  ASSERT_TRUE(test::writeTone(dir.at("a.wav"), Tone()));
  ASSERT_TRUE(test::writeTone(dir.at("b.wav"), Tone()));
  struct Delegate : VSLongAudioSourceDelegate {
    std::function<void(VSLongAudioSource*)> body;
    int calls = 0;
    void vsAudioSourceFileDidChange(VSLongAudioSource* source) override {
      if (calls++ == 0) body(source);
    }
  };
  struct Case {
    const char* name;
    std::function<void(VSLongAudioSource*)> body;
    bool loaded;
    std::string path;
  };
  const std::string b = dir.at("b.wav");
  const Case cases[] = {
      {"loads a file that fails", [&](VSLongAudioSource* s) { EXPECT_FALSE(s->load(dir.at("missing.wav"))); },
       false, ""},
      {"loads another file", [&](VSLongAudioSource* s) { EXPECT_TRUE(s->load(b)); }, true, b},
      {"stops", [](VSLongAudioSource* s) { s->stop(); }, true, dir.at("a.wav")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* source = new VSLongAudioSource();
    Delegate delegate;
    delegate.body = c.body;
    source->setDelegate(&delegate);
    EXPECT_EQ(source->load(dir.at("a.wav")), c.loaded);
    EXPECT_EQ(source->state() == VSLongAudioSource::kStateLoaded, c.loaded);
    EXPECT_EQ(source->audioSourceFilePath(), c.path);
    source->play();
    EXPECT_EQ(source->isPlaying(), c.loaded);
    source->release();
  }
  // The delegate lets the source go: the load answers without touching it
  // afterwards.
  auto* source = new VSLongAudioSource();
  Delegate delegate;
  delegate.body = [](VSLongAudioSource* s) { s->release(); };
  source->setDelegate(&delegate);
  EXPECT_TRUE(source->load(dir.at("a.wav")));
}

// The game's own delegate on a channel of the manager ends the audio when
// told of the new file: the manager's load that told it (playing the music,
// or loading a channel) goes no further into the manager or the channel.
TEST(LongSourceDelegateTest, TheManagersLoadAfterADelegateEndedTheAudio) {
  test::ScratchDir dir;
  const std::string music = test::writeMusic(dir, 0.2);
  struct EndsTheAudio : VSLongAudioSourceDelegate {
    std::function<void()> end;
    void vsAudioSourceFileDidChange(VSLongAudioSource* /*source*/) override { end(); }
  };
  struct Case {
    const char* name;
    std::function<void()> end;
    std::function<VSLongAudioSource*(VSAudioManager*)> load;
  } cases[] = {
      {"the music, the manager ended", [] { VSAudioManager::end(); },
       [&music](VSAudioManager* m) {
         m->playBackgroundMusic(music, true);
         return nullptr;
       }},
      {"the music, the facade ended", [] { vanesound::AudioFacade::end(); },
       [&music](VSAudioManager* m) {
         m->playBackgroundMusic(music, false);
         return nullptr;
       }},
      {"a channel, the manager ended", [] { VSAudioManager::end(); },
       [&music](VSAudioManager* m) { return m->audioSourceLoad(music, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vanesound::AudioFacade::end();
    VSAudioManager* manager = VSAudioManager::sharedManager();
    EndsTheAudio delegate;
    delegate.end = c.end;
    manager->backgroundMusic()->setDelegate(&delegate);
    manager->audioSourceForChannel(1)->setDelegate(&delegate);
    EXPECT_EQ(c.load(manager), nullptr) << "the channel went with the manager";
    EXPECT_EQ(VSAudioManager::sharedGeneration(), 0u);
  }
  vanesound::AudioFacade::end();
}

// A group member whose call changes the group: nobody else is skipped, and a
// member removed before its turn hears nothing.
TEST(InterruptTargetGroupTest, MembersThatChangeTheGroupFromTheirCall) {
  using Member = test::BodyMember;
  enum Change { kRemoveSelf, kRemoveNext, kAddOne, kDeleteGroup };
  const char* names[] = {"removes itself", "removes the next", "adds a member", "deletes the group"};
  for (int change = kRemoveSelf; change <= kDeleteGroup; ++change) {
    for (bool viaMute : {true, false}) {
      SCOPED_TRACE(std::string(names[change]) + (viaMute ? " from setMute" : " from setEnabled"));
      auto* group = new VSAudioInterruptTargetGroup();
      Member a, b, c, added;
      for (Member* m : {&a, &b, &c}) group->addAudioInterruptTarget(m);
      a.calls = b.calls = c.calls = 0;
      switch (change) {
        case kRemoveSelf: a.body = [&] { group->removeAudioInterruptTarget(&a); }; break;
        case kRemoveNext: a.body = [&] { group->removeAudioInterruptTarget(&b); }; break;
        case kAddOne: a.body = [&] { group->addAudioInterruptTarget(&added); }; break;
        default: a.body = [&] { delete group; group = nullptr; }; break;
      }
      if (viaMute) {
        group->setMute(true);
      } else {
        group->setEnabled(false);
      }
      const int expected[4][3] = {{1, 1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 0, 0}};
      EXPECT_EQ(a.calls, expected[change][0]);
      EXPECT_EQ(b.calls, expected[change][1]);
      EXPECT_EQ(c.calls, expected[change][2]);
      if (change == kAddOne) {
        EXPECT_EQ(viaMute ? added.muted : !added.on, true) << "took the group's flags";
      }
      delete group;
    }
  }
}

// A preload made while a call interrupts is kept: it loads, its asynchronous
// completion says so, and it plays once the call ends.
TEST(AudioInterruptionTest, APreloadDuringAnInterruptionIsKeptForItsEnd) {
  test::ScratchDir dir;
  const std::string tone = dir.at("tone.wav");
  ASSERT_TRUE(test::writeTone(tone, Tone()));
  VSAudioManager::end();
  runMainQueue();
  VSAudioManager* manager = VSAudioManager::sharedManager();
  VSSoundEngine* engine = manager->soundEngine();
  host::AudioSession* session = host::AudioSession::shared();
  session->beginInterruption();
  ASSERT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_TRUE(engine->loadBuffer(0, tone));
  engine->loadBuffersAsynchronously({VSBufferLoadRequest{1, tone}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (engine->asynchLoadProgress() < 1.0f && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(engine->validateBufferId(0));
  EXPECT_TRUE(engine->validateBufferId(1));
  engine->setMasterGain(0.5f);
  session->endInterruption();
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
  EXPECT_TRUE(isPlayed(engine->playSound(0, 0, 1, 0, 1, false)));
  EXPECT_TRUE(isPlayed(engine->playSound(1, 0, 1, 0, 1, false)));
  runMainQueue();
  VSAudioManager::end();
}

// A sound named relative to the resources is read from there only: the
// same name in the working folder is not played as an effect nor as music.
TEST(AudioResourcePathTest, NamesAreReadOnlyFromTheResources) {
  test::ScratchDir resources;
  test::ScratchDir work;
  ASSERT_TRUE(test::writeTone(work.at("tone.wav"), Tone()));
  const char* saved = std::getenv("DOTVANE_RESOURCES");
  const std::string savedRoot = saved ? saved : "";
  char savedCwd[4096];
  ASSERT_NE(getcwd(savedCwd, sizeof(savedCwd)), nullptr);
  setenv("DOTVANE_RESOURCES", resources.path().c_str(), 1);
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  AudioFacade::end();
  vanesound::AudioFacade* facade = vanesound::AudioFacade::getInstance();
  VSAudioManager* manager = VSAudioManager::sharedManager();

  EXPECT_EQ(facade->playEffect("tone.wav", false, 1, 0, 1), kSoundFailedEngine);
  {
    // Refused with one line that names the sound.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager->soundEngine()->loadBuffer(5, "tone.wav"));
    const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("tone.wav"), std::string::npos) << said;
  }
  facade->playBackgroundMusic("tone.wav", true);
  EXPECT_FALSE(facade->isBackgroundMusicPlaying());
  EXPECT_EQ(manager->backgroundMusic()->state(), VSLongAudioSource::kStateNothingLoaded);

  // The same name among the resources plays.
  ASSERT_TRUE(test::writeTone(resources.at("tone.wav"), Tone()));
  EXPECT_TRUE(manager->soundEngine()->loadBuffer(5, "tone.wav"));
  manager->playBackgroundMusic("tone.wav", true);
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());

  AudioFacade::end();
  ASSERT_EQ(chdir(savedCwd), 0);
  if (saved) {
    setenv("DOTVANE_RESOURCES", savedRoot.c_str(), 1);
  } else {
    unsetenv("DOTVANE_RESOURCES");
  }
}

}  // namespace
}  // namespace vane
