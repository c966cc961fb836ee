#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Scheduler.h"

namespace vane {
namespace {

// A target with two selectors that record what they were handed.
struct Target : Ref {
  void tick(float t) { ticks.push_back(t); }
  void tock(float t) { tocks.push_back(t); }
  void update(float dt) { updates.push_back(dt); }
  std::vector<float> ticks;
  std::vector<float> tocks;
  std::vector<float> updates;
};

// Sets a flag when destroyed; lets tests see when a timer's callback goes.
struct Guard {
  explicit Guard(bool* dead) : dead(dead) {}
  ~Guard() { *dead = true; }
  bool* dead;
};

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override { scheduler = new Scheduler(); }
  void TearDown() override { scheduler->release(); }

  // A per-frame callback that appends `name` to the run order.
  SchedulerFunc logs(const std::string& name) {
    return [this, name](float) { order.push_back(name); };
  }

  Scheduler* scheduler = nullptr;
  std::vector<std::string> order;
  int targets[8] = {};  // addresses used as plain targets
};

TEST_F(SchedulerTest, TimersFireWithTheirAccumulatedElapsedTime) {
  const unsigned forever = Scheduler::kRepeatForever;
  struct Case {
    const char* name;
    float interval;
    unsigned repeat;
    float delay;
    float timeScale;
    std::vector<float> deltas;  // the first update after scheduling only starts the count
    std::vector<float> fired;
    bool scheduledAfter;
  };
  const Case cases[] = {
      {"every frame", 0, forever, 0, 1, {1, 0.5f, 0.25f, 0.125f}, {0.5f, 0.25f, 0.125f}, true},
      {"every frame, scaled", 0, forever, 0, 2, {1, 0.25f, 0.125f}, {0.5f, 0.25f}, true},
      {"once after a delay", 0, 0, 0.5f, 1, {1, 0.25f, 0.25f, 0.25f}, {0.5f}, false},
      {"once, delay overshot", 0, 0, 0.5f, 1, {0, 0.75f, 1}, {0.75f}, false},
      {"three shots", 1, 2, 0, 1, {0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {1, 1, 1}, false},
      {"interval excess dropped", 0.5f, forever, 0, 1, {0, 0.375f, 0.375f, 0.375f, 0.375f}, {0.75f, 0.75f}, true},
      {"delay excess carried", 1, 1, 0.5f, 1, {0, 0.75f, 0.5f, 0.25f, 1}, {0.75f, 1}, false},
      {"forever after a delay", 0.5f, forever, 0.25f, 1, {0, 0.25f, 0.25f, 0.25f}, {0.25f, 0.5f}, true},
      // An interval or delay that is not a finite number lasts as 0 does:
      // never reached, it would leave the timer scheduled for good.
      {"interval not a number", NAN, 1, 0, 1, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f}, false},
      {"infinite interval", INFINITY, 1, 0, 1, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f}, false},
      {"infinite delay", 0, 0, INFINITY, 1, {0, 0.5f, 0.5f}, {0.5f}, false},
  };
  for (const Case& c : cases) {
    auto* s = new Scheduler();
    s->setTimeScale(c.timeScale);
    std::vector<float> fired;
    s->scheduleCallback([&fired](float t) { fired.push_back(t); }, &fired, c.interval, c.repeat, c.delay, false, "k");
    for (float dt : c.deltas) s->update(dt);
    EXPECT_EQ(fired, c.fired) << c.name;
    EXPECT_EQ(s->isScheduled("k", &fired), c.scheduledAfter) << c.name;
    s->release();
  }
}

// A scale that is not a finite number >= 0 would stop every timer for good
// after one frame; it is refused with one line and the old scale stays.
TEST_F(SchedulerTest, TimeScalesThatAreNoFiniteNumberAtLeastZeroAreRefused) {
  for (float bad : {NAN, INFINITY, -INFINITY, -1.0f, -1e-30f}) {
    auto* s = new Scheduler();
    s->setTimeScale(0.5f);
    testing::internal::CaptureStdout();
    s->setTimeScale(bad);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s->getTimeScale(), 0.5f) << bad;
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
    int ticks = 0, once = 0;
    s->scheduleCallback([&ticks](float) { ++ticks; }, &ticks, 0.1f, Scheduler::kRepeatForever, 0, false, "tick");
    s->scheduleCallback([&once](float) { ++once; }, &once, 0, 0, 0.1f, false, "once");
    for (int i = 0; i < 6; ++i) s->update(0.2f);  // 0.1 s a frame once scaled
    EXPECT_EQ(ticks, 5) << bad;
    EXPECT_EQ(once, 1) << bad;
    s->release();
  }
  // Zero stops time on purpose, and is taken.
  scheduler->setTimeScale(0);
  EXPECT_EQ(scheduler->getTimeScale(), 0);
}

TEST_F(SchedulerTest, SelectorTimersCallTheirTargetAndCanBeRemoved) {
  Target& target = *new Target();
  scheduler->scheduleSelectorForever(selectorOf(&Target::tick), &target, 0, false);
  scheduler->scheduleSelector(selectorOf(&Target::tock), &target, 0.5f, 0, 0, false);
  scheduler->update(0);
  scheduler->update(0.25f);
  scheduler->update(0.25f);
  EXPECT_EQ(target.ticks, (std::vector<float>{0.25f, 0.25f}));
  EXPECT_EQ(target.tocks, std::vector<float>{0.5f});
  EXPECT_FALSE(scheduler->isScheduled(selectorOf(&Target::tock), &target));

  scheduler->unscheduleSelector(selectorOf(&Target::tick), &target);
  EXPECT_FALSE(scheduler->isScheduled(selectorOf(&Target::tick), &target));
  scheduler->update(0.25f);
  EXPECT_EQ(target.ticks.size(), 2u);

  // Bad arguments are refused and change nothing.
  scheduler->scheduleSelectorForever(nullptr, &target, 0, false);
  scheduler->scheduleSelectorForever(selectorOf(&Target::tick), nullptr, 0, false);
  scheduler->scheduleCallback([](float) {}, &target, 0, false, "");
  scheduler->unscheduleSelector(nullptr, &target);
  scheduler->unscheduleCallback("", &target);
  scheduler->unscheduleAllForTarget(nullptr);
  scheduler->update(0.25f);
  scheduler->update(0.25f);
  EXPECT_EQ(target.ticks.size(), 2u);
  target.release();
}

TEST_F(SchedulerTest, SchedulingAgainChangesOnlyTheInterval) {
  Target& target = *new Target();
  scheduler->scheduleSelectorForever(selectorOf(&Target::tick), &target, 1, false);
  scheduler->scheduleSelectorForever(selectorOf(&Target::tock), &target, 0, false);
  std::vector<float> keyed;
  scheduler->scheduleCallback([&keyed](float t) { keyed.push_back(t); }, &target, 1, false, "key");
  scheduler->update(0);
  scheduler->update(0.5f);
  // Same selector, same key: new interval, same elapsed time, same place.
  scheduler->scheduleSelectorForever(selectorOf(&Target::tick), &target, 0.75f, false);
  scheduler->scheduleCallback([](float) { FAIL() << "the first callback stays"; }, &target, 0.75f, false, "key");
  scheduler->update(0.25f);
  EXPECT_EQ(target.ticks, std::vector<float>{0.75f});
  EXPECT_EQ(keyed, std::vector<float>{0.75f});
  EXPECT_EQ(target.tocks, (std::vector<float>{0.5f, 0.25f}));
  scheduler->unscheduleAllForTarget(&target);
  target.release();
}

TEST_F(SchedulerTest, PerFrameUpdatesRunByPriorityThenArrival) {
  const int priorities[] = {5, -3, 0, INT_MIN, 0, 5, -3};
  const char* names[] = {"5a", "-3a", "0a", "min", "0b", "5b", "-3b"};
  for (int i = 0; i < 7; ++i) scheduler->schedulePerFrame(logs(names[i]), &targets[i], priorities[i], false);
  scheduler->update(0.5f);
  EXPECT_EQ(order, (std::vector<std::string>{"min", "-3a", "-3b", "0a", "0b", "5a", "5b"}));

  order.clear();
  scheduler->unscheduleUpdate(&targets[1]);
  scheduler->unscheduleUpdate(&targets[7]);  // never scheduled: nothing
  scheduler->update(0.5f);
  EXPECT_EQ(order, (std::vector<std::string>{"min", "-3b", "0a", "0b", "5a", "5b"}));
}

TEST_F(SchedulerTest, ScheduleUpdateCallsTheTargetsUpdateWithTheScaledDelta) {
  Target& target = *new Target();
  scheduler->scheduleUpdate(&target, Scheduler::kPriorityLowest, false);
  scheduler->setTimeScale(0.5f);
  scheduler->update(0.5f);
  scheduler->update(1);
  EXPECT_EQ(target.updates, (std::vector<float>{0.25f, 0.5f}));
  scheduler->unscheduleUpdate(&target);
  target.release();
}

TEST_F(SchedulerTest, ChangingAPriorityComparesWithTheEntrysOwnPriority) {
  scheduler->schedulePerFrame(logs("a"), &targets[0], 1, false);
  scheduler->schedulePerFrame(logs("b"), &targets[1], 5, false);
  scheduler->schedulePerFrame(logs("c"), &targets[2], 5, false);
  // b asks again for its own priority: it keeps its place.
  scheduler->schedulePerFrame(logs("b"), &targets[1], 5, false);
  scheduler->update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));

  // c asks for the priority of the list's first entry: it moves.
  order.clear();
  scheduler->schedulePerFrame(logs("c"), &targets[2], 1, false);
  scheduler->schedulePerFrame(logs("b"), &targets[1], -1, false);
  scheduler->update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(SchedulerTest, PerFrameChangesDuringTheTick) {
  // a unschedules b (which then does not run) and itself, then schedules itself
  // again (it survives); it also asks to move c to priority 10, paused.
  scheduler->schedulePerFrame(
      [this](float) {
        order.push_back("a");
        scheduler->unscheduleUpdate(&targets[1]);
        scheduler->unscheduleUpdate(&targets[0]);
        scheduler->schedulePerFrame(logs("a2"), &targets[0], -2, false);
        scheduler->schedulePerFrame(logs("c2"), &targets[2], 10, true);
      },
      &targets[0], -2, false);
  scheduler->schedulePerFrame(logs("b"), &targets[1], -1, false);
  scheduler->schedulePerFrame(logs("c"), &targets[2], 3, false);
  scheduler->schedulePerFrame(logs("d"), &targets[3], 4, false);
  scheduler->update(0);
  // c was paused within the tick, before its turn.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "d"}));

  // The change of priority was refused: c stays before d, paused, with its old callback.
  order.clear();
  scheduler->unscheduleUpdate(&targets[0]);
  scheduler->resumeTarget(&targets[2]);
  scheduler->update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"c", "d"}));
}

TEST_F(SchedulerTest, TimerRemovedDuringItsOwnStepLivesUntilTheStepEnds) {
  bool dead = false;
  auto guard = std::make_shared<Guard>(&dead);
  scheduler->scheduleCallback(
      [this, guard, &dead](float) {
        order.push_back("self");
        scheduler->unscheduleCallback("self", &targets[0]);
        EXPECT_FALSE(dead);
        EXPECT_EQ(guard.use_count(), 2);  // the timer still holds its callback; the call runs on a copy
      },
      &targets[0], 0, false, "self");
  guard.reset();
  scheduler->scheduleCallback(logs("next"), &targets[0], 0, false, "next");
  scheduler->update(0);
  scheduler->update(0.25f);
  EXPECT_TRUE(dead);
  EXPECT_EQ(order, (std::vector<std::string>{"self", "next"}));
  EXPECT_FALSE(scheduler->isScheduled("self", &targets[0]));
}

// A retry timer: a one-shot timer that removes itself and schedules a new one
// under the same name from its own callback. Only the timer that fired may
// end; the new one must fire in its turn.
struct Retrier : Ref {
  void retry(float) {
    if (++fired < 3) {
      scheduler->unscheduleSelector(selectorOf(&Retrier::retry), this);
      scheduler->scheduleSelector(selectorOf(&Retrier::retry), this, 0, 0, 0.05f, false);
    }
  }
  Scheduler* scheduler = nullptr;
  int fired = 0;
};

TEST_F(SchedulerTest, OneShotTimerReArmedInItsOwnCallbackFiresAgain) {
  Retrier& retrier = *new Retrier();
  retrier.scheduler = scheduler;
  scheduler->scheduleSelector(selectorOf(&Retrier::retry), &retrier, 0, 0, 0.05f, false);
  int keyed = 0;
  std::function<void(float)> again = [&](float) {
    if (++keyed < 3) {
      scheduler->unscheduleCallback("retry", &targets[0]);
      scheduler->scheduleCallback(again, &targets[0], 0, 0, 0.05f, false, "retry");
    }
  };
  scheduler->scheduleCallback(again, &targets[0], 0, 0, 0.05f, false, "retry");
  for (int frame = 0; frame < 60; ++frame) scheduler->update(1.0f / 60);
  EXPECT_EQ(retrier.fired, 3);
  EXPECT_EQ(keyed, 3);
  // The last shot did not re-arm: nothing is left behind.
  EXPECT_FALSE(scheduler->isScheduled(selectorOf(&Retrier::retry), &retrier));
  EXPECT_FALSE(scheduler->isScheduled("retry", &targets[0]));
  retrier.release();
}

TEST_F(SchedulerTest, RemovingAnEarlierTimerKeepsTheWalkOnTheFollowingOne) {
  scheduler->scheduleCallback(logs("first"), &targets[0], 0, false, "first");
  scheduler->scheduleCallback(
      [this](float) {
        order.push_back("second");
        scheduler->unscheduleCallback("first", &targets[0]);
      },
      &targets[0], 0, false, "second");
  scheduler->scheduleCallback(logs("third"), &targets[0], 0, false, "third");
  scheduler->update(0);
  scheduler->update(0.25f);
  scheduler->update(0.25f);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "second", "third"}));
}

TEST_F(SchedulerTest, TargetThatDropsAllItsTimersDuringTheTick) {
  scheduler->scheduleCallback(
      [this](float) {
        order.push_back("a");
        scheduler->unscheduleAllForTarget(&targets[0]);
      },
      &targets[0], 0, false, "a");
  scheduler->scheduleCallback(logs("a-later"), &targets[0], 0, false, "a-later");
  scheduler->scheduleCallback(logs("b"), &targets[1], 0, false, "b");
  scheduler->update(0);
  scheduler->update(0.25f);
  scheduler->update(0.25f);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "b"}));

  // The emptied target can be scheduled afresh.
  order.clear();
  scheduler->scheduleCallback(logs("again"), &targets[0], 0, false, "again");
  scheduler->update(0);
  scheduler->update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "b", "again"}));
}

TEST_F(SchedulerTest, PausedTargetsKeepTheirElapsedTime) {
  std::vector<float> fired;
  auto record = [&fired](float t) { fired.push_back(t); };
  scheduler->scheduleCallback(record, &targets[0], 1, false, "timer");
  scheduler->schedulePerFrame(logs("frame"), &targets[0], 0, false);
  scheduler->update(0);
  scheduler->update(0.5f);
  scheduler->pauseTarget(&targets[0]);
  EXPECT_TRUE(scheduler->isTargetPaused(&targets[0]));
  // A new timer of a paused target stays paused too.
  scheduler->scheduleCallback(record, &targets[0], 0, false, "new");
  order.clear();
  scheduler->update(5);
  EXPECT_TRUE(fired.empty());
  EXPECT_TRUE(order.empty());
  scheduler->resumeTarget(&targets[0]);
  scheduler->update(0.5f);
  // "timer" reaches its interval with 0.5 + 0.5; "new" only starts counting.
  EXPECT_EQ(fired, std::vector<float>{1});
  EXPECT_EQ(order, std::vector<std::string>{"frame"});
}

TEST_F(SchedulerTest, UnscheduleAllWithMinPriority) {
  scheduler->schedulePerFrame(logs("action manager"), &targets[0], INT_MIN, false);
  scheduler->schedulePerFrame(logs("negative with timer"), &targets[1], -5, false);
  scheduler->scheduleCallback(logs("timer"), &targets[1], 0, false, "t");
  scheduler->schedulePerFrame(logs("zero"), &targets[2], 0, false);
  scheduler->schedulePerFrame(logs("positive"), &targets[3], 3, false);
  scheduler->unscheduleAllWithMinPriority(0);
  scheduler->update(0);
  scheduler->update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"action manager", "action manager"}));
  order.clear();
  scheduler->unscheduleAll();
  scheduler->update(0);
  EXPECT_TRUE(order.empty());
}

TEST_F(SchedulerTest, UnscheduleAllFromATimerDuringTheTick) {
  scheduler->schedulePerFrame(logs("frame"), &targets[3], 0, false);
  scheduler->scheduleCallback(
      [this](float) {
        order.push_back("a");
        scheduler->unscheduleAll();
      },
      &targets[0], 0, false, "a");
  scheduler->scheduleCallback(logs("a2"), &targets[0], 0, false, "a2");
  scheduler->scheduleCallback(logs("b"), &targets[1], 0, false, "b");
  scheduler->update(0);
  scheduler->update(0);
  scheduler->update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"frame", "frame", "a"}));
}

TEST_F(SchedulerTest, QueuedFunctionsRunLastInQueueOrder) {
  scheduler->schedulePerFrame(
      [this](float) {
        order.push_back("frame");
        scheduler->performFunctionInMainThread([this] {
          order.push_back("queued by frame");
          scheduler->performFunctionInMainThread([this] { order.push_back("queued by queued"); });
        });
      },
      &targets[0], INT_MIN, false);
  scheduler->scheduleCallback(logs("timer"), &targets[1], 0, false, "t");
  scheduler->performFunctionInMainThread([this] { order.push_back("queued before"); });
  scheduler->update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"frame", "queued before", "queued by frame"}));
  order.clear();
  scheduler->unscheduleUpdate(&targets[0]);
  scheduler->update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"timer", "queued by queued"}));
}

TEST_F(SchedulerTest, DestroyingTheSchedulerReleasesEveryTimer) {
  bool dead = false;
  auto guard = std::make_shared<Guard>(&dead);
  auto* s = new Scheduler();
  s->scheduleCallback([guard](float) {}, &targets[0], 0, false, "k");
  s->schedulePerFrame([guard](float) {}, &targets[1], 1, false);
  guard.reset();
  EXPECT_FALSE(dead);
  s->release();
  EXPECT_TRUE(dead);
}

// Runs `onDeath` when destroyed: a callback's capture whose destructor calls
// back into the scheduler, as a node's does.
struct CallsBackWhenDestroyed {
  explicit CallsBackWhenDestroyed(std::function<void()> onDeath) : onDeath(std::move(onDeath)) {}
  ~CallsBackWhenDestroyed() { onDeath(); }
  std::function<void()> onDeath;
};

// Functions still queued when the scheduler goes are dropped with it; one's
// capture queues more (and unschedules) as it goes, into the dying scheduler.
TEST_F(SchedulerTest, QueuedFunctionsDroppedWithTheSchedulerMayQueueMoreAsTheyGo) {
  auto* s = new Scheduler();
  int dropped = 0;
  int ran = 0;
  auto queuesMore = std::make_shared<CallsBackWhenDestroyed>([s, &dropped, &ran] {
    ++dropped;
    for (int i = 0; i < 40; ++i) s->performFunctionInMainThread([&ran] { ++ran; });
    s->unscheduleAll();
  });
  s->performFunctionInMainThread([queuesMore] {});
  for (int i = 0; i < 3; ++i) s->performFunctionInMainThread([&ran] { ++ran; });
  queuesMore.reset();
  s->release();
  EXPECT_EQ(1, dropped);
  EXPECT_EQ(0, ran);
}

// A timer whose function's destructor unschedules timers of the same target
// (or the same one again) while the scheduler is removing it: each removal
// lets go of the timer only after it is done with its books.
TEST_F(SchedulerTest, ACaptureDestroyedByARemovalMayUnscheduleAgain) {
  struct Case {
    const char* name;
    std::function<void(Scheduler*, void*)> fromTheDestructor;
    std::function<void(Scheduler*, void*)> removal;
  };
  const Case cases[] = {
      {"unscheduleCallback, then the target's timers",
       [](Scheduler* s, void* t) { s->unscheduleAllForTarget(t); },
       [](Scheduler* s, void* t) { s->unscheduleCallback("held", t); }},
      {"unscheduleCallback, then the same timer", [](Scheduler* s, void* t) { s->unscheduleCallback("held", t); },
       [](Scheduler* s, void* t) { s->unscheduleCallback("held", t); }},
      {"unscheduleAllForTarget, then again", [](Scheduler* s, void* t) { s->unscheduleAllForTarget(t); },
       [](Scheduler* s, void* t) { s->unscheduleAllForTarget(t); }},
      {"unscheduleAll, then the target's timers", [](Scheduler* s, void* t) { s->unscheduleAllForTarget(t); },
       [](Scheduler* s, void*) { s->unscheduleAll(); }},
      {"unscheduleAll, then everything again", [](Scheduler* s, void*) { s->unscheduleAll(); },
       [](Scheduler* s, void*) { s->unscheduleAll(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* target = &targets[0];
    int destroyed = 0;
    auto capture = std::make_shared<CallsBackWhenDestroyed>([&, target] {
      ++destroyed;
      c.fromTheDestructor(scheduler, target);
    });
    scheduler->scheduleCallback([capture](float) {}, target, 0, false, "held");
    scheduler->scheduleCallback(logs("other"), target, 0, false, "other");
    scheduler->scheduleCallback(logs("elsewhere"), &targets[1], 0, false, "elsewhere");
    capture.reset();
    c.removal(scheduler, target);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(scheduler->isScheduled("held", target));
    scheduler->unscheduleAll();
    order.clear();
  }
}

// The director's end: a per-frame callback whose capture removes another
// target's update and timers when the scheduler lets it go.
TEST_F(SchedulerTest, UnscheduleAllSurvivesCapturesThatRemoveOthers) {
  int destroyed = 0;
  auto capture = std::make_shared<CallsBackWhenDestroyed>([this, &destroyed] {
    ++destroyed;
    scheduler->unscheduleAllForTarget(&targets[1]);
    scheduler->unscheduleUpdate(&targets[2]);
  });
  scheduler->schedulePerFrame([capture](float) {}, &targets[0], -1, false);
  scheduler->schedulePerFrame(logs("b"), &targets[1], -1, false);
  scheduler->schedulePerFrame(logs("c"), &targets[2], -1, false);
  scheduler->scheduleCallback(logs("t"), &targets[1], 0, false, "t");
  capture.reset();
  scheduler->unscheduleAll();
  EXPECT_EQ(destroyed, 1);
  scheduler->update(0);
  EXPECT_TRUE(order.empty());
}

TEST_F(SchedulerTest, UpdateFromInsideItsOwnCallbacksIsRefused) {
  int frames = 0;
  scheduler->schedulePerFrame(
      [this, &frames](float) {
        ++frames;
        scheduler->update(1);  // "skip ahead"
      },
      &targets[0], 0, false);
  scheduler->scheduleCallback(
      [this](float) {
        order.push_back("timer");
        scheduler->update(1);
      },
      &targets[1], 0, false, "t");
  scheduler->update(0);
  scheduler->update(0);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(order, (std::vector<std::string>{"timer"}));
}

// A scheduler held only by its owner, which lets it go from a timer or an
// update: it lives until its step ends, and the step still runs what follows.
TEST_F(SchedulerTest, ASchedulerReleasedByItsOwnCallbackKeepsItselfUntilTheStepEnds) {
  for (bool fromATimer : {false, true}) {
    SCOPED_TRACE(fromATimer ? "timer" : "per-frame update");
    auto* own = new Scheduler();
    // The second update, the first in which timers fire.
    int runs = 0;
    const int releaseAt = fromATimer ? 1 : 2;
    auto end = [own, &runs, releaseAt](float) {
      if (++runs == releaseAt) own->release();
    };
    if (fromATimer) {
      own->scheduleCallback(end, &targets[0], 0, false, "end");
    } else {
      own->schedulePerFrame(end, &targets[0], 0, false);
    }
    own->scheduleCallback(logs("later"), &targets[1], 0, false, "later");
    own->update(0);
    own->update(0);
    EXPECT_EQ(order, (std::vector<std::string>{"later"}));
    order.clear();
  }
}

TEST_F(SchedulerTest, APerFrameUpdateReplacedFromInsideItselfTakesEffect) {
  void* target = &targets[0];
  bool oldDead = false;
  auto old = std::make_shared<Guard>(&oldDead);
  scheduler->schedulePerFrame(
      [this, target, old, &oldDead](float) {
        order.push_back("old");
        scheduler->unscheduleUpdate(target);
        scheduler->schedulePerFrame(logs("new"), target, 0, false);
        EXPECT_FALSE(oldDead) << "the running function's captures went";
      },
      target, 0, false);
  old.reset();
  scheduler->update(0);
  EXPECT_TRUE(oldDead);
  scheduler->update(0);
  scheduler->update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"old", "new", "new"}));

  // Replaced by a timer, at another priority, then removed again in the
  // same update: the removal wins.
  order.clear();
  scheduler->scheduleCallback(
      [this, target](float) {
        scheduler->unscheduleUpdate(target);
        scheduler->schedulePerFrame(logs("newer"), target, 5, false);
        scheduler->unscheduleUpdate(target);
        scheduler->schedulePerFrame(logs("newest"), target, -5, false);
        scheduler->unscheduleCallback("swap", target);
      },
      target, 0, false, "swap");
  scheduler->schedulePerFrame(logs("zero"), &targets[1], 0, false);
  scheduler->update(0);
  scheduler->update(0);  // the timer fires
  scheduler->update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"new", "zero", "new", "zero", "newest", "zero"}));
}

TEST_F(SchedulerTest, ATimerThatPausesItsTargetStopsTheTargetsOtherTimers) {
  scheduler->scheduleCallback(
      [this](float) {
        order.push_back("pauser");
        scheduler->pauseTarget(&targets[0]);
      },
      &targets[0], 0, false, "pauser");
  scheduler->scheduleCallback(logs("after"), &targets[0], 0, false, "after");
  scheduler->scheduleCallback(logs("other"), &targets[1], 0, false, "other");
  scheduler->update(0);
  scheduler->update(0.1f);
  EXPECT_EQ(order, (std::vector<std::string>{"pauser", "other"}));
}

}  // namespace
}  // namespace vane
