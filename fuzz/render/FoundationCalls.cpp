// The second half of the call table: the director, its scheduler, view and
// dispatchers, touches, the script engine hooks and the text input relay.
// Hooks installed here (a script engine's node events, a delegate's notices,
// a custom listener, a timer) run bodies of the whole table.
#include <cmath>
#include <memory>
#include <string>

#include "RenderWorld.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerAcceleration.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/EventListenerKeyboard.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/EventTouch.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/TextInputDispatcher.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/Scene.h"

namespace vane {
namespace fuzzrender {

namespace {

// --- nodes and the script engine -------------------------------------------

// A node made now takes the script kind of the engine installed now.
void makeNode(World& w, const Call& call, Cursor&) {
  RenderNode*& slot = w.node(call.a);
  if (slot) return;
  slot = RenderNode::make(&w);
  if (call.b & 1) g_fix->scene->addChild(slot, call.c % 3);
}

// Takes a node out of the scene, puts it back, or lets go of it.
void moveNode(World& w, const Call& call, Cursor&) {
  RenderNode* node = w.node(call.a);
  if (!node) return;
  RefHold hold(node);
  switch (call.b % 3) {
    case 0: node->removeFromParentAndCleanup(call.c & 1); break;
    case 1:
      if (!node->getParent()) g_fix->scene->addChild(node, call.c % 3);
      break;
    case 2:
      w.node(call.a) = nullptr;
      node->removeFromParent();
      node->release();
      break;
  }
}

// Installs an engine of kind `b` (none, handler, proxy) whose node events run
// the body, or removes the engine (from inside its own event too).
void scriptEngine(World& w, const Call& call, Cursor& cursor) {
  Body body = World::takeBody(cursor, call.c);
  ScriptEngineManager* manager = ScriptEngineManager::getInstance();
  switch (call.a % 4) {
    case 3:
      // The manager itself goes (with its engine) and comes back empty.
      ScriptEngineManager::destroyInstance();
      if (ScriptEngineManager::currentEngine()) broken("an engine outlived its manager");
      break;
    case 0: {
      auto* engine = new FuzzScriptEngine(&w, call.b % 3, std::move(body));
      w.setEngine(engine);
      manager->setScriptEngine(engine);
      if (manager->getScriptEngine() != engine) broken("the script engine set is not the manager's");
      break;
    }
    case 1:
      manager->removeScriptEngine();
      if (manager->getScriptEngine()) broken("a removed script engine is still the manager's");
      break;
    case 2: {
      // Events sent by hand, for the node in slot `b`.
      Node* node = w.node(call.b);
      if (!node) return;
      RefHold hold(node);
      ScriptEngineManager::sendNodeEvent(node, kNodeOnEnter);
      ScriptEngineManager::sendNodeEventUnlessFromScript(node, kNodeOnExit);
      ScriptEngineManager::sendNodeEventAlways(node, kNodeOnCleanup);
      break;
    }
  }
}

// --- the director and its view -------------------------------------------------

void directorQueries(World& w, const Call& call, Cursor&) {
  Director* director = Director::getInstance();
  RefHold hold(director);
  switch (call.a % 3) {
    case 0:
      director->pause();
      if (!director->isPaused()) broken("a paused director reads running");
      director->resume();
      if (director->isPaused()) broken("a resumed director reads paused");
      break;
    case 1: {
      const Size visible = director->getVisibleSize();
      if (!(visible.width >= 0 && visible.height >= 0)) broken("a negative visible size");
      if (director->getSceneStackSize() == 0 && director->getRunningScene()) broken("a running scene off the stack");
      if (!(director->getAnimationInterval() > 0) || !(director->getSecondsPerFrame() >= 0) ||
          !(director->getDeltaTime() >= 0) || !(director->getFrameRate() >= 0) || !director->getClock()) {
        broken("the director's timing reads wrong");
      }
      break;
    }
    case 2:
      if (auto* link = dynamic_cast<DisplayLinkDirector*>(director)) {
        const bool stopped = link->isAnimationStopped();
        link->stopAnimation();
        if (!link->isAnimationStopped()) broken("a stopped animation reads running");
        if (!stopped) link->startAnimation();
      }
      break;
  }
  (void)w;
}

// The design size changed and put back, and the view's own answers.
void viewCalls(World& w, const Call& call, Cursor&) {
  Director* director = Director::getInstance();
  GLViewProtocol* view = director->getOpenGLViewProtocol();
  if (!view) return;
  RefHold hold(director->getOpenGLViewOwner());
  switch (call.a % 3) {
    case 0: {
      const Size design = view->getDesignResolutionSize();
      const ResolutionPolicy policy = view->getResolutionPolicy();
      static const float kSides[] = {0.0f, 1.0f, 90.0f, 4096.0f, NAN, -5.0f, INFINITY, 33.0f};
      view->setDesignResolutionSize(kSides[call.b % 8], kSides[call.c % 8], static_cast<ResolutionPolicy>(call.b % 6));
      view->setDesignResolutionSize(design.width, design.height, policy);
      if (!(director->getWinSize().equals(design))) broken("the window size does not follow the design size");
      break;
    }
    case 1: {
      view->setScissorInPoints(0, 0, call.b % 64, call.c % 64);
      const Rect scissor = view->getScissorRect();
      (void)view->isScissorEnabled();
      if (!(scissor.size.width >= 0)) broken("a negative scissor");
      break;
    }
    case 2: {
      const std::string name = view->getViewName();
      view->setViewName("render");
      if (view->getViewName() != "render") broken("a view's name is not kept");
      view->setViewName(name);
      view->pollInputEvents();
      if (!view->makeCurrent()) broken("the director's view cannot make its context current");
      (void)view->contextShareGroup();
      (void)view->contextSerial();
      break;
    }
  }
  (void)w;
}

void configurationQueries(World&, const Call&, Cursor&) {
  Configuration* c = Configuration::getInstance();
  if (c->getInfo().empty() || c->getMaxTextureSize() <= 0 || c->getMaxTextureUnits() <= 0 || c->getMaxSamplesAllowed() < 0) {
    broken("the driver's limits read wrong");
  }
  (void)(c->supportsPVRTC() + c->supportsETC() + c->supportsS3TC() + c->supportsATITC() + c->supportsBGRA8888() +
         c->supportsDiscardFramebuffer());
}

// --- scheduler and timers ------------------------------------------------------

// A timer made by hand on the world's scheduler and stepped through its
// interval: its readings follow what it was set to and what it fired.
void timerByHand(World& w, const Call& call, Cursor& cursor) {
  auto body = std::make_shared<Body>(World::takeBody(cursor, call.c));
  auto* timer = new TimerTargetCallback();
  World* world = &w;
  int fired = 0;
  const unsigned repeat = call.a % 3;
  timer->initWithCallback(w.scheduler(), [world, body, &fired](float) {
    ++fired;
    world->runBody(*body);
  }, &w, "byhand", 0.1f, repeat, 0.0f);
  if (timer->getInterval() != 0.1f || timer->getRepeat() != repeat || timer->getDelay() != 0.0f ||
      timer->isRunForever() || timer->getTarget() != &w || !timer->getCallback()) {
    broken("a timer does not keep its setting");
  }
  RefHold hold(timer);
  timer->release();
  for (int i = 0; i < 6; ++i) timer->update(0.1f);
  if (timer->getTimesExecuted() != static_cast<unsigned>(fired) || !(timer->getElapsed() >= 0)) {
    broken("a timer's count differs from its firings");
  }
}

void schedulerCalls(World& w, const Call& call, Cursor& cursor) {
  auto body = std::make_shared<Body>(World::takeBody(cursor, call.c));
  RenderNode* node = w.node(call.a);
  Scheduler* scheduler = Director::getInstance()->getScheduler();
  if (!node) return;
  World* world = &w;
  const std::string key = call.b & 1 ? "one" : "two";
  scheduler->scheduleCallback([world, body](float) { world->runBody(*body); }, node, 1.0f / 60, call.b & 2, key);
  if (!scheduler->isScheduled(key, node)) broken("a scheduled callback is not scheduled");
  if (!(scheduler->getTimeScale() > 0)) broken("the time scale reads wrong");
  (void)scheduler->isScheduled(static_cast<SelSchedule>(&Node::update), node);
  if (call.b & 4) {
    scheduler->unscheduleCallback(key, node);
    if (scheduler->isScheduled(key, node)) broken("an unscheduled callback is still scheduled");
  }
  // The node's selector, once (it cancels itself when done) or for ever.
  RenderNode* target = w.node(call.a);
  const SelSchedule tick = static_cast<SelSchedule>(&RenderNode::tick);
  target->tickBody = *body;
  if (call.b & 8) {
    scheduler->scheduleSelectorForever(tick, target, 0.0f, call.b & 2);
  } else {
    scheduler->scheduleSelector(tick, target, 0.0f, 0, 0.0f, call.b & 2);
  }
  if (!scheduler->isScheduled(tick, target)) broken("a scheduled selector is not scheduled");
}

// --- touches -------------------------------------------------------------------

void touchCalls(World& w, const Call& call, Cursor&) {
  auto* touch = new Touch();
  RefHold hold(touch);
  touch->release();
  const float x = call.b;
  const float y = call.c;
  touch->setTouchInfo(call.a % 5, x, y);
  touch->setTouchInfo(call.a % 5, y, x);
  if (!touch->isStartPointCaptured() || touch->getID() != call.a % 5) broken("a touch forgets its start");
  if (!(touch->getStartLocationInView() == Vec2(x, y)) || !(touch->getPreviousLocationInView() == Vec2(x, y)) ||
      !(touch->getLocationInView() == Vec2(y, x))) {
    broken("a touch's points are not the ones stored");
  }
  const Vec2 delta = touch->getDelta();
  const Vec2 moved = touch->getLocation() - touch->getPreviousLocation();
  if (!(delta == moved) || !(touch->getStartLocation() == touch->getPreviousLocation())) {
    broken("a touch's delta is not its move");
  }
  EventTouch event;
  event.setTouches({touch});
  if (event.getTouches().size() != 1) broken("an event loses its touch");
  (void)w;
}

// --- event dispatcher ------------------------------------------------------------

// A custom listener whose body runs when its event is sent; it may stop the
// event, and listeners of each kind cloned.
void listenerCalls(World& w, const Call& call, Cursor& cursor) {
  auto body = std::make_shared<Body>(World::takeBody(cursor, call.c));
  EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
  RefHold hold(dispatcher);
  const std::string name = (call.a & 1) ? "render.a" : "render.b";
  World* world = &w;
  switch (call.b % 4) {
    case 0: {
      auto* listener = EventListenerCustom::create(name, [world, body](EventCustom* event) {
        (void)event->getCurrentTarget();
        event->stopPropagation();
        world->runBody(*body);
      });
      dispatcher->addEventListenerWithFixedPriority(listener, 1 + call.c % 3);
      // One added during a dispatch joins when the outermost dispatch ends.
      if (dispatcher->getDispatchDepth() == 0 && !dispatcher->hasEventListener(name)) {
        broken("an added listener is not heard of");
      }
      break;
    }
    case 1:
      dispatcher->dispatchCustomEvent(name);
      if (dispatcher->getDispatchDepth() != 0 && w.depth() == 0) broken("a dispatch left open");
      break;
    case 2:
      dispatcher->removeCustomEventListeners(name);
      if (dispatcher->getDispatchDepth() == 0 && dispatcher->hasEventListener(name)) {
        broken("removed listeners are still heard of");
      }
      break;
    case 3: {
      // Every kind of listener copies itself.
      EventListener* kinds[] = {
          EventListenerCustom::create(name, [](EventCustom*) {}), EventListenerKeyboard::create(),
          EventListenerTouchOneByOne::create(), EventListenerTouchAllAtOnce::create(),
          EventListenerAcceleration::create([](Acceleration*, Event*) {})};
      for (EventListener* listener : kinds) {
        EventListener* copy = listener->clone();
        // Autoreleased, as made by create.
        if (!copy || copy->getListenerID() != listener->getListenerID()) broken("a listener's clone differs");
      }
      if (Node* node = w.node(call.c)) {
        (void)dispatcher->getNodePriority(node);
        (void)dispatcher->isDirtyNode(node);
      }
      if (!dispatcher->isEnabled()) broken("the dispatcher is off with a view");
      break;
    }
  }
}

// --- text input ------------------------------------------------------------------

// A delegate whose notices run a body, attached, typed into and let go of
// (also from its own notices); and a plain delegate that refuses everything.
void textInputCalls(World& w, const Call& call, Cursor& cursor) {
  Body body = World::takeBody(cursor, call.c);
  TextInputDispatcher* dispatcher = TextInputDispatcher::getInstance();
  std::unique_ptr<FuzzDelegate>& delegate = w.delegate();
  switch (call.a % 5) {
    case 0:
      if (!delegate) {
        delegate = std::make_unique<FuzzDelegate>(&w, std::move(body));
        dispatcher->addDelegate(delegate.get());
      }
      break;
    case 1:
      if (delegate) delegate->attachWithIME();
      break;
    case 2: {
      dispatcher->dispatchInsertText("ab", 2);
      dispatcher->dispatchDeleteBackward();
      (void)dispatcher->getContentText();
      break;
    }
    case 3: {
      KeyboardNotificationInfo info;
      info.duration = 0.25f;
      dispatcher->dispatchKeyboardWillShow(info);
      dispatcher->dispatchKeyboardDidShow(info);
      dispatcher->dispatchKeyboardWillHide(info);
      dispatcher->dispatchKeyboardDidHide(info);
      break;
    }
    case 4: {
      // The default delegate refuses the keyboard, holds no text and lets go.
      TextInputDelegate plain;
      dispatcher->addDelegate(&plain);
      if (plain.attachWithIME()) broken("a delegate that refuses took the keyboard");
      if (dispatcher->keyboardHolder() == &plain) broken("a refusing delegate holds the keyboard");
      plain.didAttachWithIME();
      plain.didDetachWithIME();
      (void)plain.canDetachWithIME();
      plain.insertText("x", 1);
      plain.deleteBackward();
      if (std::string(plain.getContentText()) != "") broken("a plain delegate holds text");
      KeyboardNotificationInfo info;
      plain.keyboardDidShow(info);
      plain.keyboardDidHide(info);
      if (delegate && (call.b & 1)) delegate.reset();
      break;
    }
  }
}

const Handler kCalls[] = {
    makeNode,     moveNode,       scriptEngine, directorQueries, viewCalls,     configurationQueries,
    timerByHand,  schedulerCalls, touchCalls,   listenerCalls,   textInputCalls,
};

}  // namespace

const Handler* foundationCalls(size_t& count) {
  count = sizeof kCalls / sizeof *kCalls;
  return kCalls;
}

}  // namespace fuzzrender
}  // namespace vane
