#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/gl/GLExtensions.h"
#include "engine/platform/host/AudioSession.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/DisplayLink.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/Application.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNCustomUITextField.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/platform/linux/VNEAGLViewOverlay.h"
#include "engine/platform/linux/VNES2Renderer.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"
#include "support/GLTestContext.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

// Keeps the driver's links off the process's main loop.
class DirectorCallerTest : public ::testing::Test {
 protected:
  void SetUp() override { VNDirectorCaller::setRunLoop(&loop); }
  void TearDown() override {
    VNDirectorCaller::destroy();
    VNDirectorCaller::setRunLoop(nullptr);
  }
  host::FixedStepClock clock;
  host::RunLoop loop{&clock};
};

TEST_F(DirectorCallerTest, AnimationIntervalBecomesTheLinksFrameInterval) {
  VNDirectorCaller* caller = VNDirectorCaller::sharedDirectorCaller();
  EXPECT_EQ(caller->getInterval(), 1);
  const struct {
    double seconds;
    int interval;
  } cases[] = {{1.0 / 60, 1}, {1.0 / 30, 2}, {0.25, 15}, {1.0 / 120, 1}, {0.0, 1}};
  for (const auto& c : cases) {
    caller->setAnimationInterval(c.seconds);
    EXPECT_EQ(caller->getInterval(), c.interval) << c.seconds;
    EXPECT_EQ(loop.getDisplayLinkCount(), 1u) << "each change replaces the link";
  }
}

TEST_F(DirectorCallerTest, StartTwiceLeavesOneLinkAndDestroyStartsAfresh) {
  VNDirectorCaller* caller = VNDirectorCaller::sharedDirectorCaller();
  caller->setAnimationInterval(0.25);
  caller->startMainLoop();
  caller->startMainLoop();
  EXPECT_EQ(loop.getDisplayLinkCount(), 1u);
  caller->stopMainLoop();
  EXPECT_EQ(loop.getDisplayLinkCount(), 0u);
  caller->startMainLoop();
  VNDirectorCaller::destroy();
  EXPECT_EQ(loop.getDisplayLinkCount(), 0u);
  EXPECT_EQ(VNDirectorCaller::sharedDirectorCaller()->getInterval(), 1);
}

TEST_F(DirectorCallerTest, PauseTicksTheDirectorEveryFifteenthRefresh) {
  test::FrameDriver driver;
  struct App : Application {
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
  } app;
  driver.director()->runWithScene(Scene::create());
  VNDirectorCaller* caller = VNDirectorCaller::sharedDirectorCaller();
  EXPECT_EQ(caller->getInterval(), 1);
  driver.director()->pause();
  EXPECT_EQ(caller->getInterval(), 15);
  EXPECT_TRUE(caller->isRunning());
  // Ticks now come from the link: 30 refreshes make two frames' ticks.
  const unsigned before = driver.director()->getTotalFrames();
  for (int i = 0; i < 30; ++i) {
    driver.clock().advance();
    loop.runOnce();
  }
  EXPECT_EQ(driver.director()->getTotalFrames(), before + 1) << "the first tick after the restart draws nothing";
  driver.director()->resume();
  EXPECT_EQ(caller->getInterval(), 1);
}

struct LaunchRecorder : Application {
  bool launchResult = true;
  int launches = 0;
  std::string steps;
  bool applicationDidFinishLaunching() override {
    ++launches;
    if (!launchResult) return false;
    Director* director = Director::getInstance();
    director->setAnimationInterval(1.0 / 60);
    director->runWithScene(Scene::create());
    return true;
  }
  void applicationDidEnterBackground() override {
    steps += "B";
    sessionHiddenInBackgroundStep = host::AudioSession::shared()->isInBackground();
  }
  bool sessionHiddenInBackgroundStep = false;
  void applicationWillEnterForeground() override { steps += "F"; }
};

TEST_F(DirectorCallerTest, FailedLaunchReturnsZeroAndStartsNoLoop) {
  LaunchRecorder app;
  app.launchResult = false;
  EXPECT_EQ(Application::getInstance(), &app);
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(app.launches, 1);
  EXPECT_EQ(loop.getDisplayLinkCount(), 0u);
  EXPECT_EQ(loop.getRefreshCount(), 0u);
}

TEST_F(DirectorCallerTest, RunDrivesFramesUntilTheFrameLimit) {
  host::SurfaceSettings settings;
  settings.frameLimit = 5;
  VNEAGLView::setSurfaceSettings(settings);
  LaunchRecorder app;
  Director* director = Director::getInstance();
  GLView* view = GLView::createWithEAGLView(
      VNEAGLView::viewWithFrame(Rect(0, 0, 54, 96), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8));
  director->setOpenGLView(view);
  host::AudioSession* session = host::AudioSession::shared();
  session->setInBackground(true);  // left so by an earlier run: a run starts in sight
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(director->getTotalFrames(), 5u);
  // The frame limit ends the run as a closed window does: the delegate's
  // background step, then the audio session goes out of sight.
  EXPECT_EQ(app.steps, "B");
  EXPECT_FALSE(app.sessionHiddenInBackgroundStep);
  EXPECT_TRUE(session->isInBackground());
  session->setInBackground(false);
  EXPECT_EQ(view->getEAGLView()->surface()->framesPresented(), 5u);
  director->end();
  director->mainLoop();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(Application::getInstance(), &app);
}

// A director ended and purged by hand between two runs (the exit idiom):
// the next run, with a director and a view of its own, draws up to its
// frame limit.
// Without the end, the next run goes on in the same view: the frames that
// view showed in the run before do not count against this run's limit.
// Either way the next run starts in sight, so its close takes the
// background step (where the game saves) as the first run's did.
TEST_F(DirectorCallerTest, AnEndBetweenRunsLeavesTheNextRunWhole) {
  host::SurfaceSettings settings;
  settings.frameLimit = 3;
  VNEAGLView::setSurfaceSettings(settings);
  LaunchRecorder app;
  for (const bool endBetween : {true, false}) {
    SCOPED_TRACE(endBetween ? "an end between the runs" : "the same director and view");
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      Director* director = Director::getInstance();
      if (run == 1 || endBetween) {
        director->setOpenGLView(GLView::createWithEAGLView(
            VNEAGLView::viewWithFrame(Rect(0, 0, 54, 96), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8)));
      }
      const unsigned before = director->getTotalFrames();
      app.steps.clear();
      EXPECT_EQ(app.run(), 0);
      EXPECT_EQ(director->getTotalFrames() - before, 3u);
      EXPECT_EQ(app.steps, "B") << "the limit closes each run as a closed window does";
      if (endBetween || run == 2) {
        director->end();
        director->mainLoop();
        ReleasePoolStack::getInstance()->getCurrentPool()->clear();
      }
      EXPECT_FALSE(loop.isQuitting()) << "a quit left for the next run";
    }
  }
  VNEAGLView::setSurfaceSettings(host::SurfaceSettings());
}

// The application's run asked for again from the launch or from a frame:
// refused with one line; the run under way goes on to its frame limit.
TEST_F(DirectorCallerTest, ARunFromInsideARunIsRefused) {
  for (const bool fromLaunch : {true, false}) {
    SCOPED_TRACE(fromLaunch ? "from the launch" : "from a frame");
    host::SurfaceSettings settings;
    settings.frameLimit = 4;
    VNEAGLView::setSurfaceSettings(settings);
    struct NestingApp : LaunchRecorder {
      bool fromLaunch = false;
      bool asked = false;
      int nested = -1;
      std::string said;
      void runAgain() {
        if (asked) return;
        asked = true;
        testing::internal::CaptureStdout();
        nested = run();
        said = testing::internal::GetCapturedStdout();
      }
      bool applicationDidFinishLaunching() override {
        const bool launched = LaunchRecorder::applicationDidFinishLaunching();
        if (fromLaunch) {
          runAgain();
        } else {
          Director::getInstance()->getScheduler()->scheduleCallback([this](float) { runAgain(); }, this, 0, 0, 0,
                                                                     false, "again");
        }
        return launched;
      }
    } app;
    app.fromLaunch = fromLaunch;
    Director* director = Director::getInstance();
    director->setOpenGLView(GLView::createWithEAGLView(
        VNEAGLView::viewWithFrame(Rect(0, 0, 54, 96), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8)));
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.nested, 1);
    EXPECT_NE(app.said.find("run called while the frames already run"), std::string::npos) << app.said;
    EXPECT_EQ(app.launches, 1);
    EXPECT_EQ(director->getTotalFrames(), 4u) << "the frame limit of the run under way";
    director->getScheduler()->unscheduleAllForTarget(&app);
    director->end();
    director->mainLoop();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    VNDirectorCaller::destroy();
  }
  VNEAGLView::setSurfaceSettings(host::SurfaceSettings());
}

TEST(Application, LanguageOfTheLocale) {
  const struct {
    const char* language;
    const char* lang;
    DisplayLanguage expected;
    const char* code;
  } cases[] = {
      {"zh_CN:en", "en_US.UTF-8", DisplayLanguage::CHINESE, "zh"},
      {nullptr, "pt_BR.UTF-8", DisplayLanguage::PORTUGUESE, "pt"},
      {nullptr, "sv_SE.UTF-8", DisplayLanguage::ENGLISH, "sv"},
      {nullptr, "nb_NO", DisplayLanguage::NORWEGIAN, "nb"},
      {nullptr, "C", DisplayLanguage::ENGLISH, "en"},
      {"", "de_DE@euro", DisplayLanguage::GERMAN, "de"},
  };
  struct App : Application {
    bool applicationDidFinishLaunching() override { return false; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
  } app;
  for (const auto& c : cases) {
    test::ScopedEnv language("LANGUAGE", c.language);
    test::ScopedEnv lcAll("LC_ALL", nullptr);
    test::ScopedEnv lcMessages("LC_MESSAGES", nullptr);
    test::ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(app.getCurrentLanguage(), c.expected) << c.lang;
    const char* code = app.getCurrentLanguageCode();
    EXPECT_STREQ(code, c.code);
    EXPECT_EQ(code[2], '\0');
  }
  EXPECT_EQ(app.getTargetPlatform(), ApplicationProtocol::Platform::IPHONE);
}

// The application object ends the script engine before the release pools, so
// the objects the pools still hold are released with no engine left to tell.
TEST(Application, DestroysTheScriptEngineAndThenThePools) {
  std::vector<std::string> order;
  class StandInEngine : public ScriptEngineProtocol {
   public:
    explicit StandInEngine(std::vector<std::string>* order) : _order(order) {}
    ~StandInEngine() override { _order->push_back("script engine"); }
    void removeScriptObjectByObject(Ref*) override {}
    void removeScriptHandler(int) override {}
    int sendEvent(ScriptEvent*) override { return 0; }
    void setCalledFromScript(bool) override {}
    bool isCalledFromScript() const override { return false; }

   private:
    std::vector<std::string>* _order;
  };
  class Pooled : public Ref {
   public:
    explicit Pooled(std::vector<std::string>* order) : _order(order) {}
    ~Pooled() override { _order->push_back("pooled object"); }

   private:
    std::vector<std::string>* _order;
  };
  struct App : Application {
    bool applicationDidFinishLaunching() override { return false; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
  };
  {
    App app;
    ScriptEngineManager::getInstance()->setScriptEngine(new StandInEngine(&order));
    (new Pooled(&order))->autorelease();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"script engine", "pooled object"}));
  ScriptEngineManager::destroyInstance();
}

TEST(VNEAGLView, SizeIsTruncatedPointsTimesScale) {
  host::SurfaceSettings settings;
  VNEAGLView::setSurfaceSettings(settings);
  VNEAGLView* view = VNEAGLView::viewWithFrame(Rect(0, 0, 32.7f, 48.2f), kEAGLColorFormatRGBA8);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getWidth(), 32);
  EXPECT_EQ(view->getHeight(), 48);
  EXPECT_EQ(view->surfaceSize().width, 32);
  EXPECT_EQ(VNEAGLView::convertPixelFormat(kEAGLColorFormatRGB565), unsigned(0x8D62));
  EXPECT_EQ(VNEAGLView::convertPixelFormat(kEAGLColorFormatRGBA8), unsigned(0x8058));
  GLView* glView = GLView::createWithEAGLView(view);
  EXPECT_EQ(glView->getFrameSize().width, 32);
  EXPECT_EQ(glView->getDesignResolutionSize().height, 48);
  EXPECT_TRUE(glView->isOpenGLReady());
  glView->retain();
  glView->end();
  EXPECT_FALSE(glView->isOpenGLReady());
  glView->end();  // the view is given up once
  glView->release();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

// A GL view's end lets go of its EAGL view, whose fields' owners hear their
// editing dropped: one that asks the GL view for its EAGL view, or ends it
// again, finds it already given up.
TEST(VNEAGLView, FieldsDroppedAsTheGLViewEndsFindItWithoutItsView) {
  host::SurfaceSettings settings;
  VNEAGLView::setSurfaceSettings(settings);
  VNEAGLView* eagl = VNEAGLView::viewWithFrame(Rect(0, 0, 32, 48), kEAGLColorFormatRGBA8);
  ASSERT_NE(eagl, nullptr);
  GLView* glView = GLView::createWithEAGLView(eagl);
  glView->retain();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the GL view is the EAGL view's only holder
  VNCustomUITextField field(Rect(0, 0, 20, 10));
  eagl->addTextField(&field);
  VNEAGLView* seen = eagl;
  field.editingDropped = [&] {
    seen = glView->getEAGLView();
    glView->end();
  };
  glView->end();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(glView->getEAGLView(), nullptr);
  EXPECT_EQ(field.superview(), nullptr);
  glView->release();
}

// An overlay drawn as the view presents may let go of the view (its last
// holder) or take the next overlay off: the present finishes on the held
// view, and the overlay taken off is not drawn.
TEST(VNEAGLView, AnOverlayMayLetGoOfItsViewWhileItDraws) {
  struct Overlay : VNEAGLViewOverlay {
    std::function<void(VNEAGLView*)> body;
    int drawn = 0;
    void drawOverlay(VNEAGLView* view) override {
      ++drawn;
      if (const auto b = body) b(view);
    }
  };
  host::SurfaceSettings settings;
  VNEAGLView::setSurfaceSettings(settings);
  VNEAGLView* view = VNEAGLView::viewWithFrame(Rect(0, 0, 32, 48), kEAGLColorFormatRGBA8);
  ASSERT_NE(view, nullptr);
  view->retain();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  Overlay first, second, third;
  first.body = [&](VNEAGLView* v) {
    v->removeOverlay(&second);
    v->release();
  };
  for (Overlay* overlay : {&first, &second, &third}) view->addOverlay(overlay);
  view->swapBuffers();
  EXPECT_EQ(first.drawn, 1);
  EXPECT_EQ(second.drawn, 0);
  EXPECT_EQ(third.drawn, 1);
}

// A frame is the caller's number: one that is not a size in whole pixels
// within an int is refused with one line and no surface is made; a frame set
// later is converted through the clamping helper.
// A view kept past the director's end and laid out then makes no director.
TEST(VNEAGLView, ALayoutAfterTheDirectorEndedMakesNoDirector) {
  VNEAGLView* kept = nullptr;
  {
    test::FrameDriver driver;
    kept = driver.view()->getEAGLView();
    kept->retain();
  }
  ASSERT_EQ(Director::peekInstance(), nullptr);
  kept->layoutSubviews();
  EXPECT_EQ(Director::peekInstance(), nullptr);
  kept->release();
}

// Views share one keyboard: one going that held it once leaves it shown for
// the view that holds it now, and the last holder going hides it.
TEST(VNEAGLView, AnOldViewGoingLeavesTheKeyboardToTheViewHoldingIt) {
  test::FrameDriver driver;
  host::EventSource* source = host::EventSource::shared();
  VNEAGLView* old = VNEAGLView::viewWithFrame(Rect(0, 0, 30, 50));
  old->retain();
  ASSERT_TRUE(old->becomeFirstResponder());
  ASSERT_TRUE(source->isTextInputActive());
  VNEAGLView* current = VNEAGLView::viewWithFrame(Rect(0, 0, 30, 50));
  current->retain();
  ASSERT_TRUE(current->becomeFirstResponder());
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  old->release();
  EXPECT_TRUE(source->isTextInputActive()) << "the old view switched off the keyboard another view holds";
  current->release();
  EXPECT_FALSE(source->isTextInputActive());
}

TEST(VNEAGLView, FramesBeyondWholePixelsAreRefused) {
  host::SurfaceSettings settings;
  VNEAGLView::setSurfaceSettings(settings);
  const Rect frames[] = {Rect(0, 0, 3e9f, 30), Rect(0, 0, 40, 3e9f), Rect(0, 0, NAN, 30),
                         Rect(0, 0, 40, NAN),  Rect(0, 0, INFINITY, 30), Rect(0, 0, 40, -1)};
  for (const Rect& frame : frames) {
    ::testing::internal::CaptureStdout();
    VNEAGLView* view = VNEAGLView::viewWithFrame(frame, kEAGLColorFormatRGBA8);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(view, nullptr) << frame.size.width << "x" << frame.size.height;
    EXPECT_NE(out.find("frame size"), std::string::npos) << out;
  }
  VNEAGLView* view = VNEAGLView::viewWithFrame(Rect(0, 0, 40, 30), kEAGLColorFormatRGBA8);
  ASSERT_NE(view, nullptr);
  view->setFrame(Rect(0, 0, 3e9f, NAN));
  EXPECT_EQ(view->getWidth(), INT_MAX);
  EXPECT_EQ(view->getHeight(), 0);
  view->setFrame(Rect(0, 0, -3e9f, 30));
  EXPECT_EQ(view->getWidth(), INT_MIN);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

// A layout wider or taller than GL's largest renderbuffer is refused with
// one line: the view keeps its drawable surface and its size, GL notes no
// error, and a layout within the limit still works.
TEST(VNEAGLView, ALayoutBeyondTheLargestRenderbufferIsRefused) {
  VNEAGLView::setSurfaceSettings(host::SurfaceSettings());
  VNEAGLView* view = VNEAGLView::viewWithFrame(Rect(0, 0, 40, 30), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
  ASSERT_NE(view, nullptr);
  view->makeCurrent();
  GLint largest = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  ASSERT_GT(largest, 0);
  const float beyond = static_cast<float>(largest) + 1;
  for (const Rect& frame : {Rect(0, 0, beyond, 30), Rect(0, 0, 40, beyond)}) {
    view->setFrame(frame);
    ::testing::internal::CaptureStdout();
    view->layoutSubviews();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_TRUE(view->isSurfaceComplete());
    EXPECT_EQ(view->surfaceSize().width, 40);
    EXPECT_EQ(view->surfaceSize().height, 30);
    EXPECT_EQ(view->surface()->width(), 40);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  view->setFrame(Rect(0, 0, 50, 20));
  view->layoutSubviews();
  EXPECT_TRUE(view->isSurfaceComplete());
  EXPECT_EQ(view->surface()->width(), 50);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

// Each layout gives the surface's buffers new storage under the names they
// had: the framebuffer, its colour buffer and its depth buffer keep theirs.
// The colour buffer holds the format the view asked for.
TEST(VNEAGLView, LayoutsKeepTheBufferNamesAndTheColourFormat) {
  host::SurfaceSettings settings;
  VNEAGLView::setSurfaceSettings(settings);
  struct Case {
    const char* format;
    GLint red, green, blue, alpha;
  } cases[] = {{kEAGLColorFormatRGB565, 5, 6, 5, 0}, {kEAGLColorFormatRGBA8, 8, 8, 8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    VNEAGLView* view = VNEAGLView::viewWithFrame(Rect(0, 0, 40, 30), c.format, kDepthFormat24Stencil8);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->makeCurrent());
    auto attached = [](GLenum attachment) {
      GLint name = 0;
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
      return name;
    };
    const unsigned framebuffer = view->surface()->framebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const GLint colour = attached(GL_COLOR_ATTACHMENT0);
    const GLint depth = attached(GL_DEPTH_ATTACHMENT);
    EXPECT_NE(colour, 0);
    EXPECT_NE(depth, 0);
    const Size sizes[] = {Size(20, 10), Size(64, 48), Size(40, 30)};
    for (const Size& size : sizes) {
      view->setFrame(Rect(Vec2::ZERO, size));
      view->layoutSubviews();
      EXPECT_EQ(view->surfaceSize(), size);
      EXPECT_EQ(view->surface()->framebuffer(), framebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      EXPECT_EQ(attached(GL_COLOR_ATTACHMENT0), colour);
      EXPECT_EQ(attached(GL_DEPTH_ATTACHMENT), depth);
      EXPECT_EQ(attached(GL_STENCIL_ATTACHMENT), depth);
      EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(colour));
    GLint bits[4] = {};
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_RED_SIZE, &bits[0]);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_GREEN_SIZE, &bits[1]);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_BLUE_SIZE, &bits[2]);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_ALPHA_SIZE, &bits[3]);
    EXPECT_EQ(bits[0], c.red);
    EXPECT_EQ(bits[1], c.green);
    EXPECT_EQ(bits[2], c.blue);
    EXPECT_EQ(bits[3], c.alpha);
    // A frame drawn after the layouts reads back, quantised to the format.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(test::readPixel(5, 5), (test::RGBA{255, 0, 0, 255}));
  }
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

// View points to surface pixels, on a view whose surface is twice its size
// and whose frame does not start at 0 (as during the keyboard slide): view
// coordinates are the view's own, so the frame's place changes nothing.
TEST(VNEAGLView, ConvertsViewCoordinatesToSurfacePixels) {
  host::SurfaceSettings settings;
  VNEAGLView::setSurfaceSettings(settings);
  VNEAGLView* view = VNEAGLView::viewWithFrame(Rect(0, 0, 40, 30), kEAGLColorFormatRGBA8);
  ASSERT_NE(view, nullptr);
  view->setFrame(Rect(10, 5, 20, 15));  // the surface stays 40x30 until a layout
  struct PointCase {
    Vec2 in, out;
  };
  const PointCase points[] = {
      {Vec2(0, 0), Vec2(0, 0)},     {Vec2(20, 15), Vec2(40, 30)}, {Vec2(10, 7.5f), Vec2(20, 15)},
      {Vec2(-10, -5), Vec2(-20, -10)}, {Vec2(25, 0), Vec2(50, 0)},
  };
  for (const PointCase& c : points) {
    const Vec2 got = view->convertPointFromViewToSurface(c.in);
    EXPECT_FLOAT_EQ(got.x, c.out.x) << c.in.x << "," << c.in.y;
    EXPECT_FLOAT_EQ(got.y, c.out.y) << c.in.x << "," << c.in.y;
  }
  struct RectCase {
    Rect in, out;
  };
  const RectCase rects[] = {
      {Rect(0, 0, 20, 15), Rect(0, 0, 40, 30)},
      {Rect(5, 3, 5, 3), Rect(10, 6, 10, 6)},
      {Rect(0, 0, 0, 0), Rect(0, 0, 0, 0)},
  };
  for (const RectCase& c : rects) {
    EXPECT_TRUE(view->convertRectFromViewToSurface(c.in).equals(c.out)) << c.in.origin.x << "," << c.in.origin.y;
  }
  // A view without size maps every point to the origin rather than dividing by 0.
  view->setFrame(Rect(10, 5, 0, 0));
  EXPECT_EQ(view->convertPointFromViewToSurface(Vec2(12, 7)), Vec2(0, 0));
  EXPECT_TRUE(view->convertRectFromViewToSurface(Rect(12, 7, 3, 3)).equals(Rect(0, 0, 0, 0)));
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

// Records the touch calls the view hands on, instead of tracking them.
class TouchRecorder : public GLView {
 public:
  static TouchRecorder* create(VNEAGLView* eagl) {
    auto* view = new TouchRecorder();
    view->initWithEAGLView(eagl);
    view->autorelease();
    return view;
  }
  void handleTouchesBegin(int n, intptr_t ids[], float xs[], float ys[]) override { record("begin", n, ids, xs, ys); }
  void handleTouchesMove(int n, intptr_t ids[], float xs[], float ys[]) override { record("move", n, ids, xs, ys); }
  void handleTouchesEnd(int n, intptr_t ids[], float xs[], float ys[]) override { record("end", n, ids, xs, ys); }
  void handleTouchesCancel(int n, intptr_t ids[], float xs[], float ys[]) override { record("cancel", n, ids, xs, ys); }
  struct Call {
    std::string phase;
    std::vector<intptr_t> ids;
    float lastX, lastY;
  };
  std::vector<Call> calls;

 private:
  void record(const char* phase, int num, intptr_t ids[], float xs[], float ys[]) {
    calls.push_back({phase, std::vector<intptr_t>(ids, ids + num), num ? xs[num - 1] : -1, num ? ys[num - 1] : -1});
  }
};

// Twelve touches in one event: the first ten, in order, are handed on in
// every phase, by the platform's path from the event source as well.
TEST(VNEAGLView, HandsOnAtMostTenTouchesPerEvent) {
  test::FrameDriver driver;
  VNEAGLView* eagl = driver.view()->getEAGLView();
  TouchRecorder* recorder = TouchRecorder::create(eagl);
  driver.director()->setOpenGLView(recorder);
  std::vector<host::TouchPoint> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back({100 + i, 1.0f + i, 2.0f * i});
  const std::vector<intptr_t> firstTen = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
  eagl->touchesBegan(twelve);
  eagl->touchesMoved(twelve);
  eagl->touchesEnded(twelve);
  eagl->touchesCancelled(twelve);
  eagl->touchesBegan({twelve.begin(), twelve.begin() + 3});
  const char* const phases[] = {"begin", "move", "end", "cancel"};
  ASSERT_EQ(recorder->calls.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(recorder->calls[i].phase, phases[i]);
    EXPECT_EQ(recorder->calls[i].ids, firstTen) << phases[i];
    EXPECT_FLOAT_EQ(recorder->calls[i].lastX, 10.0f);
    EXPECT_FLOAT_EQ(recorder->calls[i].lastY, 18.0f);
  }
  EXPECT_EQ(recorder->calls[4].ids, (std::vector<intptr_t>{100, 101, 102})) << "fewer pass whole";

  // From the platform: twelve fingers down in one frame.
  host::EventSource* source = host::EventSource::shared();
  source->reset();
  std::string script;
  for (int i = 0; i < 12; ++i) script += "0 down " + std::to_string(i + 1) + " " + std::to_string(5 + i) + " 5\n";
  test::ScratchDir scratch;
  const std::string file = scratch.write("twelve.txt", script);
  std::string error;
  recorder->calls.clear();
  ASSERT_TRUE(source->loadScript(file, &error)) << error;
  recorder->pollInputEvents();
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].phase, "begin");
  EXPECT_EQ(recorder->calls[0].ids.size(), 10u);
  source->reset();
  driver.director()->setOpenGLView(driver.view());
}

// A quick tap on a button that switches views: its handler gives the
// director another view while the down and the up of the same frame are
// still being handed on by the view being replaced. That view lives until
// it is done, and the up still ends the touch.
TEST(VNEAGLView, AViewReplacedByItsOwnTouchHandlerFinishesItsEvents) {
  test::FrameDriver driver;
  Scene* scene = Scene::create();
  driver.show(scene);
  GLView* original = driver.view();
  RefHold holdOriginal(original);
  GLView* replaced = GLView::createWithEAGLView(original->getEAGLView());
  driver.director()->setOpenGLView(replaced);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  ASSERT_EQ(replaced->getReferenceCount(), 1u) << "only the director holds it";
  std::string heard;
  auto* listener = EventListenerTouchAllAtOnce::create();
  listener->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) {
    heard += "b";
    driver.director()->setOpenGLView(original);
  };
  listener->onTouchesEnded = [&](const std::vector<Touch*>&, Event*) { heard += "e"; };
  driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
  host::EventSource* source = host::EventSource::shared();
  source->reset();
  test::ScratchDir scratch;
  std::string error;
  ASSERT_TRUE(source->loadScript(scratch.write("tap.txt", "0 down 1 20 20\n0 up 1 20 20\n"), &error)) << error;
  replaced->pollInputEvents();
  EXPECT_EQ(heard, "be");
  EXPECT_EQ(driver.director()->getOpenGLView(), original);
  EXPECT_EQ(touchSlotMask, 0u) << "the up ended the touch";
  source->reset();
}

// The view's framebuffer, asked of GL: a depth format of 0 gives no depth
// buffer, any other the packed depth-stencil buffer; multisampling gives a
// multisampled framebuffer where the driver offers one, with edges between
// black and white, and one line in the log and sharp edges where it does
// not. A layout keeps all of it. A 16-bit view resolves its samples into
// its 16-bit surface just the same.
TEST(VNEAGLView, DepthFormatAndMultisamplingShowInTheFramebuffer) {
  host::SurfaceSettings settings;
  VNEAGLView::setSurfaceSettings(settings);
  struct Case {
    unsigned depthFormat;
    bool multiSampling;
    unsigned samples;
    bool depth;
    const char* pixelFormat;
  };
  const Case cases[] = {
      {0, false, 0, false, kEAGLColorFormatRGBA8},
      {kDepthFormat24Stencil8, false, 0, true, kEAGLColorFormatRGBA8},
      {GL_DEPTH_COMPONENT16, false, 0, true, kEAGLColorFormatRGBA8},  // any depth format is the packed one
      {kDepthFormat24Stencil8, true, 4, true, kEAGLColorFormatRGBA8},
      {0, true, 4, false, kEAGLColorFormatRGBA8},
      {kDepthFormat24Stencil8, true, 0, true, kEAGLColorFormatRGBA8},  // no samples asked for: single-sampled
      {kDepthFormat24Stencil8, true, 4, true, kEAGLColorFormatRGB565},
      {0, true, 4, false, kEAGLColorFormatRGB565},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixelFormat << ", depth " << c.depthFormat << ", multisampling "
                                    << c.multiSampling << "/" << c.samples);
    testing::internal::CaptureStdout();
    VNEAGLView* view = VNEAGLView::viewWithFrame(Rect(0, 0, 40, 30), c.pixelFormat, c.depthFormat, false,
                                                nullptr, c.multiSampling, c.samples);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(view, nullptr);
    const int samples = view->renderer()->samples();
    if (c.multiSampling && c.samples > 0) {
      const size_t said = log.find("multisampling (4 samples) is not offered by this driver; drawing single-sampled");
      EXPECT_EQ(samples > 0, said == std::string::npos) << log;
      EXPECT_EQ(log.find("multisampling", said == std::string::npos ? 0 : said + 1), std::string::npos) << "once";
    } else {
      EXPECT_EQ(samples, 0);
      EXPECT_EQ(log.find("multisampling"), std::string::npos) << log;
    }
    for (int layout = 0; layout < 2; ++layout) {
      SCOPED_TRACE(layout ? "after a layout" : "as made");
      if (layout) view->layoutSubviews();
      ASSERT_TRUE(view->makeCurrent());
      glBindFramebuffer(GL_FRAMEBUFFER, view->renderer()->drawFramebuffer());
      ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
      GLint depthBits = -1, stencilBits = -1, glSamples = -1;
      glGetIntegerv(GL_DEPTH_BITS, &depthBits);
      glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
      glGetIntegerv(GL_SAMPLES, &glSamples);
      EXPECT_EQ(depthBits, c.depth ? 24 : 0);
      EXPECT_EQ(stencilBits, c.depth ? 8 : 0);
      EXPECT_EQ(glSamples, samples);
      if (view->renderer()->drawFramebuffer() != 0) {
        GLint type = -1, depthName = -1, stencilName = -1, format = -1;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        EXPECT_EQ(type, c.depth ? GL_RENDERBUFFER : GL_NONE);
        if (c.depth) {
          glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                                GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depthName);
          glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencilName);
          EXPECT_EQ(depthName, stencilName) << "one packed buffer for both";
          glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(depthName));
          glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
          EXPECT_EQ(format, GL_DEPTH24_STENCIL8_OES);
        }
      }
    }
    // Edges: blended where there are samples, black or white where not.
    view->surface()->setKeepLastFrame(true);
    test::drawLowerLeftHalf(40, 30);
    view->swapBuffers();
    const std::vector<uint8_t> frame = view->surface()->lastFrame();
    ASSERT_EQ(frame.size(), size_t(40 * 30 * 4));
    EXPECT_EQ(frame[(29 * 40) * 4], 255) << "the lower-left corner shows";
    const int between = test::countGreyPixels(frame);
    if (samples > 0) {
      EXPECT_GT(between, 10);
    } else {
      EXPECT_EQ(between, 0);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

}  // namespace
}  // namespace vane
