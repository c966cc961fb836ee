#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/DisplayLink.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/Application.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"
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
  void applicationDidEnterBackground() override { steps += "B"; }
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
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(director->getTotalFrames(), 5u);
  EXPECT_EQ(view->getEAGLView()->surface()->framesPresented(), 5u);
  director->end();
  director->mainLoop();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(Application::getInstance(), &app);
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

}  // namespace
}  // namespace vane
