// The stage target's grammar dispatch, its books and the end of an input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "../FuzzStage.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/TransitionScene.h"
#include "StageInterpreter.h"

namespace vane {
namespace fuzzstage {

size_t Interpreter::call(const std::vector<uint8_t>& code, size_t at) {
  ++_calls;
  const uint8_t op = code[at], a = code[at + 1], b = code[at + 2], c = code[at + 3];
  size_t used = 4;
  static const bool trace = getenv("STAGE_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "stage: %*s%02x %02x %02x %02x\n", 2 * _depth, "", op, a, b, c);
  if (_ended) return used;  // the director ends with this call; nothing more reaches it
  switch (op % 16) {
    case 0: make(a, b); break;
    case 1: {
      Node* parent = pick(a);
      Node* child = pick(b);
      if (!parent || !child || child->getParent() || dynamic_cast<Scene*>(child)) break;
      bool cycle = false;
      for (Node* n = parent; n; n = n->getParent()) cycle = cycle || n == child;
      if (!cycle) parent->addChild(child, static_cast<int8_t>(c));
      break;
    }
    case 2:
      if (Node* node = pick(a)) {
        if (b & 2) {
          // Held until the books are marked: a removed child may be let go.
          std::vector<Node*> children(node->getChildren().begin(), node->getChildren().end());
          for (Node* child : children) child->retain();
          node->removeAllChildrenWithCleanup(b & 1);
          for (Node* child : children) {
            if (b & 1) markStopped(child, true);
            child->release();
          }
        } else if (node->getParent()) {
          node->retain();
          node->removeFromParentAndCleanup(b & 1);
          if (b & 1) markStopped(node, true);
          node->release();
        }
      }
      break;
    case 3: changeScene(a, pick(b), c); break;
    case 4:
      if (_callers.empty()) frames(1 + a % 3);
      break;
    case 5:
      if (auto* layer = pickAs<Layer>(a)) switchLayer(layer, b, c);
      break;
    case 6: touch(a, b, c); break;
    case 7:
      if (Node* node = pick(a)) {
        size_t cursor = at + 2;
        FiniteTimeAction* action = buildAction(code, cursor, 0);
        used = std::max<size_t>(4, cursor - at);
        if (action) node->runAction(action);
      }
      break;
    case 8:
      if (Node* node = pick(a)) {
        node->retain();  // for the books after the stop
        stopOn(node, b);
        node->release();
      }
      break;
    case 9:
      if (Node* node = pick(a)) menuCall(node, b);
      break;
    case 10: {
      // The next calls, as many as c says, are the body.
      Script script = fuzz::takeBody(code, at + 4, c % 4 + 1);
      if (Node* node = pick(a)) install(node, b, script, c >> 2);
      used += script->size();
      break;
    }
    case 11:
      if (Node* node = pick(a)) dispatcherCall(node, b);
      break;
    case 12:
      if (Node* node = pick(a)) colourCall(node, b, c);
      break;
    case 13: fuzz::letGo(_objects, a); break;
    case 14:
      if (Menu* menu = pickAs<Menu>(a)) {
        if (auto* item = pickAs<MenuItem>(b)) {
          bool cycle = false;
          for (Node* n = menu; n; n = n->getParent()) cycle = cycle || n == item;
          if (!item->getParent() && !cycle) menu->addChild(item);
        }
      }
      break;
    case 15:
      if (Node* node = pick(a)) {
        if (b & 0x80) (void)node->description();
        node->setVisible(b & 1);
        node->setPosition(Vec2(c % kWindow, (c * 3) % kWindow));
        node->setContentSize(Size(b % 40, b % 40));
      }
      break;
  }
  if (_ended && _callers.empty()) endDirector();
  return used;
}

// --- the director's end ---------------------------------------------------------

void Interpreter::endDirector() {
  if (!_callers.empty()) {
    // From a body: the director ends when the frame (or call) under way does.
    _director->end();
    _ended = true;
    return;
  }
  _director->end();
  _view->makeCurrent();
  _director->mainLoop();  // purges the director
  _view->release();
  _view = nullptr;
  _director = nullptr;
  _down.clear();
  // Nothing of the old director runs any more.
  for (Node* node : _objects) {
    check(!node->isRunning(), "a node runs after the director ended");
    check(node->getNumberOfRunningActions() == 0, "an action is left after the director ended");
  }
  check(!_base->isRunning(), "the scene runs after the director ended");
  Scene* old = _base;
  old->retain();
  openDirector();
  // What the old director made stays with it.
  for (Node* node : _objects) node->release();
  _objects.clear();
  old->release();
  _ended = false;
  _calls = kMaxCalls;  // one end per input keeps inputs fast
}

// --- books ----------------------------------------------------------------------

void Interpreter::checkRunning(Node* node) {
  Node* root = node;
  while (root->getParent()) root = root->getParent();
  Scene* running = _director->getRunningScene();
  // The scenes a transition hands over run beside it (a transition's scene
  // may itself be a transition); their nodes are not judged.
  std::vector<Scene*> handed;
  if (running) handed.push_back(running);
  for (size_t i = 0; i < handed.size() && handed.size() < 16; ++i) {
    if (auto* t = dynamic_cast<TransitionScene*>(handed[i])) {
      handed.push_back(t->getInScene());
      handed.push_back(t->getOutScene());
    }
  }
  if (root != running && std::find(handed.begin(), handed.end(), root) != handed.end()) return;
  if (running && running->isRunning() == false) return;  // the director is between scenes
  if (node->isRunning() != (root == running)) {
    std::fprintf(stderr, "stage: %p %s runs=%d root=%p running=%p %s\n", (void*)node, typeid(*node).name(), node->isRunning(),
                 (void*)root, (void*)running, running ? typeid(*running).name() : "none");
    for (Node* n : _objects) {
      auto* t = dynamic_cast<TransitionScene*>(n);
      std::fprintf(stderr, "stage:   obj %p %s runs=%d in=%p out=%p\n", (void*)n, typeid(*n).name(), n->isRunning(),
                   t ? (void*)t->getInScene() : nullptr, t ? (void*)t->getOutScene() : nullptr);
    }
  }
  check(node->isRunning() == (root == running), "a node runs iff it is under the running scene");
}

void Interpreter::checkSwitches(Layer* layer) {
  bool touch = false, keyboard = false, acceleration = false;
  for (EventListener* listener : _director->getEventDispatcher()->getListenersForTarget(layer)) {
    if (listener == layer->getTouchListener()) touch = true;
    keyboard = keyboard || listener->getType() == EventListener::Type::KEYBOARD;
    acceleration = acceleration || listener->getType() == EventListener::Type::ACCELERATION;
  }
  check(layer->isTouchEnabled() == touch, "a layer's touch switch agrees with the dispatcher");
  check(layer->isKeyboardEnabled() == keyboard, "a layer's keyboard switch agrees with the dispatcher");
  check(layer->isAccelerometerEnabled() == acceleration, "a layer's accelerometer switch agrees with the dispatcher");
  if (auto* one = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener())) {
    // A touch's id is the view's slot, not the caller's: claims are counted.
    check(one->getClaimedTouches().size() <= _down.size(), "a claim is held on a touch that is not down");
  }
}

void Interpreter::books() {
  if (!_director) return;
  for (Node* node : _objects) {
    checkRunning(node);
    if (auto* layer = dynamic_cast<Layer*>(node)) checkSwitches(layer);
  }
}

// --- the end of an input --------------------------------------------------------

void Interpreter::reset() {
  _calls = kMaxCalls;  // no body runs while the input is taken down
  if (_ended) endDirector();
  _director->resume();
  // Touches still down are cancelled, as a window losing them would.
  for (intptr_t id : std::vector<intptr_t>(_down.begin(), _down.end())) touch(static_cast<uint8_t>(id), 3, 0);
  for (Node* node : _objects) {
    if (Hooks* hooks = hooksOf(node)) *hooks = Hooks();
  }
  // A transition the input paused never hands over, and going back to the
  // scene it leads out of is refused: it is resumed and finished.
  if (auto* t = dynamic_cast<TransitionScene*>(_director->getRunningScene())) {
    t->resume();
    t->finish();
  }
  _frames = 0;
  for (int i = 0; i < 4 && _director->getRunningScene() != _base; ++i) {
    if (_director->getNextScene() == nullptr && _director->getRunningScene() != _base) _director->replaceScene(_base);
    frames(1);
    if (auto* t = dynamic_cast<TransitionScene*>(_director->getRunningScene())) {
      t->resume();
      t->finish();
    }
  }
  check(_director->getRunningScene() == _base, "the director returns to the first scene");
  books();
  _base->removeAllChildren();
  for (Node* node : _objects) {
    node->removeAllChildren();
    node->release();
  }
  _objects.clear();
  // Nodes out of the tree keep their actions, and the entries keep them:
  // the next input starts with none.
  _director->getActionManager()->removeAllActions();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

}  // namespace fuzzstage
}  // namespace vane
