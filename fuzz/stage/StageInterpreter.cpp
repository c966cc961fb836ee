/*
 * Turns fuzz bytes into engine calls and checks the results. `run` hands each grammar call to
 * `call`, then checks the books; `call` picks retained nodes from `_objects`, makes nodes, builds
 * action trees, changes scenes, sends touches and installs bodies. Installed bodies come back
 * through `runHook` into `body` via the one global interpreter. Nesting depth and a call budget
 * shared by every level bound them. `Probe` actions record their stops, so a step after a stop
 * aborts the run. `openDirector` must run before any call, and `reset` returns to the base scene
 * and releases every kept node.
 */
#include "StageInterpreter.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../FuzzStage.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/TransitionFade.h"
#include "engine/scene/TransitionScene.h"

namespace vane {
namespace fuzzstage {

namespace {
// Set by the constructor; while it is null, `runHook` runs nothing.
Interpreter* g_interp = nullptr;

// Durations: the usual short ones, and the ones that break arithmetic.
float duration(uint8_t byte) {
  static const float kDurations[] = {0, 0.02f, 0.05f, 0.1f, 0.3f, 1, 5, -1, NAN, INFINITY, FLT_MAX, 1e-30f};
  // The byte wraps over the table's twelve entries: byte 7 and byte 19 both give -1, and byte 13
  // gives 0.02.
  return kDurations[byte % (sizeof(kDurations) / sizeof(kDurations[0]))];
}
}  // namespace

void check(bool ok, const char* what) {
  if (ok) return;
  // Abort turns a broken book into a crash rather than a return, so the run stops at the first
  // one.
  std::fprintf(stderr, "fuzz_stage: broken book: %s\n", what);
  std::abort();
}

void runHook(Node* caller, const Script& body) {
  // A copy: the body may install another in the hook that runs it.
  const Script keep = body;
  // Nothing runs for a null or empty script. `keep` holds the script for the whole body, even if
  // the body replaces the hook it came from.
  if (g_interp && keep && !keep->empty()) g_interp->body(caller, keep);
}

Hooks* hooksOf(Node* node) {
  // Every class the interpreter makes is one of these.
  if (auto* h = dynamic_cast<Hooked<Scene>*>(node)) return &h->hooks;
  if (auto* h = dynamic_cast<Hooked<Node>*>(node)) return &h->hooks;
  if (auto* h = dynamic_cast<Hooked<MenuItem>*>(node)) return &h->hooks;
  if (auto* h = dynamic_cast<Hooked<Layer>*>(node)) return &h->hooks;
  if (auto* h = dynamic_cast<Hooked<LayerColor>*>(node)) return &h->hooks;
  if (auto* h = dynamic_cast<Hooked<LayerGradient>*>(node)) return &h->hooks;
  if (auto* h = dynamic_cast<Hooked<Menu>*>(node)) return &h->hooks;
  return nullptr;
}

// --- the probe action ------------------------------------------------------------

std::set<Probe*>& Probe::live() {
  // Each `Probe` made is inserted here and its destructor erases it, so `markStopped` only walks
  // probes still alive.
  static std::set<Probe*> probes;
  return probes;
}

Probe* Probe::make(float d) {
  auto* probe = new Probe();
  probe->initWithDuration(d);
  // Autoreleased: it outlives the current pool only if an action tree or the action manager holds
  // it.
  probe->autorelease();
  live().insert(probe);
  return probe;
}

Probe::~Probe() { live().erase(this); }

void Probe::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // A new start clears the flag, so a stop followed by a restart (a repeat or a sequence) may step
  // again.
  halted = false;
  startedOn = target;
}

void Probe::stop() {
  // Flagged before the base stop, so any update the stop itself triggers already counts as a step
  // after the stop.
  halted = true;
  ActionInterval::stop();
}

void Probe::update(float) { check(!halted, "an action stopped steps again before a new start"); }

// --- the interpreter -------------------------------------------------------------

Interpreter::Interpreter() {
  // The last argument 0 leaves any value the environment already gives.
  setenv("DOTVANE_VIDEO", "headless", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  g_interp = this;
  openDirector();
}

void Interpreter::openDirector() {
  _view = fuzz::openHeadlessView(&_clock, kWindow);
  _director = Director::getInstance();
  // Nodes work with the services of the director that made them, so each
  // director gets a first scene of its own.
  if (_base) _base->release();
  _base = Scene::create();
  _base->retain();
  _director->runWithScene(_base);
  // One loop makes the base the running scene before the first call.
  _director->mainLoop();
}

void Interpreter::run(const uint8_t* data, size_t size) {
  _calls = _frames = 0;
  _ended = false;
  // A copy sized to the input: `call` and `buildAction` read past `at` and are bounded by
  // `code.size()`.
  std::vector<uint8_t> code(data, data + size);
  fuzz::runCalls(code, _calls, [&](size_t at) {
    const size_t used = call(code, at);
    books();
    return used;
  });
  // Runs on every input, however the calls ended.
  reset();
}

void Interpreter::body(Node* caller, const Script& script) {
  // `_calls` is shared by every nesting level, so setting it to `kMaxCalls` (as `reset` and
  // `endDirector` do) stops all later bodies.
  if (_depth >= kMaxDepth || _calls >= kMaxCalls) return;
  ++_depth;
  // Held for the body's length, because the body may detach or let go of its own caller.
  caller->retain();
  _callers.push_back(caller);
  fuzz::runCalls(*script, _calls, [&](size_t at) { return call(*script, at); });
  _callers.pop_back();
  caller->release();
  --_depth;
}

Node* Interpreter::pick(uint8_t selector) {
  Node* caller = _callers.empty() ? nullptr : _callers.back();
  switch (selector) {
    // Selectors 0xF0–0xF4 resolve against the innermost body's caller and are null outside a body,
    // except the running scene.
    case 0xF0: return caller;
    case 0xF1: return caller ? caller->getParent() : nullptr;
    case 0xF2: return caller && caller->getParent() ? caller->getParent()->getParent() : nullptr;
    case 0xF3: return _director->getRunningScene();
    case 0xF4: {  // the caller's first sibling
      if (!caller || !caller->getParent()) return nullptr;
      for (Node* child : caller->getParent()->getChildren()) {
        if (child != caller) return child;
      }
      return nullptr;
    }
    default: break;
  }
  if (_objects.empty()) return nullptr;
  // Every other selector indexes modulo the count: with 5 objects, 0x17 = 23 picks index 3.
  return _objects[selector % _objects.size()];
}

void Interpreter::keep(Node* node) {
  if (!node) return;
  // Past the cap, a node is not retained here and is left to the pool and its parents.
  if (_objects.size() >= kMaxObjects) return;
  node->retain();
  _objects.push_back(node);
}

template <class T>
static T* made(T* node) {
  node->autorelease();
  return node;
}

void Interpreter::make(uint8_t kind, uint8_t arg) {
  // For arg 0x10 this is (16, 239, 90, 0x90); bit 0x80 of the alpha is always set.
  const Color4B colour(arg, 255 - arg, 90, arg | 0x80);
  const float side = static_cast<float>(arg % 40);
  Node* node = nullptr;
  if (arg & 0x40) {
    // The plain creates, not hooked: their own defaults.
    switch (kind % 5) {
      case 0: node = Layer::create(); break;
      case 1: node = arg & 1 ? LayerColor::create() : LayerColor::create(colour, side, side); break;
      case 2: node = arg & 1 ? LayerGradient::create() : LayerGradient::create(colour, Color4B(0, 0, 0, 0)); break;
      case 3: node = arg & 1 ? Menu::create() : Menu::createWithItem(MenuItem::create()); break;
      case 4: node = MenuItemImage::create(); break;
    }
    // Every plain menu, including one made with an item, gets one more item.
    if (auto* menu = dynamic_cast<Menu*>(node)) menu->addChild(MenuItem::create());
    keep(node);
    return;
  }
  switch (kind % 10) {
    case 0: {
      // Autoreleased before init: when init fails, `node` stays null and the pool frees the
      // object.
      auto* scene = made(new Hooked<Scene>());
      if (scene->init()) node = scene;
      break;
    }
    case 1: {
      auto* layer = made(new HookedLayer<Layer>());
      if (layer->init()) node = layer;
      break;
    }
    case 2: {
      auto* layer = made(new HookedLayer<LayerColor>());
      if (arg & 1 ? layer->initWithColor(colour, side, side) : layer->initWithColor(colour)) node = layer;
      break;
    }
    case 3: {
      auto* layer = made(new HookedLayer<LayerGradient>());
      if (arg & 1 ? layer->initWithColor(colour, Color4B(0, 0, 255, 255), Vec2(arg & 2 ? 0 : 1, 1))
                  : layer->init())
        node = layer;
      break;
    }
    case 4: {
      auto* menu = made(new HookedLayer<Menu>());
      if (menu->init()) node = menu;
      break;
    }
    case 5: {
      auto* item = made(new Hooked<MenuItem>());
      if (item->initWithCallback(nullptr)) node = item;
      item->setContentSize(Size(side + 4, side + 4));
      break;
    }
    case 6:
      node = MenuItemSprite::create(Node::create(), Node::create(), arg & 1 ? Node::create() : nullptr);
      break;
    case 7: node = arg & 1 ? MenuItemImage::create() : MenuItemImage::create("absent.png", "absent.png"); break;
    case 8: {
      auto* plain = made(new Hooked<Node>());
      if (plain->init()) node = plain;
      plain->setContentSize(Size(side, side));
      break;
    }
    case 9: node = Sprite::create(); break;
  }
  if (auto* item = dynamic_cast<MenuItem*>(node)) {
    // An item's activation runs its node's activation body.
    item->setCallback([item](Ref*) {
      if (Hooks* hooks = hooksOf(item)) runHook(item, hooks->onActivate);
    });
  }
  keep(node);
}

void Interpreter::changeScene(uint8_t how, Node* target, uint8_t arg) {
  auto* scene = dynamic_cast<Scene*>(target);
  switch (how % 8) {
    case 0:
      if (scene) _director->replaceScene(scene);
      break;
    case 1:
      if (scene) {
        TransitionScene* t = TransitionScene::create(duration(arg), scene);
        if (t) _director->replaceScene(t);
        // Transitions are kept so the books check them and selectors reach them; `keep` ignores
        // null.
        keep(t);
      }
      break;
    case 2:
      if (scene) {
        TransitionFade* t = arg & 0x80 ? TransitionFade::create(duration(arg), scene)
                                       : TransitionFade::create(duration(arg), scene, Color3B(arg, 0, 0));
        if (t) _director->replaceScene(t);
        keep(t);
      }
      break;
    case 3:
      if (scene) _director->runWithScene(scene);
      break;
    case 4:
      if (auto* t = dynamic_cast<TransitionScene*>(_director->getRunningScene())) {
        if (arg & 1) {
          t->hideOutShowIn();
        } else {
          t->finish();
        }
      }
      break;
    case 5: arg & 1 ? _director->pause() : _director->resume(); break;
    case 6: _director->setNextScene(); break;
    case 7:
      // A new director and view cost seconds under the sanitizers: only one byte ends it.
      if (arg == 0xE7) endDirector();
      break;
  }
}

FiniteTimeAction* Interpreter::buildAction(const std::vector<uint8_t>& code, size_t& at, int depth) {
  // Out of bytes, the tree still gets a leaf instead of null.
  if (at + 2 > code.size()) return Probe::make(0.05f);
  const uint8_t kind = code[at], arg = code[at + 1];
  at += 2;
  const float d = duration(arg);
  const bool leaf = depth >= 3;
  // At depth 3 only the 13 leaf kinds remain: kind 20 there gives 20 % 13 = 7, a `MoveTo`.
  switch (kind % (leaf ? 13 : 21)) {
    case 0: return Show::create();
    case 1: return Hide::create();
    case 2: return RemoveSelf::create(arg & 1);
    case 3: {
      // The next calls, as many as the argument says, are the body.
      Script script = fuzz::takeBody(code, at, arg % 4 + 1);
      // The body's bytes are skipped, so they are not parsed again as actions.
      at += script->size();
      // The body runs as the running scene's; its selectors reach the rest.
      return CallFunc::create([this, script]() {
        Node* caller = _director->getRunningScene();
        // Outside a running scene, the base stands in as the caller.
        runHook(caller ? caller : _base, script);
      });
    }
    case 4: return ExtraAction::create();
    case 5: return RotateBy::create(d, static_cast<float>(arg));
    case 6: return MoveBy::create(d, Vec2(arg % 9, -1));
    case 7: return MoveTo::create(d, Vec2(arg % 17, 3));
    case 8: return ScaleTo::create(d, arg & 1 ? 0.0f : 2.0f);
    case 9: return arg & 1 ? static_cast<FiniteTimeAction*>(FadeIn::create(d)) : FadeOut::create(d);
    case 10: return DelayTime::create(d);
    case 11: return Probe::make(d);
    case 12: return RotateBy::createWithAngles(d, arg, -arg);
    case 13:
    case 14: {
      FiniteTimeAction* first = buildAction(code, at, depth + 1);
      FiniteTimeAction* second = buildAction(code, at, depth + 1);
      // When one side is null, the other is returned alone.
      if (!first || !second) return first ? first : second;
      return kind % 21 == 13 ? static_cast<FiniteTimeAction*>(Sequence::createWithTwoActions(first, second))
                             : Spawn::createWithTwoActions(first, second);
    }
    case 15: {
      FiniteTimeAction* first = buildAction(code, at, depth + 1);
      FiniteTimeAction* second = buildAction(code, at, depth + 1);
      FiniteTimeAction* third = buildAction(code, at, depth + 1);
      return arg & 1 ? static_cast<FiniteTimeAction*>(Sequence::create(first, second, third, nullptr))
                     : Spawn::create(first, second, third, nullptr);
    }
    case 16:
    case 17:
    case 18: {
      // Instant leaves such as `Show` fail the cast, and the wrapper is dropped.
      auto* inner = dynamic_cast<ActionInterval*>(buildAction(code, at, depth + 1));
      if (!inner) return nullptr;
      if (kind % 21 == 16) return RepeatForever::create(inner);
      static ActionInterval* (*const kEases[])(ActionInterval*) = {
          [](ActionInterval* a) -> ActionInterval* { return EaseSineIn::create(a); },
          [](ActionInterval* a) -> ActionInterval* { return EaseSineOut::create(a); },
          [](ActionInterval* a) -> ActionInterval* { return EaseBackIn::create(a); },
          [](ActionInterval* a) -> ActionInterval* { return EaseBackOut::create(a); },
          [](ActionInterval* a) -> ActionInterval* { return EaseBounceIn::create(a); },
          [](ActionInterval* a) -> ActionInterval* { return EaseBounceOut::create(a); },
      };
      // Bits of `arg` pick one of the six ease wrappers.
      return kEases[arg % 6](inner);
    }
    case 19: {
      FiniteTimeAction* inner = buildAction(code, at, depth + 1);
      return inner ? inner->reverse() : nullptr;
    }
    default: {
      // Kind 20, reached only above the leaf depth, clones its inner action.
      FiniteTimeAction* inner = buildAction(code, at, depth + 1);
      return inner ? inner->clone() : nullptr;
    }
  }
}

void Interpreter::markStopped(Node* node, bool recursive) {
  for (Probe* probe : Probe::live()) {
    // Matches by pointer only; the probe never holds its target.
    if (probe->startedOn == node) probe->halted = true;
  }
  if (!recursive) return;
  // Recursion is used where cleanup reaches the whole subtree.
  for (Node* child : node->getChildren()) markStopped(child, true);
}

void Interpreter::stopOn(Node* node, uint8_t how) {
  switch (how % 6) {
    case 0:
      node->stopAllActions();
      markStopped(node, false);
      break;
    // The tag is the high bits: how 0x19 gives 25 % 6 = 1 and tag 3. Probes are not marked here,
    // since the tag may not match theirs.
    case 1: node->stopActionByTag(how >> 3); break;
    // Pausing is not stopping: probes stay unmarked and may step after a resume.
    case 2: node->pause(); break;
    case 3: node->resume(); break;
    case 4:
      node->cleanup();
      markStopped(node, true);
      break;
    case 5:
      _director->getActionManager()->removeAllActionsFromTarget(node);
      markStopped(node, false);
      break;
  }
}

void Interpreter::switchLayer(Layer* layer, uint8_t what, uint8_t arg) {
  switch (what % 7) {
    // The books compare these switches with the listeners the dispatcher holds for the layer.
    case 0: layer->setTouchEnabled(arg & 1); break;
    case 1: layer->setKeyboardEnabled(arg & 1); break;
    case 2: layer->setAccelerometerEnabled(arg & 1); break;
    case 3: layer->setTouchMode(arg & 1); break;
    case 4: layer->setSwallowsTouches(arg & 1); break;
    case 5: layer->setAccelerometerInterval(duration(arg)); break;
    case 6: layer->setKeypadEnabled(arg & 1); break;
  }
}

void Interpreter::touch(uint8_t id, uint8_t phase, uint8_t where) {
  // Only ids 0 and 1 are used, so at most two touches are down. Where 10 lands at (10, 70 % 32 =
  // 6).
  fuzz::sendTouch(_director->getOpenGLView(), _down, id & 1, phase, static_cast<float>(where % kWindow),
                  static_cast<float>((where * 7) % kWindow));
}

void Interpreter::menuCall(Node* node, uint8_t what) {
  if (auto* menu = dynamic_cast<Menu*>(node)) {
    // A menu only toggles its enabled state; other kinds go to the item calls below.
    menu->setEnabled(what & 1);
    return;
  }
  auto* item = dynamic_cast<MenuItem*>(node);
  if (!item) return;
  switch (what % 4) {
    case 0: item->activate(); break;
    case 1: item->selected(); break;
    case 2: item->unselected(); break;
    case 3: item->setEnabled(what & 4); break;
  }
}

void Interpreter::dispatcherCall(Node* node, uint8_t what) {
  EventDispatcher* dispatcher = _director->getEventDispatcher();
  switch (what % 6) {
    // Bit 3 is the recursive flag for the three target calls.
    case 0: dispatcher->removeEventListenersForTarget(node, what & 8); break;
    case 1: dispatcher->pauseEventListenersForTarget(node, what & 8); break;
    case 2: dispatcher->resumeEventListenersForTarget(node, what & 8); break;
    case 3: {
      // Bit 3 picks the key and bit 4 the pressed flag.
      EventKeyboard key(what & 8 ? EventKeyboard::KeyCode::KEY_BACK : EventKeyboard::KeyCode::KEY_NONE, what & 16);
      dispatcher->dispatchEvent(&key);
      break;
    }
    case 4: {
      Acceleration acc;
      acc.x = what;
      EventAcceleration event(acc);
      dispatcher->dispatchEvent(&event);
      break;
    }
    case 5:
      if (what & 8) dispatcher->removeAllEventListeners();
      break;
  }
}

void Interpreter::colourCall(Node* node, uint8_t what, uint8_t arg) {
  auto* layer = dynamic_cast<LayerColor*>(node);
  if (!layer) return;
  switch (what % 5) {
    // An odd arg gives a NaN width; otherwise the size is small and finite.
    case 0: layer->setContentSize(Size(arg & 1 ? NAN : arg % 50, arg % 30)); break;
    case 1: layer->setColor(Color3B(arg, arg, 0)); break;
    case 2: layer->setOpacity(arg); break;
    case 3:
      if (auto* gradient = dynamic_cast<LayerGradient*>(layer)) gradient->setVector(Vec2(arg & 1, arg & 2 ? -1 : 0));
      break;
    case 4:
      if (auto* gradient = dynamic_cast<LayerGradient*>(layer)) {
        gradient->setEndColor(Color3B(0, arg, arg));
        gradient->setEndOpacity(arg);
        gradient->setCompressedInterpolation(arg & 1);
      }
      break;
  }
}

void Interpreter::install(Node* node, uint8_t slot, Script script, uint8_t claims) {
  Hooks* hooks = hooksOf(node);
  if (!hooks) return;
  // Bit 0 of `claims` makes a hooked layer claim a touch's begin even when its base class would
  // not.
  hooks->claims = claims & 1;
  switch (slot % 5) {
    case 0: hooks->onEnter = script; break;
    case 1: hooks->onExit = script; break;
    case 2: hooks->onTouch = script; break;
    case 3: hooks->onKey = script; break;
    case 4: hooks->onActivate = script; break;
  }
}

void Interpreter::frames(int count) {
  // `_frames` counts across the whole input, so no input steps more than `kMaxFrames` frames.
  for (int i = 0; i < count && _frames < kMaxFrames; ++i, ++_frames) {
    // Each frame advances the fixed clock one sixtieth and makes the view current before the loop.
    _clock.advance(1.0 / 60);
    _view->makeCurrent();
    _director->mainLoop();
    // A body may end the director mid-frame; no further frame runs on it.
    if (_ended) return;
  }
}

}  // namespace fuzzstage
}  // namespace vane
