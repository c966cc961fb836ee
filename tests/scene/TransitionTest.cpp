#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/scene/TransitionFade.h"
#include "engine/scene/TransitionScene.h"
#include "SceneTestSupport.h"
#include "TouchSupport.h"
#include "engine/scene/Layer.h"
#include "support/FrameDriver.h"
#include "support/LoggingScene.h"

namespace vane {
namespace {

using Log = std::vector<std::string>;

using test::LoggingScene;

class TransitionTest : public test::WindowTest {
 protected:
  Director* director() { return driver->director(); }
  // Ticks until a frame is drawn.
  void frame() { ASSERT_EQ(driver->runFrames(1), 1); }
  // Frames until the director runs `scene`, at most `limit`; -1 when it never does.
  int framesUntilRunning(Scene* scene, int limit) {
    for (int i = 1; i <= limit; ++i) {
      driver->runFrames(1);
      if (director()->getRunningScene() == scene) return i;
    }
    return -1;
  }
  bool contains(const std::string& entry) const {
    for (const auto& e : log) {
      if (e == entry) return true;
    }
    return false;
  }

  Log log;
};

TEST_F(TransitionTest, SceneIsWindowSizedAndItsOwnScene) {
  Scene* scene = Scene::create();
  EXPECT_EQ(scene->getContentSize(), Size(90, 160));
  EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
  EXPECT_EQ(scene->getAnchorPoint(), Vec2(0.5f, 0.5f));
  EXPECT_EQ(scene->getScene(), scene);
  Node* child = Node::create();
  scene->addChild(child, 0, 5);
  EXPECT_EQ(child->getScene(), scene);
  EXPECT_EQ(scene->getPhysicsWorld(), nullptr);
  scene->setTag(4);
  EXPECT_EQ(scene->description(), "<Scene | tag = 4>");
}

TEST_F(TransitionTest, TransitionToNullOrToTheRunningSceneIsRefused) {
  EXPECT_EQ(TransitionScene::create(0.5f, nullptr), nullptr);
  EXPECT_EQ(TransitionFade::create(0.5f, nullptr), nullptr);
  Scene* a = Scene::create();
  driver->show(a);
  EXPECT_EQ(TransitionFade::create(0.5f, a), nullptr);
  EXPECT_EQ(TransitionFade::create(0.5f, a, Color3B::WHITE), nullptr);
  EXPECT_EQ(director()->getRunningScene(), a);
}

TEST_F(TransitionTest, TransitionWithoutRunningSceneLeavesANewEmptyScene) {
  Scene* b = Scene::create();
  TransitionScene* t = TransitionScene::create(1.0f, b);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getInScene(), b);
  ASSERT_NE(t->getOutScene(), nullptr);
  EXPECT_NE(t->getOutScene(), b);
  EXPECT_EQ(t->getOutScene()->getChildrenCount(), 0u);
  EXPECT_TRUE(t->isInSceneOnTop());
  EXPECT_FLOAT_EQ(t->getDuration(), 1.0f);
}

TEST_F(TransitionTest, FadeColourStartsTransparent) {
  Scene* a = Scene::create();
  driver->show(a);
  TransitionFade* fade = TransitionFade::create(0.5f, Scene::create(), Color3B(10, 20, 30));
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->getFadeColor(), Color4B(10, 20, 30, 0));
  EXPECT_EQ(TransitionFade::create(0.5f, Scene::create())->getFadeColor(), Color4B(0, 0, 0, 0));
}

// The game's screen change: 0.5 s of black at 1/60 s frames.
TEST_F(TransitionTest, HalfSecondFadeSwapsAtAQuarterAndEndsAfterHalfASecond) {
  LoggingScene* a = LoggingScene::create("A", &log);
  driver->show(a);
  LoggingScene* b = LoggingScene::create("B", &log);
  TransitionFade* t = TransitionFade::create(0.5f, b);
  ASSERT_NE(t, nullptr);
  t->retain();
  director()->replaceScene(t);
  frame();
  ASSERT_EQ(director()->getRunningScene(), t) << "the transition's first frame";
  auto* layer = static_cast<LayerColor*>(t->getChildByTag(TransitionFade::kFadeLayerTag));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->getLocalZOrder(), 2);
  EXPECT_EQ(layer->getOpacity(), 0);
  EXPECT_FALSE(b->isVisible());
  EXPECT_TRUE(a->isVisible());

  // Frames after the first one, and what they show.
  int opaqueAt = -1, swappedAt = -1, endedAt = -1;
  for (int i = 1; i <= 60 && endedAt < 0; ++i) {
    frame();
    if (director()->getRunningScene() == b) {
      endedAt = i;
      break;
    }
    if (opaqueAt < 0 && layer->getOpacity() == 255) opaqueAt = i;
    if (swappedAt < 0 && b->isVisible()) {
      swappedAt = i;
      EXPECT_FALSE(a->isVisible()) << "the scenes swap together";
    }
  }
  // The director switches to the transition after the frame's update, so
  // the fade takes its first step (at 0 s) in the next frame. From there:
  // 0.25 s is 15 frames of 1/60 s, 0.5 s is 30, and the hand-over waits for
  // the scheduler tick after the fade ends.
  const int firstStep = 1;
  EXPECT_EQ(opaqueAt, firstStep + 15);
  EXPECT_EQ(swappedAt, firstStep + 15);
  EXPECT_EQ(endedAt, firstStep + 30 + 1);
  EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(t->getChildByTag(TransitionFade::kFadeLayerTag), nullptr) << "the layer goes with the transition";
  t->release();
}

TEST_F(TransitionTest, LifeCycleOfTheOldSceneTheNewSceneAndTheTransition) {
  LoggingScene* a = LoggingScene::create("A", &log);
  driver->show(a);
  LoggingScene* b = LoggingScene::create("B", &log);
  a->retain();
  log.clear();
  TransitionFade* t = TransitionFade::create(0.5f, b);
  t->setOnEnterCallback([this] { log.push_back("T.enter"); });
  t->setOnExitCallback([this] { log.push_back("T.exit"); });
  director()->replaceScene(t);
  frame();
  EXPECT_EQ(log, (Log{"T.enter", "A.exitStarted", "B.enter"})) << "A gets no exit while the transition runs";
  EXPECT_TRUE(a->isRunning());
  log.clear();
  ASSERT_NE(framesUntilRunning(b, 60), -1);
  EXPECT_EQ(log, (Log{"T.exit", "A.exit", "B.enterFinished", "A.cleanup"}))
      << "B enters once; A leaves with the transition";
  EXPECT_TRUE(b->isRunning());
  EXPECT_FALSE(a->isRunning());
  test::drainReleasePool();
  EXPECT_EQ(a->getReferenceCount(), 1u) << "the transition let go of the old scene";
  a->release();
}

// A game may replace a transition by the scene it leads to (a skip): the
// hand-over then comes from the game, and the outgoing scene is cleaned up
// as on the transition's own, its actions and timers gone.
TEST_F(TransitionTest, HandOverAskedForByTheGameCleansUpTheOutgoingScene) {
  LoggingScene* a = LoggingScene::create("A", &log);
  test::LoggingNode* mover = test::LoggingNode::create("mover", nullptr);
  mover->retain();
  a->addChild(mover);
  driver->show(a);
  mover->runAction(RepeatForever::create(RotateBy::create(1.0f, 90)));
  mover->schedule(selectorOf(&test::LoggingNode::tick), 0.1f);
  LoggingScene* b = LoggingScene::create("B", &log);
  b->retain();
  director()->replaceScene(TransitionFade::create(1.0f, b));
  frame();
  ASSERT_TRUE(b->isRunning());
  director()->replaceScene(b);
  log.clear();
  frame();
  EXPECT_EQ(director()->getRunningScene(), b);
  EXPECT_EQ(log, (Log{"A.exit", "B.enterFinished", "A.cleanup"}));
  EXPECT_EQ(mover->getNumberOfRunningActions(), 0u);
  EXPECT_FALSE(director()->getScheduler()->isScheduled(selectorOf(&test::LoggingNode::tick), mover));
  mover->release();
  b->release();
}

TEST_F(TransitionTest, DispatcherIsOffWhileTheTransitionRuns) {
  driver->show(Scene::create());
  Scene* b = Scene::create();
  EventDispatcher* dispatcher = director()->getEventDispatcher();
  int delivered = 0;
  dispatcher->addCustomEventListener("poke", [&](EventCustom*) { ++delivered; });
  director()->replaceScene(TransitionFade::create(0.5f, b));
  frame();
  EXPECT_FALSE(dispatcher->isEnabled());
  dispatcher->dispatchCustomEvent("poke");
  EXPECT_EQ(delivered, 0) << "dropped during the transition";
  ASSERT_NE(framesUntilRunning(b, 60), -1);
  EXPECT_TRUE(dispatcher->isEnabled());
  dispatcher->dispatchCustomEvent("poke");
  EXPECT_EQ(delivered, 1);
}

// A layer that counts the touches it is offered.
class CountingLayer : public Layer {
 public:
  static CountingLayer* create() {
    auto* layer = new CountingLayer();
    layer->init();
    layer->setTouchMode(ONE_BY_ONE);
    layer->setTouchEnabled(true);
    layer->autorelease();
    return layer;
  }
  bool onTouchBegan(Touch*, Event*) override {
    ++touches;
    return true;
  }
  int touches = 0;
};

TEST_F(TransitionTest, TouchesDuringTheTransitionReachNoListener) {
  Scene* a = Scene::create();
  CountingLayer* old = CountingLayer::create();
  a->addChild(old);
  driver->show(a);
  Scene* b = Scene::create();
  CountingLayer* incoming = CountingLayer::create();
  b->addChild(incoming);
  director()->replaceScene(TransitionFade::create(0.5f, b));
  test::Finger finger;
  finger.tap(45, 80);  // before the switch: the old scene still has touches
  EXPECT_EQ(old->touches, 1);
  frame();
  for (int i = 0; i < 30; ++i) {
    finger.tap(45, 80);
    frame();
  }
  EXPECT_EQ(old->touches, 1);
  EXPECT_EQ(incoming->touches, 0);
  ASSERT_NE(framesUntilRunning(b, 5), -1);
  finger.tap(45, 80);
  EXPECT_EQ(incoming->touches, 1) << "touches are back once the new scene runs";
}

TEST_F(TransitionTest, FadeDrawsItsColourOverTheScenes) {
  Scene* a = Scene::create();
  a->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
  driver->show(a);
  Scene* b = Scene::create();
  b->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));
  director()->replaceScene(TransitionFade::create(0.5f, b, Color3B(255, 0, 0)));
  frame();
  auto centre = [this] {
    const auto f = driver->surface()->lastFrame();
    const size_t at = (80 * 90 + 45) * 4;
    return std::vector<int>{f[at], f[at + 1], f[at + 2]};
  };
  EXPECT_EQ(centre(), (std::vector<int>{0, 0, 255})) << "first frame: the old scene, fade still clear";
  driver->runFrames(16);
  EXPECT_EQ(centre(), (std::vector<int>{255, 0, 0})) << "a quarter second: the fade colour only";
  driver->runFrames(7);
  const auto mid = centre();
  EXPECT_GT(mid[0], 0);
  EXPECT_GT(mid[1], 0) << "the new scene shows through";
  EXPECT_EQ(mid[2], 0) << "the old scene is hidden";
  ASSERT_NE(framesUntilRunning(b, 30), -1);
  EXPECT_EQ(centre(), (std::vector<int>{0, 255, 0}));
}

TEST_F(TransitionTest, SceneChangeDuringATransitionEndsItCleanly) {
  LoggingScene* a = LoggingScene::create("A", &log);
  driver->show(a);
  LoggingScene* b = LoggingScene::create("B", &log);
  LoggingScene* c = LoggingScene::create("C", &log);
  for (Scene* s : {static_cast<Scene*>(a), static_cast<Scene*>(b), static_cast<Scene*>(c)}) s->retain();
  TransitionFade* t = TransitionFade::create(0.5f, b);
  t->retain();
  director()->replaceScene(t);
  frame();
  Node* layer = t->getChildByTag(TransitionFade::kFadeLayerTag);
  ASSERT_NE(layer, nullptr);
  layer->retain();
  driver->runFrames(5);
  log.clear();

  director()->replaceScene(c);
  frame();
  EXPECT_EQ(director()->getRunningScene(), c);
  EXPECT_EQ(log, (Log{"A.exit", "B.exit", "A.cleanup", "B.cleanup", "C.enter", "C.enterFinished"}));
  EXPECT_TRUE(c->isRunning());
  EXPECT_FALSE(a->isRunning());
  EXPECT_FALSE(b->isRunning());
  EXPECT_TRUE(director()->getEventDispatcher()->isEnabled());
  EXPECT_EQ(layer->getParent(), nullptr);
  EXPECT_EQ(director()->getActionManager()->getNumberOfRunningActionsInTarget(layer), 0u)
      << "the fade no longer runs";

  // Nothing comes back later: the cut-short fade never hands over to B.
  driver->runFrames(60);
  EXPECT_EQ(director()->getRunningScene(), c);
  test::drainReleasePool();
  EXPECT_EQ(layer->getReferenceCount(), 1u);
  EXPECT_EQ(t->getReferenceCount(), 1u);
  t->release();
  EXPECT_EQ(a->getReferenceCount(), 1u);
  EXPECT_EQ(b->getReferenceCount(), 1u);
  layer->release();
  for (Scene* s : {static_cast<Scene*>(a), static_cast<Scene*>(b), static_cast<Scene*>(c)}) s->release();
}

TEST_F(TransitionTest, FadeStartedDuringAFadeLeadsToTheLastScene) {
  LoggingScene* a = LoggingScene::create("A", &log);
  driver->show(a);
  LoggingScene* b = LoggingScene::create("B", &log);
  b->retain();
  TransitionFade* first = TransitionFade::create(0.5f, b);
  first->retain();
  director()->replaceScene(first);
  driver->runFrames(10);
  LoggingScene* c = LoggingScene::create("C", &log);
  TransitionFade* second = TransitionFade::create(0.5f, c);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getOutScene(), first);
  director()->replaceScene(second);
  log.clear();
  // The first fade ends while the second runs; it must not hand over to B.
  ASSERT_NE(framesUntilRunning(c, 60), -1);
  driver->runFrames(40);
  EXPECT_EQ(director()->getRunningScene(), c);
  EXPECT_FALSE(b->isRunning());
  EXPECT_TRUE(contains("B.exit"));
  EXPECT_TRUE(contains("A.exit"));
  EXPECT_TRUE(contains("B.cleanup"));
  EXPECT_TRUE(director()->getEventDispatcher()->isEnabled());
  test::drainReleasePool();
  EXPECT_EQ(first->getReferenceCount(), 1u);
  first->release();
  EXPECT_EQ(b->getReferenceCount(), 1u);
  b->release();
}

// A transition made while another scene ran (here, the incoming scene of a
// second transition) hands over from a scene that is no longer the running
// one: the running scene must still leave. The inner fade, entered by the
// outer one, hands over to its own scene once the outer one has handed over
// to it, also when its fade ended first; the game's own request to switch to
// the inner fade meanwhile is refused like any switch into a running scene.
TEST_F(TransitionTest, TransitionMadeFromAnotherSceneStillEndsTheRunningOne) {
  LoggingScene* a = LoggingScene::create("A", &log);
  driver->show(a);
  LoggingScene* b = LoggingScene::create("B", &log);
  TransitionFade* inner = TransitionFade::create(0.1f, b);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->getOutScene(), a);
  inner->retain();
  TransitionScene* outer = TransitionFade::create(0.1f, inner);
  ASSERT_NE(outer, nullptr);
  outer->retain();
  director()->replaceScene(outer);
  frame();
  ASSERT_EQ(director()->getRunningScene(), outer);
  ASSERT_TRUE(inner->isRunning());
  director()->replaceScene(inner);
  EXPECT_EQ(director()->getNextScene(), nullptr) << "a switch into a running scene is refused";
  ASSERT_NE(framesUntilRunning(inner, 60), -1) << "the outer transition hands over to the inner one";
  EXPECT_FALSE(outer->isRunning()) << "the outer transition left when the inner one took over";
  ASSERT_NE(framesUntilRunning(b, 60), -1);
  driver->runFrames(2);
  EXPECT_FALSE(outer->isRunning());
  EXPECT_FALSE(inner->isRunning());
  EXPECT_TRUE(b->isRunning());
  EXPECT_FALSE(a->isRunning());
  EXPECT_EQ(std::count(log.begin(), log.end(), "B.enter"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "A.exit"), 1);
  test::drainReleasePool();
  outer->release();
  inner->release();
}

// Transitions made while one scene ran and started after others replaced
// it: each leads out of the scene running when it starts, and one into the
// scene that runs by then is refused (it would enter it a second time).
TEST_F(TransitionTest, TransitionStartedAfterOtherSceneChangesLeadsOutOfTheRunningScene) {
  LoggingScene* a = LoggingScene::create("A", &log);
  driver->show(a);
  LoggingScene* b = LoggingScene::create("B", &log);
  LoggingScene* c = LoggingScene::create("C", &log);
  c->retain();
  TransitionFade* t = TransitionFade::create(0.1f, b);
  TransitionFade* again = TransitionFade::create(0.1f, b);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(again, nullptr);
  t->retain();
  again->retain();
  director()->replaceScene(c);
  frame();
  ASSERT_EQ(director()->getRunningScene(), c);
  log.clear();
  director()->replaceScene(t);
  ASSERT_GT(framesUntilRunning(b, 60), 0);
  EXPECT_TRUE(contains("C.exit")) << "the scene it replaced leaves";
  EXPECT_FALSE(c->isRunning());
  EXPECT_TRUE(b->isRunning());
  EXPECT_EQ(c->getReferenceCount(), 1u);

  log.clear();
  director()->replaceScene(again);
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(director()->getRunningScene(), b);
  EXPECT_FALSE(contains("B.exit"));
  EXPECT_FALSE(contains("B.cleanup"));
  t->release();
  again->release();
  c->release();
}

// The director's end turns input off before the scenes leave, with or
// without a transition under way: an exit hook's event is heard by no one.
TEST_F(TransitionTest, TheDirectorsEndKeepsInputOffUnderATransition) {
  for (bool fading : {false, true}) {
    SCOPED_TRACE(fading ? "during a fade" : "no transition");
    if (!driver) driver.reset(new test::FrameDriver(1.0f / 60, 90, 160));
    Scene* a = Scene::create();
    Node* leaver = Node::create();
    leaver->setOnExitCallback([] { Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("bye"); });
    a->addChild(leaver);
    driver->show(a);
    auto heard = std::make_shared<int>(0);
    director()->getEventDispatcher()->addCustomEventListener("bye", [heard](EventCustom*) { ++*heard; });
    if (fading) {
      director()->replaceScene(TransitionFade::create(0.5f, Scene::create()));
      driver->runFrames(3);
      ASSERT_TRUE(a->isRunning());
    }
    driver.reset();
    EXPECT_EQ(*heard, 0);
  }
}

// Replacing a transition by the scene it leads to, which it has entered
// already, hands over on the next frame; an end before that frame still
// takes the scene out, also when an outer transition leads to the one
// handing over.
TEST_F(TransitionTest, TheDirectorsEndBeforeAHandOverTakesTheEnteredSceneOut) {
  enum class Kind { Plain, Fade, Nested };
  const struct {
    Kind kind;
    const char* name;
  } cases[] = {{Kind::Plain, "plain"}, {Kind::Fade, "fade"}, {Kind::Nested, "a transition leading to one"}};
  for (const auto& c : cases) {
    const Kind kind = c.kind;
    SCOPED_TRACE(c.name);
    if (!driver) driver.reset(new test::FrameDriver(1.0f / 60, 90, 160));
    log.clear();
    LoggingScene* a = LoggingScene::create("A", &log);
    driver->show(a);
    LoggingScene* b = LoggingScene::create("B", &log);
    b->retain();
    Scene* t = kind == Kind::Fade ? TransitionFade::create(1.0f, b) : TransitionScene::create(1.0f, b);
    if (kind == Kind::Nested) t = TransitionScene::create(1.0f, t);
    ASSERT_NE(t, nullptr);
    t->retain();
    director()->replaceScene(t);
    frame();
    ASSERT_TRUE(b->isRunning());
    director()->replaceScene(b);
    ASSERT_EQ(director()->getNextScene(), b);
    log.clear();

    driver.reset();
    EXPECT_FALSE(b->isRunning());
    EXPECT_FALSE(t->isRunning());
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.exit"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.enterFinished"), 0);
    t->release();
    b->release();
  }
}

// The end's exit hooks may ask for a scene change; one that would hand over
// to the scene a transition entered is refused, or that scene runs on.
TEST_F(TransitionTest, ASceneChangeFromAnExitHookUnderTheEndIsRefused) {
  for (bool viaRunWithScene : {false, true}) {
    SCOPED_TRACE(viaRunWithScene ? "runWithScene" : "replaceScene");
    if (!driver) driver.reset(new test::FrameDriver(1.0f / 60, 90, 160));
    log.clear();
    LoggingScene* a = LoggingScene::create("A", &log);
    LoggingScene* b = LoggingScene::create("B", &log);
    b->retain();
    Node* leaver = Node::create();
    leaver->setOnExitCallback([b, viaRunWithScene] {
      Director* director = Director::getInstance();
      viaRunWithScene ? director->runWithScene(b) : director->replaceScene(b);
    });
    a->addChild(leaver);
    driver->show(a);
    director()->replaceScene(TransitionScene::create(1.0f, b));
    frame();
    ASSERT_TRUE(b->isRunning());
    log.clear();

    driver.reset();
    EXPECT_FALSE(b->isRunning());
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.exit"), 1);
    EXPECT_EQ(b->getReferenceCount(), 1u) << "the dying director keeps no hold on it";
    b->release();
  }
}

}  // namespace
}  // namespace vane
