#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/TeardownHooks.h"
#include "engine/foundation/Vec4.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/gl/GLExtensions.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Component.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/TransitionScene.h"
#include "support/FrameDriver.h"
#include "support/LoggingScene.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using Log = std::vector<std::string>;

using test::LoggingScene;

class DirectorTest : public ::testing::Test {
 protected:
  void SetUp() override { driver.reset(new test::FrameDriver()); }
  void TearDown() override { driver.reset(); }

  Director* director() { return driver->director(); }
  void listenToDirectorEvents() {
    auto* dispatcher = director()->getEventDispatcher();
    for (const char* name : {Director::EVENT_AFTER_UPDATE, Director::EVENT_AFTER_VISIT, Director::EVENT_AFTER_DRAW,
                             Director::EVENT_PROJECTION_CHANGED}) {
      dispatcher->addCustomEventListener(name, [this, name](EventCustom* e) {
        EXPECT_EQ(e->getUserData(), director());
        log.push_back(name);
      });
    }
  }

  std::unique_ptr<test::FrameDriver> driver;
  Log log;
};

TEST_F(DirectorTest, FrameRunsItsStepsInOrder) {
  listenToDirectorEvents();
  director()->getScheduler()->schedulePerFrame(
      [this](float dt) {
        EXPECT_FLOAT_EQ(dt, driver->delta());
        // The action manager's update runs before every other per-frame update.
        EXPECT_EQ(director()->getActionManager()->getUpdateCount(), director()->getTotalFrames() + 1);
        log.push_back("update");
      },
      this, 0, false);
  director()->runWithScene(LoggingScene::createWithDraws("A", &log));
  const unsigned long presented = driver->surface()->framesPresented();
  ASSERT_EQ(driver->runFrames(2), 2);
  const Log expected = {
      "update", Director::EVENT_AFTER_UPDATE, "A.enter", "A.enterFinished", "A.visit", Director::EVENT_AFTER_VISIT,
      "A.render", Director::EVENT_AFTER_DRAW,
      "update", Director::EVENT_AFTER_UPDATE, "A.visit", Director::EVENT_AFTER_VISIT, "A.render",
      Director::EVENT_AFTER_DRAW,
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(driver->surface()->framesPresented(), presented + 2) << "each frame is presented";
  director()->getScheduler()->unscheduleUpdate(this);
}

TEST_F(DirectorTest, SceneSwitchExitsTheOldSceneBeforeEnteringTheNew) {
  LoggingScene* a = LoggingScene::createWithDraws("A", &log);
  driver->show(a);
  a->retain();
  log.clear();
  director()->replaceScene(LoggingScene::createWithDraws("B", &log));
  EXPECT_TRUE(log.empty()) << "nothing happens until the next frame";
  driver->runFrames(1);
  const Log expected = {"A.exitStarted", "A.exit", "A.cleanup", "B.enter", "B.enterFinished", "B.visit", "B.render"};
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(a->isRunning());
  EXPECT_EQ(a->getReferenceCount(), 1u) << "the director let go of the old scene";
  a->release();
  EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

TEST_F(DirectorTest, ReplacingTwiceBeforeAFrameSwitchesOnlyToTheLast) {
  driver->show(LoggingScene::createWithDraws("A", &log));
  LoggingScene* b = LoggingScene::createWithDraws("B", &log);
  b->retain();
  LoggingScene* c = LoggingScene::createWithDraws("C", &log);
  log.clear();
  director()->replaceScene(b);
  director()->replaceScene(c);
  EXPECT_EQ(log, (Log{"B.cleanup"})) << "the first pending scene never ran, so it only gets cleanup";
  EXPECT_EQ(b->getReferenceCount(), 1u + 1u) << "released by the stack; the pool still holds one";
  director()->replaceScene(c);  // already pending: nothing
  EXPECT_EQ(log.size(), 1u);
  driver->runFrames(1);
  EXPECT_EQ(director()->getRunningScene(), c);
  EXPECT_EQ(log, (Log{"B.cleanup", "A.exitStarted", "A.exit", "A.cleanup", "C.enter", "C.enterFinished", "C.visit",
                      "C.render"}));
  EXPECT_EQ(b->getReferenceCount(), 1u);
  b->release();
}

// A removal hook that replaces the scene again.
class ReplacesOnRemove : public Component {
 public:
  explicit ReplacesOnRemove(Scene* next) : Component("replaces"), _next(next) {}
  void onRemove() override { Director::getInstance()->replaceScene(_next); }

 private:
  Scene* _next;
};

// A pending scene held only by the scene stack goes when a second replace
// takes its place; its destructor's hook replaces the scene once more. The
// stack's books hold: the last replace runs, and each scene keeps exactly
// the references its holders gave it.
TEST_F(DirectorTest, APendingSceneWhoseDestructorReplacesTheSceneAgain) {
  driver->show(LoggingScene::createWithDraws("A", &log));
  LoggingScene* c = LoggingScene::createWithDraws("C", &log);
  LoggingScene* d = LoggingScene::createWithDraws("D", &log);
  c->retain();
  d->retain();
  LoggingScene* b = LoggingScene::createWithDraws("B", &log);
  auto* hook = new ReplacesOnRemove(d);
  b->addComponent(hook);
  hook->release();
  director()->replaceScene(b);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the stack holds B alone
  director()->replaceScene(c);
  driver->runFrames(1);
  EXPECT_EQ(director()->getRunningScene(), d);
  EXPECT_EQ(c->getReferenceCount(), 1u) << "the stack kept a reference to C";
  EXPECT_EQ(d->getReferenceCount(), 3u) << "ours, the stack's and the running scene's";
  c->release();
  d->release();
}

TEST_F(DirectorTest, TransitionSceneTakesOverTheOldScenesExit) {
  driver->show(LoggingScene::createWithDraws("A", &log));
  log.clear();
  director()->replaceScene(TransitionScene::create(0.5f, LoggingScene::createWithDraws("B", &log)));
  driver->runFrames(1);
  EXPECT_EQ(log, (Log{"A.exitStarted", "B.enter", "A.visit", "B.visit", "A.render", "B.render"}))
      << "the old scene's exit belongs to the transition, which draws both scenes";
}

TEST_F(DirectorTest, FirstTickAfterStartDrawsNothingButEmptiesThePool) {
  director()->runWithScene(LoggingScene::createWithDraws("A", &log));
  Node* node = Node::create();
  node->retain();
  EXPECT_EQ(node->getReferenceCount(), 2u);
  const unsigned frames = director()->getTotalFrames();
  driver->tick();
  EXPECT_EQ(director()->getDeltaTime(), 0.0f);
  EXPECT_EQ(director()->getTotalFrames(), frames) << "delta 0 draws no frame";
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(node->getReferenceCount(), 1u) << "the pool is emptied all the same";
  driver->tick();
  EXPECT_EQ(director()->getTotalFrames(), frames + 1);
  node->release();
}

TEST_F(DirectorTest, ClockSetBackGivesDeltaZeroAndNoFrame) {
  driver->show(Scene::create());
  const unsigned frames = director()->getTotalFrames();
  driver->clock().advance(-5.0);
  director()->mainLoop();
  EXPECT_EQ(director()->getDeltaTime(), 0.0f);
  EXPECT_EQ(director()->getTotalFrames(), frames);
  driver->tick();
  EXPECT_FLOAT_EQ(director()->getDeltaTime(), driver->delta());
}

TEST_F(DirectorTest, FrameBeforeTheAnimationStartsMeasuresFromInit) {
  // A layout draws a frame before any scene runs; its delta must be a real
  // time, not one measured from nothing.
  driver->tick();
  driver->tick();
  EXPECT_FLOAT_EQ(director()->getDeltaTime(), driver->delta());
}

TEST_F(DirectorTest, PauseStopsUpdatesAtFourFramesASecondAndResumeRestores) {
  int updates = 0;
  director()->getScheduler()->schedulePerFrame([&](float) { ++updates; }, this, 0, false);
  driver->show(Scene::create());
  const double interval = director()->getAnimationInterval();
  EXPECT_DOUBLE_EQ(interval, 1.0 / 60);
  director()->pause();
  director()->pause();  // a second pause keeps the first one's interval
  EXPECT_TRUE(director()->isPaused());
  EXPECT_DOUBLE_EQ(director()->getAnimationInterval(), 0.25);
  updates = 0;
  EXPECT_EQ(driver->runFrames(3), 3) << "paused frames are still drawn";
  EXPECT_EQ(updates, 0);
  director()->resume();
  director()->resume();
  EXPECT_FALSE(director()->isPaused());
  EXPECT_DOUBLE_EQ(director()->getAnimationInterval(), interval);
  driver->tick();
  EXPECT_EQ(director()->getDeltaTime(), 0.0f) << "the first tick after resume draws nothing";
  driver->runFrames(2);
  EXPECT_EQ(updates, 2);
  director()->getScheduler()->unscheduleUpdate(this);
}

TEST_F(DirectorTest, HeadlessFrameShowsTheClearColour) {
  driver->show(Scene::create());
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  driver->runFrames(1);
  const auto frame = driver->surface()->lastFrame();
  ASSERT_EQ(frame.size(), size_t(90 * 160 * 4));
  EXPECT_NEAR(frame[0], 51, 1);
  EXPECT_NEAR(frame[1], 102, 1);
  EXPECT_NEAR(frame[2], 153, 1);
  const size_t middle = (80 * 90 + 45) * 4;
  EXPECT_NEAR(frame[middle + 2], 153, 1);
}

// Where a point lands on screen, in normalised device coordinates.
Vec4 toDevice(Director* director, float x, float y, float z) {
  Mat4 clip;
  director->getClipTransform(&clip);
  Vec4 p;
  clip.transformVector(Vec4(x, y, z, 1), &p);
  return Vec4(p.x / p.w, p.y / p.w, p.z / p.w, 1);
}

TEST_F(DirectorTest, ProjectionsMapTheWindowOntoTheScreen) {
  listenToDirectorEvents();
  director()->setWinSize(Size(1080, 1920));

  director()->setProjection(Director::ProjectionKind::THREE_D);
  EXPECT_TRUE(director()->getMatrix(Director::MatrixStackKind::MODELVIEW).isIdentity());
  Vec4 p = toDevice(director(), 540, 960, 0);
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  // The eye stands where a 60 degree view just covers the window's height.
  p = toDevice(director(), 0, 0, 0);
  EXPECT_NEAR(p.x, -1, 0.005);
  EXPECT_NEAR(p.y, -1, 0.005);
  p = toDevice(director(), 1080, 1920, 0);
  EXPECT_NEAR(p.x, 1, 0.005);
  EXPECT_NEAR(p.y, 1, 0.005);
  // The far plane lies half a window height behind the window.
  EXPECT_NEAR(toDevice(director(), 540, 960, -960).z, 1, 1e-4);
  EXPECT_LT(toDevice(director(), 540, 960, -950).z, 1);

  director()->setProjection(Director::ProjectionKind::TWO_D);
  EXPECT_TRUE(director()->getMatrix(Director::MatrixStackKind::MODELVIEW).isIdentity());
  p = toDevice(director(), 0, 0, 0);
  EXPECT_FLOAT_EQ(p.x, -1);
  EXPECT_FLOAT_EQ(p.y, -1);
  p = toDevice(director(), 1080, 1920, 1024);
  EXPECT_FLOAT_EQ(p.x, 1);
  EXPECT_FLOAT_EQ(p.y, 1);
  EXPECT_NEAR(p.z, -1, 1e-6);

  const Mat4 before = director()->getMatrix(Director::MatrixStackKind::PROJECTION);
  director()->setProjection(Director::ProjectionKind::CUSTOM);
  EXPECT_EQ(director()->getMatrix(Director::MatrixStackKind::PROJECTION), before) << "custom leaves the matrices";
  EXPECT_EQ(director()->getProjection(), Director::ProjectionKind::CUSTOM);
  EXPECT_EQ(log, (Log(3, Director::EVENT_PROJECTION_CHANGED)));
}

TEST_F(DirectorTest, ConvertToGLFlipsViewPointsUnderBothProjections) {
  for (auto kind : {Director::ProjectionKind::TWO_D, Director::ProjectionKind::THREE_D}) {
    director()->setProjection(kind);
    const struct {
      Vec2 view, gl;
    } cases[] = {{{0, 0}, {0, 160}}, {{90, 160}, {90, 0}}, {{45, 40}, {45, 120}}};
    for (const auto& c : cases) {
      const Vec2 gl = director()->convertToGL(c.view);
      // The perspective's 60 degrees cover the window to within a thousandth.
      EXPECT_NEAR(gl.x, c.gl.x, 0.16) << int(kind);
      EXPECT_NEAR(gl.y, c.gl.y, 0.16) << int(kind);
    }
  }
}

TEST_F(DirectorTest, MatrixStacksPushPopLoadAndMultiply) {
  using K = Director::MatrixStackKind;
  Mat4 translate;
  Mat4::createTranslation(1, 2, 3, &translate);
  Mat4 scale;
  Mat4::createScale(2, 2, 2, &scale);
  director()->pushMatrix(K::TEXTURE);
  director()->loadMatrix(K::TEXTURE, translate);
  director()->multiplyMatrix(K::TEXTURE, scale);
  EXPECT_EQ(director()->getMatrix(K::TEXTURE), translate * scale);
  EXPECT_EQ(director()->getMatrixStackDepth(K::TEXTURE), 2u);
  director()->popMatrix(K::TEXTURE);
  EXPECT_TRUE(director()->getMatrix(K::TEXTURE).isIdentity());
  // The bottom matrix is never popped: every reader needs a top.
  director()->popMatrix(K::TEXTURE);
  EXPECT_EQ(director()->getMatrixStackDepth(K::TEXTURE), 1u);
  EXPECT_TRUE(director()->getMatrix(K::TEXTURE).isIdentity());
  // An unknown kind changes nothing; reading one reads the model-view.
  const auto unknown = static_cast<K>(7);
  director()->loadMatrix(unknown, translate);
  director()->pushMatrix(unknown);
  EXPECT_EQ(director()->getMatrix(unknown), director()->getMatrix(K::MODELVIEW));
  EXPECT_EQ(director()->getMatrixStackDepth(K::MODELVIEW), 1u);
  director()->resetMatrixStack();
  EXPECT_TRUE(director()->getMatrix(K::PROJECTION).isIdentity());
}

TEST_F(DirectorTest, IncompleteFramebufferAfterResizeIsNotDrawnTo) {
  driver->show(Scene::create());
  VNEAGLView* eagl = driver->view()->getEAGLView();
  eagl->setFrame(Rect(0, 0, 0, 0));
  eagl->layoutSubviews();
  EXPECT_FALSE(eagl->isSurfaceComplete());
  EXPECT_FALSE(driver->view()->isOpenGLReady());
  const unsigned long presented = driver->surface()->framesPresented();
  EXPECT_EQ(driver->runFrames(2), 2) << "the frame's logic still runs";
  EXPECT_EQ(driver->surface()->framesPresented(), presented) << "but nothing is drawn or presented";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  eagl->setFrame(Rect(0, 0, 90, 160));
  driver->clock().advance();
  eagl->layoutSubviews();  // draws one frame at once
  EXPECT_TRUE(eagl->isSurfaceComplete());
  EXPECT_EQ(driver->surface()->framesPresented(), presented + 1);
}

// Rendering reads the director through the link only: the texture cache the
// director owns has no scheduler of its own and pumps its loads on the
// director's; text is drawn at the director's content scale.
TEST_F(DirectorTest, RenderingReadsTheSchedulerAndScaleThroughTheLink) {
  const DirectorLink& link = DirectorLink::get();
  EXPECT_EQ(link.getScheduler(), director()->getScheduler());
  EXPECT_EQ(link.getContentScaleFactor(), director()->getContentScaleFactor());
  TextureCache* cache = director()->getTextureCache();
  int told = 0;
  cache->addImageAsync("no-such-image.png", [&](Texture2D* texture) {
    ++told;
    EXPECT_EQ(texture, nullptr);
  });
  EXPECT_TRUE(
      director()->getScheduler()->isScheduled(static_cast<SelSchedule>(&TextureCache::addImageAsyncCallback), cache));
  for (int frame = 0; frame < 5000 && told == 0; ++frame) {
    driver->tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(told, 1);
}

// Scene changes that would enter a scene twice, lose its run state or leave
// scenes behind are refused with one line: the running scene keeps running,
// with its actions, and the stack keeps one scene.
TEST_F(DirectorTest, SceneChangesThatWouldRestartOrLeakAScene) {
  LoggingScene* a = LoggingScene::createWithDraws("A", &log);
  driver->show(a);
  a->runAction(DelayTime::create(100));
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"replaceScene with the running scene", [&] { director()->replaceScene(a); }},
      {"runWithScene with the running scene", [&] { director()->runWithScene(a); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    c.change();
    driver->runFrames(1);
    EXPECT_EQ(log, (Log{"A.visit", "A.render"}));
    EXPECT_EQ(director()->getRunningScene(), a);
    EXPECT_EQ(a->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
  }
}

// runWithScene while a scene runs replaces it: the old scenes are exited,
// cleaned up and let go, and the stack holds the last one alone.
TEST_F(DirectorTest, RunWithSceneWhileASceneRunsReplacesIt) {
  LoggingScene* a = LoggingScene::createWithDraws("A", &log);
  a->retain();
  driver->show(a);
  std::vector<Scene*> made;
  for (int i = 0; i < 10; ++i) {
    made.push_back(LoggingScene::createWithDraws("B", &log));
    made.back()->retain();
    director()->runWithScene(made.back());
  }
  log.clear();
  driver->runFrames(1);
  EXPECT_EQ(director()->getRunningScene(), made.back());
  EXPECT_EQ(director()->getSceneStackSize(), 1u);
  EXPECT_EQ(log, (Log{"A.exitStarted", "A.exit", "A.cleanup", "B.enter", "B.enterFinished", "B.visit", "B.render"}));
  EXPECT_EQ(a->getReferenceCount(), 1u);
  a->release();
  for (size_t i = 0; i + 1 < made.size(); ++i) EXPECT_EQ(made[i]->getReferenceCount(), 1u) << i;
  for (Scene* s : made) s->release();
}

// A main loop asked for inside a frame that a view's layout draws (not one
// of the main loop's own) is refused: the pool is not emptied under it.
TEST_F(DirectorTest, AMainLoopInsideAFrameDrawnOutsideTheLoopIsRefused) {
  driver->show(LoggingScene::createWithDraws("A", &log));
  Director* d = director();
  int calls = 0;
  d->getScheduler()->scheduleCallback(
      [d, &calls](float) {
        ++calls;
        Node* made = Node::create();
        made->retain();
        d->mainLoop();
        EXPECT_EQ(made->getReferenceCount(), 2u) << "the pool was emptied mid-frame";
        made->release();
      },
      this, 0, 0, 0, false, "nested");
  for (int i = 0; i < 3 && calls == 0; ++i) {
    driver->clock().advance();
    d->drawScene();
  }
  EXPECT_EQ(calls, 1);
}

// A second transition into a scene the first one has entered is refused;
// one made before that enters it no second time.
TEST_F(DirectorTest, ASecondTransitionIntoAnEnteredSceneEntersItOnce) {
  driver->show(LoggingScene::createWithDraws("A", &log));
  LoggingScene* b = LoggingScene::createWithDraws("B", &log);
  TransitionScene* early = TransitionScene::create(10, b);
  early->retain();
  director()->replaceScene(TransitionScene::create(10, b));
  driver->runFrames(1);
  ASSERT_TRUE(b->isRunning());
  EXPECT_EQ(TransitionScene::create(10, b), nullptr);
  director()->replaceScene(early);
  driver->runFrames(1);
  early->release();
  EXPECT_EQ(std::count(log.begin(), log.end(), "B.enter"), 1);
}

// A texture cache kept past its director, with a load still pending, has no
// scheduler to leave when it goes; asking for the director's would make a
// whole new director from inside a destructor.
TEST(DirectorLifetime, ACacheKeptPastItsDirectorGoesWithoutMakingAnother) {
  TextureCache* cache = nullptr;
  {
    test::FrameDriver driver;
    cache = driver.director()->getTextureCache();
    cache->retain();
    cache->addImageAsync("no-such-image.png", nullptr);
  }  // the driver's end purges the director
  ASSERT_EQ(Director::peekInstance(), nullptr);
  cache->release();
  Director* made = Director::peekInstance();
  EXPECT_EQ(made, nullptr) << "the cache's destructor made a director";
  if (made) {
    made->end();
    made->mainLoop();
  }
}

TEST(DirectorLink, WithoutADirectorRenderingHasNoSchedulerAndAScaleOfOne) {
  { test::FrameDriver driver; }
  const DirectorLink& link = DirectorLink::get();
  EXPECT_EQ(link.getScheduler(), nullptr);
  EXPECT_EQ(link.getContentScaleFactor(), 1.0f);
}

TEST(DirectorLifetime, EndPurgesOnTheNextLoopAndReleasesEverything) {
  Log log;
  Director* first = nullptr;
  LoggingScene* scene = nullptr;
  GLView* view = nullptr;
  {
    test::FrameDriver driver;
    first = driver.director();
    scene = LoggingScene::createWithDraws("A", &log);
    scene->retain();
    driver.show(scene);
    view = driver.view();
    view->retain();
    log.clear();
    driver.director()->end();
    EXPECT_TRUE(log.empty()) << "end only asks for the purge";
  }  // the driver's own end and main loop purge the director
  EXPECT_EQ(log, (Log{"A.exit", "A.cleanup"}));
  EXPECT_EQ(scene->getReferenceCount(), 1u);
  EXPECT_EQ(view->getReferenceCount(), 1u) << "the director let go of its view";
  EXPECT_EQ(view->getEAGLView(), nullptr) << "the view was ended";
  scene->release();
  view->release();
  Director* second = Director::getInstance();
  EXPECT_EQ(second->getRunningScene(), nullptr);
  EXPECT_EQ(second->getOpenGLView(), nullptr);
  (void)first;
  second->end();
  second->mainLoop();
}

// A node taken out of the tree without cleanup while its action runs: the
// action's entry holds the node, the node holds the action manager. The
// end lets both go.
TEST(DirectorLifetime, TheEndLetsGoOfNodesWithActionsOffTheTree) {
  std::vector<Node*> nodes;
  for (int i = 0; i < 3; ++i) {
    test::FrameDriver driver;
    Scene* scene = Scene::create();
    driver.show(scene);
    Node* n = Node::create();
    n->retain();
    scene->addChild(n);
    n->runAction(DelayTime::create(100));
    n->removeFromParentAndCleanup(false);
    nodes.push_back(n);
    driver.director()->end();
  }
  for (Node* n : nodes) {
    EXPECT_EQ(n->getReferenceCount(), 1u) << "an ended director's manager kept the node";
    n->release();
  }
  Director* next = Director::getInstance();
  next->end();
  next->mainLoop();
}

// The running scene goes with the director's end; its destructor's hook
// replaces the scene: that is refused, and the scene it names is let go.
TEST(DirectorLifetime, ASceneWhoseDestructorReplacesTheSceneAtTheEnd) {
  Log log;
  LoggingScene* d = LoggingScene::createWithDraws("D", &log);
  d->retain();
  {
    test::FrameDriver driver;
    LoggingScene* a = LoggingScene::createWithDraws("A", &log);
    auto* hook = new ReplacesOnRemove(d);
    a->addComponent(hook);
    hook->release();
    driver.show(a);
    driver.director()->end();
  }
  EXPECT_EQ(d->getReferenceCount(), 1u) << "the ended director kept D";
  d->release();
  Director* next = Director::getInstance();
  next->end();
  next->mainLoop();
}

// The running scene's exit hook, run by the purge, replaces the scene and
// draws a frame itself (a view's layout draws one): the purge is not a
// frame to draw, and every scene ends exited and let go.
TEST(DirectorLifetime, AFrameDrawnFromTheEndsExitHookIsRefused) {
  Scene* b = Scene::create();
  b->retain();
  {
    test::FrameDriver driver;
    Director* director = driver.director();
    Scene* a = Scene::create();
    driver.show(a);
    a->setOnExitCallback([&driver, director, b] {
      director->replaceScene(b);
      driver.clock().advance();
      director->drawScene();
    });
    director->end();
    director->mainLoop();
    EXPECT_EQ(Director::peekInstance(), nullptr) << "the director was purged";
    EXPECT_EQ(b->isRunning(), false) << "the scene named by the hook was never entered";
  }
  EXPECT_EQ(b->getReferenceCount(), 1u) << "the ended director let go of the scene its hook named";
  b->release();
  Director* next = Director::getInstance();
  next->end();
  next->mainLoop();
}

// A save recorded just before the director is ended is still written, while
// the context is there, and its callback told once.
TEST(DirectorLifetime, ASaveRecordedBeforeEndIsWrittenAndToldOnce) {
  test::ScratchDir home;
  test::ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  std::vector<std::string> heard;
  std::string folder;
  {
    test::FrameDriver driver;
    driver.show(Scene::create());
    folder = FileUtils::getInstance()->getWritablePath();
    RenderTexture* rt = RenderTexture::create(8, 8);
    ASSERT_NE(rt, nullptr);
    rt->beginWithClear(0, 1, 0, 1);
    rt->end();
    ASSERT_TRUE(rt->saveToFile("last.png", Image::Format::PNG, true, [&](bool ok, const std::string& path) {
      heard.push_back(std::string(ok ? "wrote " : "failed ") + path);
    }));
    driver.director()->end();
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"wrote " + folder + "last.png"}));
}

Log g_teardowns;
void lateTwo() { g_teardowns.push_back("late-2"); }
// Registered out of stage order, two on one stage, one function twice.
const TeardownHook kLate(TeardownStage::kShaderPrograms + 50, [] { g_teardowns.push_back("late-1"); });
const TeardownHook kEarly(TeardownStage::kBitmapFonts + 50, [] { g_teardowns.push_back("early"); });
const TeardownHook kLateToo(TeardownStage::kShaderPrograms + 50, lateTwo);
const TeardownHook kLateAgain(TeardownStage::kBitmapFonts, lateTwo);

TEST(DirectorLifetime, PurgeRunsTheTeardownHooksByStageThenRegistration) {
  {
    test::FrameDriver driver;
    g_teardowns.clear();
  }
  EXPECT_EQ(g_teardowns, (Log{"early", "late-1", "late-2"}));
  g_teardowns.clear();
}

TEST(DirectorDeath, ContextFailureEndsTheProgramWithTheReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        setenv("DISPLAY", ":987", 1);
        unsetenv("WAYLAND_DISPLAY");
        host::SurfaceSettings settings;
        settings.backend = host::VideoBackend::Window;
        VNEAGLView::setSurfaceSettings(settings);
        VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
      },
      "OpenGL ES 2.O is required.");
}

}  // namespace
}  // namespace vane
