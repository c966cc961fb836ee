#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/host/Clock.h"
#include "engine/platform/host/DisplayLink.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/RunLoop.h"

namespace vane {
namespace host {
namespace {

TEST(DisplayLink, FrameIntervalFromAnimationInterval) {
  struct Case {
    double seconds;
    int interval;
  };
  const Case cases[] = {
      {1.0 / 60, 1}, {1.0 / 30, 2}, {0.25, 15}, {1.0 / 20, 3}, {1.0, 60},
      // Below one refresh the link still ticks every refresh.
      {1.0 / 120, 1}, {0.0, 1}, {-1.0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayLink::frameIntervalFor(c.seconds), c.interval) << c.seconds;
  }
}

TEST(DisplayLink, FiresEveryIntervalRefreshesOnlyWhileScheduled) {
  RunLoop loop(nullptr);
  int ticks = 0;
  DisplayLink link([&] { ++ticks; });
  link.setFrameInterval(15);
  for (int i = 0; i < 30; ++i) loop.runOnce();
  EXPECT_EQ(ticks, 0) << "an unscheduled link must not fire";
  link.addToRunLoop(&loop);
  for (int i = 0; i < 45; ++i) loop.runOnce();
  EXPECT_EQ(ticks, 3);
  link.invalidate();
  EXPECT_FALSE(link.isScheduled());
  EXPECT_EQ(loop.getDisplayLinkCount(), 0u);
  for (int i = 0; i < 30; ++i) loop.runOnce();
  EXPECT_EQ(ticks, 3);
  link.setFrameInterval(0);
  EXPECT_EQ(link.getFrameInterval(), 1);
}

TEST(RunLoop, TerminationSignalsAreNotedForTheNextRefreshAndClosingRestoresDefaults) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    RunLoop::catchTerminationSignals(true);
    ASSERT_FALSE(RunLoop::terminationRequested());
    ASSERT_EQ(std::raise(signal), 0) << signal;
    EXPECT_TRUE(RunLoop::terminationRequested()) << signal;
    RunLoop::catchTerminationSignals(false);
    EXPECT_FALSE(RunLoop::terminationRequested()) << signal;
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
  }
}

TEST(RunLoop, LinkReplacedFromItsOwnCallbackIsSafe) {
  RunLoop loop(nullptr);
  int oldTicks = 0, newTicks = 0;
  std::unique_ptr<DisplayLink> replacement;
  std::unique_ptr<DisplayLink> link;
  link.reset(new DisplayLink([&] {
    ++oldTicks;
    // What a new animation interval does: drop this link, schedule another.
    link->invalidate();
    replacement.reset(new DisplayLink([&] { ++newTicks; }));
    replacement->addToRunLoop(&loop);
  }));
  link->addToRunLoop(&loop);
  loop.runOnce();
  loop.runOnce();
  loop.runOnce();
  EXPECT_EQ(oldTicks, 1);
  EXPECT_EQ(newTicks, 2);
  EXPECT_EQ(loop.getDisplayLinkCount(), 1u);
  link.reset();  // destroying an invalidated link is harmless
  replacement.reset();  // destroying a scheduled link removes it
  EXPECT_EQ(loop.getDisplayLinkCount(), 0u);
}

TEST(RunLoop, RunEndsWithTheExitCodeGivenToQuit) {
  FixedStepClock clock;
  RunLoop loop(&clock);
  int ticks = 0;
  DisplayLink link([&] {
    if (++ticks == 5) loop.quit(3);
  });
  link.addToRunLoop(&loop);
  EXPECT_EQ(loop.run(), 3);
  EXPECT_EQ(ticks, 5);
}

// What is still queued when the run ends is dropped; a dropped function's
// captures may queue another as they go (a queue full to its capacity, so
// growing it moves the storage a clear would still be walking).
TEST(RunLoop, FunctionsQueuedWhileTheQueueIsDroppedAreDroppedToo) {
  struct QueuesWhenGone {
    QueuesWhenGone(RunLoop* loop, int* gone, int again) : loop(loop), gone(gone), again(again) {}
    ~QueuesWhenGone() {
      ++*gone;
      if (again == 0) return;
      auto next = std::make_shared<QueuesWhenGone>(loop, gone, again - 1);
      loop->performOnNextTurn([next] {});
    }
    RunLoop* loop;
    int* gone;
    int again;
  };
  FixedStepClock clock;
  RunLoop loop(&clock);
  int gone = 0;
  int ran = 0;
  for (int i = 0; i < 4; ++i) {
    auto capture = std::make_shared<QueuesWhenGone>(&loop, &gone, 2);
    loop.performOnNextTurn([capture, &ran] { ++ran; });
  }
  loop.quit(0);
  EXPECT_EQ(loop.run(), 0);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(loop.pendingCount(), 0u);
  EXPECT_EQ(gone, 4 * 3);
}

// A refresh runs what was queued before it, in order; what those calls queue
// waits for the next refresh. A call that quits leaves the rest unrun, and
// their captures go after the walk (one queues again as it goes: dropped
// when the run ends).
TEST(RunLoop, PendingCallsRunFromTheirOwnBatch) {
  struct QueuesWhenGone {
    QueuesWhenGone(RunLoop* loop, std::string* log) : loop(loop), log(log) {}
    ~QueuesWhenGone() {
      log->append("gone;");
      std::string* l = log;
      loop->performOnNextTurn([l] { l->append("late;"); });
    }
    RunLoop* loop;
    std::string* log;
  };
  FixedStepClock clock;
  RunLoop loop(&clock);
  std::string log;
  loop.performOnNextTurn([&] {
    log += "a;";
    loop.performOnNextTurn([&] { log += "c;"; });
  });
  loop.performOnNextTurn([&] { log += "b;"; });
  loop.runOnce();
  EXPECT_EQ(log, "a;b;");
  EXPECT_EQ(loop.pendingCount(), 1u);
  loop.runOnce();
  EXPECT_EQ(log, "a;b;c;");

  log.clear();
  loop.performOnNextTurn([&] { loop.quit(5); });
  {
    auto capture = std::make_shared<QueuesWhenGone>(&loop, &log);
    loop.performOnNextTurn([capture, &log] { log += "unrun;"; });
  }
  loop.runOnce();
  EXPECT_EQ(log, "gone;");
  EXPECT_EQ(loop.pendingCount(), 1u);
  EXPECT_EQ(loop.run(), 5);
  EXPECT_EQ(loop.pendingCount(), 0u);
  EXPECT_EQ(log, "gone;");
}

// A pending call deletes the loop that runs it (against the destructor's
// note): the refresh stops there, and a run returns 0 at once.
TEST(RunLoop, ALoopDeletedByItsOwnPendingCallStopsThere) {
  for (bool inRun : {false, true}) {
    SCOPED_TRACE(inRun ? "run" : "one refresh");
    FixedStepClock clock;
    auto* loop = new RunLoop(&clock);
    std::string log;
    loop->performOnNextTurn([&] {
      log += "deletes;";
      delete loop;
    });
    loop->performOnNextTurn([&] { log += "after;"; });
    if (inRun) EXPECT_EQ(loop->run(), 0);
    else loop->runOnce();
    EXPECT_EQ(log, "deletes;");
  }
}

void noteNothing(int) {}

// What the process was started with is what catching leaves alone (a
// signal set to be ignored, as nohup does with SIGHUP) or puts back when it
// ends (any other action).
TEST(RunLoop, TerminationSignalsKeepWhatTheProcessWasStartedWith) {
  struct Case {
    int signal;
    void (*inherited)(int);
    bool caught;
  } cases[] = {
      {SIGHUP, SIG_IGN, false},
      {SIGINT, SIG_IGN, false},
      {SIGTERM, noteNothing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    struct sigaction before {}, start {}, now {};
    start.sa_handler = c.inherited;
    sigemptyset(&start.sa_mask);
    ASSERT_EQ(sigaction(c.signal, &start, &before), 0);
    RunLoop::catchTerminationSignals(true);
    sigaction(c.signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler != c.inherited, c.caught);
    ASSERT_EQ(std::raise(c.signal), 0);
    EXPECT_EQ(RunLoop::terminationRequested(), c.caught);
    RunLoop::catchTerminationSignals(false);
    sigaction(c.signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, c.inherited) << "off puts back what was there before";
    sigaction(c.signal, &before, nullptr);
  }
}

TEST(RunLoop, AQuitAskedBeforeTheRunIsHonouredAndTheNextRunStartsAfresh) {
  FixedStepClock clock;
  RunLoop loop(&clock);
  int ticks = 0;
  DisplayLink link([&] {
    if (++ticks >= 2) loop.quit(6);
  });
  link.addToRunLoop(&loop);
  loop.quit(4);
  EXPECT_EQ(loop.run(), 4);
  EXPECT_EQ(ticks, 0) << "no refresh ran";
  EXPECT_EQ(loop.run(), 6);
  EXPECT_EQ(ticks, 2);
}

// A window whose events of one refresh are given by the test.
class ScriptedWindow : public GLSurface {
 public:
  ScriptedWindow() : GLSurface(SurfaceSettings(), 1, 1, SurfaceBuffers()) {}
  unsigned framebuffer() const override { return 0; }
  bool makeCurrent() override { return true; }
  bool resize(int, int, std::string*) override { return true; }
  bool isComplete() const override { return true; }
  void pollEvents(const std::function<void(WindowEvent)>& handler) override {
    const std::vector<WindowEvent> due = std::move(events);
    events.clear();
    for (WindowEvent e : due) handler(e);
  }
  std::vector<WindowEvent> events;

 protected:
  void presentFrame() override {}
  bool keepsFrameAfterPresent() const override { return true; }
};

// The close request ends the run: what the window reports after it in the
// same refresh (restored, focused) does not bring the game back first.
TEST(RunLoop, WindowEventsAfterTheCloseRequestInTheSameRefreshAreNotActedOn) {
  FixedStepClock clock;
  RunLoop loop(&clock);
  ScriptedWindow window;
  loop.setSurfaceSource([&window] { return &window; });
  std::string steps;
  loop.onEnterBackground = [&] { steps += "B"; };
  loop.onEnterForeground = [&] { steps += "F"; };
  NotificationCenter* center = NotificationCenter::defaultCenter();
  std::vector<int> tokens;
  for (const char* name : {RunLoop::kWillResignActiveNotification, RunLoop::kDidBecomeActiveNotification,
                           RunLoop::kWillTerminateNotification}) {
    tokens.push_back(center->addObserver(name, [&steps, name](const Notification&) {
      steps += std::string("<") + name + ">";
    }));
  }
  window.events = {WindowEvent::CloseRequested, WindowEvent::Minimized, WindowEvent::Restored,
                   WindowEvent::FocusGained};
  EXPECT_EQ(loop.run(), 0);
  for (int token : tokens) center->removeObserver(token);
  EXPECT_EQ(steps, std::string("<") + RunLoop::kWillResignActiveNotification + ">B<" +
                       RunLoop::kWillTerminateNotification + ">");
  loop.setSurfaceSource(nullptr);
}

TEST(Clock, FixedStepClockMovesOnlyWhenDriven) {
  FixedStepClock clock(10.0, 0.5);
  EXPECT_DOUBLE_EQ(clock.now(), 10.0);
  clock.advance();
  clock.advance(-2.0);
  EXPECT_DOUBLE_EQ(clock.now(), 8.5);
  const double a = Clock::real()->now();
  const double b = Clock::real()->now();
  EXPECT_LE(a, b);
}

}  // namespace
}  // namespace host
}  // namespace vane
