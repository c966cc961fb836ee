// The frame loop under its own callbacks: a scheduled callback that ends the
// director, switches views, runs the main loop or the run loop's refresh
// again, and a run loop that goes while links are on it.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/DisplayLink.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/Application.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

struct QuietApp : Application {
  bool applicationDidFinishLaunching() override { return true; }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
};

GLView* headlessView(long long frameLimit) {
  host::SurfaceSettings settings;
  settings.backend = host::VideoBackend::Headless;
  settings.frameLimit = frameLimit;
  VNEAGLView::setSurfaceSettings(settings);
  GLView* view = GLView::createWithEAGLView(
      VNEAGLView::viewWithFrame(Rect(0, 0, 54, 96), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8));
  VNEAGLView::setSurfaceSettings(host::SurfaceSettings());
  return view;
}

// A loop of the test's own, driven flat out; a watchdog link moves the
// director's clock each refresh and ends a run that would not end.
class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VNDirectorCaller::setRunLoop(&loop);
    watchdog.addToRunLoop(&loop);
  }
  void TearDown() override {
    VNDirectorCaller::destroy();
    VNDirectorCaller::setRunLoop(nullptr);
    VNEAGLView::setSurfaceSettings(host::SurfaceSettings());
  }
  // Runs `body` once from a scheduled callback of the director's frame.
  void scheduleOnce(Director* director, std::function<void()> body) {
    director->getScheduler()->scheduleCallback([body](float) { body(); }, this, 0, 0, 0, false, "once");
  }
  host::FixedStepClock clock;
  host::RunLoop loop{&clock};
  test::FrameDriver* driver = nullptr;
  int refreshes = 0;
  bool hung = false;
  host::DisplayLink watchdog{[this] {
    if (driver) driver->clock().advance();
    if (++refreshes > 600) {
      hung = true;
      loop.quit(3);
    }
  }};
};

// The usual quit button and a view switch, made from a scheduled callback
// while the application's run drives the frames: the loop never reaches
// the freed surface, takes the new view's events and frame limit, and ends
// when the director has ended.
TEST_F(FrameLoopTest, EndingTheDirectorOrSwitchingViewsFromACallbackKeepsTheRunSound) {
  const struct {
    const char* name;
    bool switchView;  // else end the director
  } cases[] = {{"end", false}, {"switch", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    refreshes = 0;
    hung = false;
    QuietApp app;
    auto* frames = new test::FrameDriver();
    driver = frames;
    Director* director = frames->director();
    director->runWithScene(Scene::create());
    GLView* next = c.switchView ? headlessView(3) : nullptr;
    RefHold holdNext(next);
    scheduleOnce(director, [director, next] {
      if (next) {
        director->setOpenGLView(next);  // frees the first view and its surface
      } else {
        director->end();
      }
    });
    const unsigned long long presentedBefore = host::GLSurface::framesPresentedByAll();
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(hung) << "the run did not end";
    if (c.switchView) {
      ASSERT_EQ(Director::peekInstance(), director);
      EXPECT_EQ(director->getOpenGLView(), next);
      EXPECT_GT(next->getEAGLView()->surface()->framesPresented(), 0u);
      EXPECT_EQ(host::GLSurface::framesPresentedByAll() - presentedBefore, 3u)
          << "the new view's frame limit ended the run after its third frame";
    } else {
      EXPECT_EQ(Director::peekInstance(), nullptr) << "the director was purged";
      EXPECT_EQ(loop.getDisplayLinkCount(), 1u) << "the driver's link stopped; only the watchdog is left";
    }
    delete frames;
    driver = nullptr;
    VNDirectorCaller::destroy();
  }
}

// A view the director does not show ended from a frame (an old window
// closed, a view never shown): the run goes on to the frame limit of the
// view shown.
TEST_F(FrameLoopTest, EndingAViewTheDirectorDoesNotShowLeavesTheRunGoing) {
  for (const bool wasShown : {true, false}) {
    SCOPED_TRACE(wasShown ? "the view shown before" : "a view never shown");
    refreshes = 0;
    hung = false;
    QuietApp app;
    auto* frames = new test::FrameDriver();
    driver = frames;
    Director* director = frames->director();
    director->runWithScene(Scene::create());
    GLView* ended = wasShown ? frames->view() : headlessView(0);
    GLView* shown = headlessView(3);
    RefHold holdEnded(ended), holdShown(shown);
    director->setOpenGLView(shown);
    scheduleOnce(director, [ended] { ended->end(); });
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(hung) << "the run did not end";
    EXPECT_EQ(Director::peekInstance(), director);
    EXPECT_EQ(shown->getEAGLView()->surface()->framesPresented(), 3u) << "the run ended before its frame limit";
    delete frames;
    driver = nullptr;
    VNDirectorCaller::destroy();
    if (loop.isQuitting()) loop.run();
  }
}

// The frame limit counts the frames the run presents, whichever view shows
// them: views switched mid-run (each made with the same limit) do not
// start the count again.
TEST_F(FrameLoopTest, TheFrameLimitCountsTheRunsFramesAcrossViewSwitches) {
  QuietApp app;
  auto* frames = new test::FrameDriver();
  driver = frames;
  Director* director = frames->director();
  director->runWithScene(Scene::create());
  GLView* first = headlessView(4);
  GLView* second = headlessView(4);
  RefHold holdFirst(first), holdSecond(second);
  director->setOpenGLView(first);
  int ticks = 0;
  director->getScheduler()->scheduleCallback(
      [&](float) {
        if (++ticks == 3) director->setOpenGLView(second);
      },
      this, 0, false, "switch");
  EXPECT_EQ(app.run(), 0);
  EXPECT_FALSE(hung) << "the run did not end";
  const auto shown = [](GLView* view) { return view->getEAGLView()->surface()->framesPresented(); };
  EXPECT_GT(shown(first), 0u);
  EXPECT_EQ(shown(first) + shown(second), 4u) << "the run went past its limit of 4 frames";
  director->getScheduler()->unscheduleCallback("switch", this);
  delete frames;
  driver = nullptr;
}

// A callback running the frame loop again: `end(); mainLoop();` (the exit
// idiom), a bare mainLoop (which would empty the release pool under the
// frame), and the run loop's refresh with the driver destroyed after it.
// Each nested main loop is refused with one line; the end and the
// destruction asked for happen when the outer tick ends.
TEST_F(FrameLoopTest, AFrameLoopEnteredAgainFromACallbackWaitsForTheFrameToEnd) {
  enum class Body { EndThenMainLoop, MainLoop, RunOnceThenDestroy };
  const struct {
    const char* name;
    Body body;
    bool refusedLine;
    bool directorEnds;
  } cases[] = {
      {"end; mainLoop", Body::EndThenMainLoop, true, true},
      {"mainLoop", Body::MainLoop, true, false},
      {"runOnce; destroy", Body::RunOnceThenDestroy, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* frames = new test::FrameDriver();
    driver = frames;
    Director* director = frames->director();
    director->runWithScene(Scene::create());
    VNDirectorCaller::sharedDirectorCaller()->startMainLoop();
    bool ran = false;
    std::string used;
    scheduleOnce(director, [&, director] {
      ran = true;
      // Made in this frame: it lives until the frame's pool is emptied.
      Node* made = Node::create();
      made->setName("made");
      switch (c.body) {
        case Body::EndThenMainLoop:
          director->end();
          director->mainLoop();
          break;
        case Body::MainLoop:
          director->mainLoop();
          break;
        case Body::RunOnceThenDestroy:
          loop.runOnce();
          VNDirectorCaller::destroy();
          break;
      }
      used = made->getName();
    });
    testing::internal::CaptureStdout();
    for (int i = 0; i < 4 && !ran; ++i) loop.runOnce();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ran);
    EXPECT_EQ(used, "made") << "the frame's objects live until it ends";
    EXPECT_EQ(out.find("mainLoop called from inside a frame") != std::string::npos, c.refusedLine) << out;
    if (c.directorEnds) {
      EXPECT_EQ(Director::peekInstance(), nullptr) << "purged when the frame ended";
      EXPECT_TRUE(loop.isQuitting()) << "the run ends with the director";
    } else {
      EXPECT_EQ(Director::peekInstance(), director);
      const unsigned before = director->getTotalFrames();
      loop.runOnce();
      if (c.body == Body::RunOnceThenDestroy) {
        EXPECT_EQ(loop.getDisplayLinkCount(), 1u) << "the driver went when its tick returned";
        EXPECT_EQ(director->getTotalFrames(), before);
      } else {
        EXPECT_EQ(director->getTotalFrames(), before + 1) << "frames go on";
      }
    }
    delete frames;  // its purge ends the run the driver was on
    driver = nullptr;
    VNDirectorCaller::destroy();
    if (loop.isQuitting()) loop.run();  // takes the quit: the next case starts afresh
  }
}

// A loop that goes while a display link and the director's driver are on
// it: the link is detached (it never fires, invalidating it is harmless),
// and the driver falls back to the main loop for its next link.
TEST(RunLoopLifetime, ALoopThatGoesDetachesItsLinks) {
  host::FixedStepClock clock;
  int fired = 0;
  host::DisplayLink link([&] { ++fired; });
  auto loop = std::make_unique<host::RunLoop>(&clock);
  link.addToRunLoop(loop.get());
  VNDirectorCaller::setRunLoop(loop.get());
  VNDirectorCaller::sharedDirectorCaller()->startMainLoop();
  ASSERT_EQ(loop->getDisplayLinkCount(), 2u);
  loop.reset();
  EXPECT_FALSE(link.isScheduled());
  EXPECT_FALSE(link.refresh());
  link.invalidate();
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(VNDirectorCaller::getRunLoop(), host::RunLoop::main());
  VNDirectorCaller::destroy();  // its link's loop went: nothing to reach
  VNDirectorCaller::setRunLoop(nullptr);
}

// A run asked for from inside the loop's own refresh (a queued function)
// would turn under the refresh and take the quit meant for the run under
// way, ending the game a second time after the will-terminate notice.
// It is refused with one line; the quit ends the one run.
TEST(RunLoopLifetime, ARunFromInsideItsOwnRefreshIsRefused) {
  host::FixedStepClock clock;
  host::RunLoop loop(&clock);
  int terminations = 0;
  const int observer = host::NotificationCenter::defaultCenter()->addObserver(
      host::RunLoop::kWillTerminateNotification, [&](const host::Notification&) { ++terminations; });
  int refreshes = 0;
  host::DisplayLink link([&] {
    if (++refreshes == 2) loop.quit(5);
    if (refreshes > 50) loop.quit(9);  // only a hang gets here
  });
  link.addToRunLoop(&loop);
  int inner = -1;
  loop.performOnNextTurn([&] { inner = loop.run(); });
  testing::internal::CaptureStdout();
  EXPECT_EQ(loop.run(), 5);
  const std::string said = testing::internal::GetCapturedStdout();
  host::NotificationCenter::defaultCenter()->removeObserver(observer);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(terminations, 1) << "the game ended twice";
  EXPECT_NE(said.find("refused"), std::string::npos) << said;
}

// A loop of the game's own deleted by what its run calls: a function on its
// next turn, the last word of a run (the will-terminate notice), or a
// function dropped when the run ends. The run returns without writing to
// it, and so does the application's run that turned it.
TEST(RunLoopLifetime, ALoopDeletedByWhatItsRunCallsIsNotWrittenAfter) {
  enum class Deleter { NextTurn, WillTerminate, DroppedFunction };
  const struct {
    const char* name;
    Deleter deleter;
  } cases[] = {
      {"next turn", Deleter::NextTurn},
      {"will terminate", Deleter::WillTerminate},
      {"dropped function", Deleter::DroppedFunction},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::FixedStepClock clock;
    host::RunLoop* loop = new host::RunLoop(&clock);
    int observer = 0;
    // Deletes the loop once, whoever asks first.
    auto gone = std::make_shared<bool>(false);
    auto deleteLoop = [loop, gone] {
      if (*gone) return;
      *gone = true;
      delete loop;
    };
    switch (c.deleter) {
      case Deleter::NextTurn:
        loop->performOnNextTurn(deleteLoop);
        break;
      case Deleter::WillTerminate:
        observer = host::NotificationCenter::defaultCenter()->addObserver(
            host::RunLoop::kWillTerminateNotification, [deleteLoop](const host::Notification&) { deleteLoop(); });
        loop->quit(5);
        break;
      case Deleter::DroppedFunction: {
        // Its capture deletes the loop as the dropped queue goes.
        struct OnDrop {
          std::function<void()> body;
          ~OnDrop() {
            if (body) body();
          }
        };
        auto onDrop = std::make_shared<OnDrop>();
        onDrop->body = deleteLoop;
        // Queued after the quit: still queued when the run ends.
        loop->performOnNextTurn([loop, onDrop]() mutable {
          loop->quit(5);
          loop->performOnNextTurn([held = std::move(onDrop)] {});
        });
        onDrop.reset();
        break;
      }
    }
    testing::internal::CaptureStdout();
    loop->run();
    testing::internal::GetCapturedStdout();
    if (observer) host::NotificationCenter::defaultCenter()->removeObserver(observer);
    EXPECT_TRUE(*gone);
    if (!*gone) delete loop;
  }
}

// The application's run over a loop that its own refresh deletes: the run
// ends without reaching back into the loop it turned.
TEST(RunLoopLifetime, TheApplicationsLoopDeletedInItsRunEndsTheRun) {
  host::FixedStepClock clock;
  auto* loop = new host::RunLoop(&clock);
  VNDirectorCaller::setRunLoop(loop);
  struct App : QuietApp {
    host::RunLoop* loop = nullptr;
    bool applicationDidFinishLaunching() override {
      host::RunLoop* doomed = loop;
      loop->performOnNextTurn([doomed] { delete doomed; });
      return true;
    }
  } app;
  app.loop = loop;
  testing::internal::CaptureStdout();
  EXPECT_EQ(app.run(), 0);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("deleted from inside its own refresh"), std::string::npos) << said;
  EXPECT_EQ(VNDirectorCaller::getRunLoop(), host::RunLoop::main());
  VNDirectorCaller::destroy();
  VNDirectorCaller::setRunLoop(nullptr);
}

// What a close runs may delete the loop (a game tearing its own loop down
// as it goes to the background): the close stops there.
TEST(RunLoopLifetime, ALoopDeletedByWhatACloseRunsIsNotWrittenAfter) {
  for (const bool fromHook : {true, false}) {
    SCOPED_TRACE(fromHook ? "background hook" : "will-resign-active observer");
    host::FixedStepClock clock;
    auto* loop = new host::RunLoop(&clock);
    bool deleted = false;
    auto deleteLoop = [loop, &deleted] {
      if (deleted) return;
      deleted = true;
      delete loop;
    };
    int observer = 0;
    if (fromHook) {
      loop->onEnterBackground = deleteLoop;
    } else {
      observer = host::NotificationCenter::defaultCenter()->addObserver(
          host::RunLoop::kWillResignActiveNotification, [deleteLoop](const host::Notification&) { deleteLoop(); });
    }
    host::RunLoop::catchTerminationSignals(true);
    std::raise(SIGTERM);  // closes as the window would: background, then quit
    testing::internal::CaptureStdout();
    EXPECT_EQ(loop->run(), 0);
    testing::internal::GetCapturedStdout();
    host::RunLoop::catchTerminationSignals(false);
    if (observer) host::NotificationCenter::defaultCenter()->removeObserver(observer);
    EXPECT_TRUE(deleted);
  }
}

}  // namespace
}  // namespace vane
