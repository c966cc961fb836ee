#pragma once
// The stage target's interpreter: the objects an input made, the hooked
// classes whose call-outs run bodies, and the books checked after each call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "../CallSequence.h"
#include "engine/foundation/EventAcceleration.h"
#include "engine/foundation/EventKeyboard.h"
#include "engine/platform/host/Clock.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace vane {
class Director;
class GLView;

namespace fuzzstage {

void check(bool ok, const char* what);

using fuzz::Script;

constexpr int kWindow = 32;
using fuzz::kMaxCalls;
using fuzz::kMaxDepth;
using fuzz::kMaxObjects;
constexpr int kMaxFrames = 24;  // per input

// The bodies a node's call-outs run; empty ones do nothing.
struct Hooks {
  Script onEnter, onExit, onTouch, onKey, onActivate;
  bool claims = false;  // what a hooked layer answers to a touch's begin
};

void runHook(Node* caller, const Script& body);

template <class Base>
using Hooked = fuzz::EnterExitHooked<Base, Hooks, runHook>;

template <class Base>
class HookedLayer : public Hooked<Base> {
 public:
  bool onTouchBegan(Touch* touch, Event* event) override {
    runHook(this, this->hooks.onTouch);
    const bool base = Base::onTouchBegan(touch, event);
    return base || this->hooks.claims;
  }
  void onTouchEnded(Touch* touch, Event* event) override {
    runHook(this, this->hooks.onTouch);
    Base::onTouchEnded(touch, event);
  }
  void onKeyPressed(EventKeyboard::KeyCode code, Event* event) override {
    runHook(this, this->hooks.onKey);
    Base::onKeyPressed(code, event);
  }
  void onAcceleration(Acceleration* acc, Event* event) override {
    runHook(this, this->hooks.onKey);
    Base::onAcceleration(acc, event);
  }
};

Hooks* hooksOf(Node* node);

// An action that counts its updates and must not be updated between its
// stop (or its target's stopAllActions) and its next start.
class Probe : public ActionInterval {
 public:
  static Probe* make(float duration);
  Probe* clone() const override { return make(getDuration()); }
  Probe* reverse() const override { return make(getDuration()); }
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  bool halted = false;
  Node* startedOn = nullptr;  // not held; compared only
  static std::set<Probe*>& live();
  ~Probe() override;

 private:
  Probe() = default;
};

class Interpreter {
 public:
  Interpreter();
  void run(const uint8_t* data, size_t size);
  void body(Node* caller, const Script& script);

 private:
  // One call of the grammar at `at` in `code`; returns the bytes it used.
  size_t call(const std::vector<uint8_t>& code, size_t at);
  Node* pick(uint8_t selector);
  template <class T>
  T* pickAs(uint8_t selector) {
    return dynamic_cast<T*>(pick(selector));
  }
  void keep(Node* node);
  void make(uint8_t kind, uint8_t arg);
  void changeScene(uint8_t how, Node* target, uint8_t arg);
  FiniteTimeAction* buildAction(const std::vector<uint8_t>& code, size_t& at, int depth);
  void stopOn(Node* node, uint8_t how);
  void switchLayer(Layer* layer, uint8_t what, uint8_t arg);
  void touch(uint8_t id, uint8_t phase, uint8_t where);
  void menuCall(Node* node, uint8_t what);
  void dispatcherCall(Node* node, uint8_t what);
  void colourCall(Node* node, uint8_t what, uint8_t arg);
  void install(Node* node, uint8_t slot, Script script, uint8_t claims);
  void frames(int count);
  void endDirector();
  void openDirector();
  void reset();

  void books();
  void checkRunning(Node* node);
  void checkSwitches(Layer* layer);
  void markStopped(Node* node, bool recursive);

  host::FixedStepClock _clock{1000.0, 1.0 / 60};
  Director* _director = nullptr;
  GLView* _view = nullptr;
  Scene* _base = nullptr;  // the scene each input starts on, retained
  std::vector<Node*> _objects;  // each retained
  std::vector<Node*> _callers;  // the bodies under way, innermost last
  std::set<intptr_t> _down;     // touches begun and not ended
  int _calls = 0;
  int _frames = 0;
  int _depth = 0;
  bool _ended = false;
};

}  // namespace fuzzstage
}  // namespace vane
