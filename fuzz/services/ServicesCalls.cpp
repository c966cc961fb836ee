// The calls the fuzzer picks, one per opcode (code % table size). Each reads
// its arguments from a, b and c; one that installs a callback takes its body
// first, so the input keeps its shape whether the call applies or not.
#include <functional>
#include <memory>

#include "ServicesWorld.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/ActionManager.h"

namespace vane {
namespace fuzzservices {

namespace {

constexpr size_t kMaxActionsPerNode = 8;

float chosenDelta(uint8_t b) {
  static const float kDeltas[] = {0.0f, 1.0f / 60, 0.1f, 0.5f};
  return kDeltas[b % 4];
}

// What a timer's or an update's function captures: its body and maybe a node.
struct Capture {
  Capture(Node* held, Body body) : hold(held), body(std::move(body)) {}
  NodeHold hold;
  Body body;
};

using Handler = void (*)(World&, const Call&, Cursor&);

void createNode(World& w, const Call& call, Cursor&) { w.create(call.a % kSlots); }
void dropNode(World& w, const Call& call, Cursor&) { w.hold(call.a % kSlots, false); }
void holdNode(World& w, const Call& call, Cursor&) { w.hold(call.a % kSlots, true); }

void runAction(World& w, const Call& call, Cursor& cursor) {
  Body body = World::takeBody(cursor, call.c);
  FuzzNode* node = w.node(call.a);
  if (!node || w.books(node).actions.size() >= kMaxActionsPerNode) return;
  const int steps = static_cast<int>(call.b % 6) - 1;  // -1: never done
  FuzzAction* action = FuzzAction::make(&w, steps, (call.b >> 3) % kKeys, w.heldNode(call.c >> 2), std::move(body));
  w.books(node).actions.push_back(action);
  w.actions()->addAction(action, node, w.books(node).paused);
}

void scheduleTimer(World& w, const Call& call, Cursor& cursor) {
  Body body = World::takeBody(cursor, call.c);
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  const int key = call.b % kKeys;
  const bool oneShot = (call.b >> 2) & 1;
  static const float kIntervals[] = {0.0f, 1.0f / 60, 0.1f};
  const float interval = kIntervals[(call.b >> 3) % 3];
  const int id = w.nextId();
  auto capture = std::make_shared<Capture>(w.heldNode(call.c >> 2), std::move(body));
  World* world = &w;
  SchedulerFunc fn = [world, node, key, id, capture](float) { world->timerFired(node, key, id, capture->body); };
  Books& b = w.books(node);
  // A key already scheduled only changes its interval.
  if (!b.timers.count(key)) {
    b.timers[key] = id;
    if (oneShot) b.oneShots.insert(id);
  }
  const bool paused = b.paused;
  capture.reset();
  w.scheduler()->scheduleCallback(fn, node, interval, oneShot ? 0 : Scheduler::kRepeatForever, 0.0f, paused,
                                  keyName(key));
}

// Replaces the node's per-frame update, also from inside that update.
void replaceUpdate(World& w, const Call& call, Cursor& cursor) {
  Body body = World::takeBody(cursor, call.c);
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  const int priority = static_cast<int>(call.b % 3) - 1;
  const int id = w.nextId();
  auto capture = std::make_shared<Capture>(w.heldNode(call.c >> 2), std::move(body));
  World* world = &w;
  SchedulerFunc fn = [world, node, id, capture](float dt) { world->updateRan(node, id, capture->body, dt); };
  capture.reset();
  w.books(node).update = 0;
  // Letting the old function go may free the node (its capture held it).
  w.scheduler()->unscheduleUpdate(node);
  if (!w.live(node)) return;
  w.books(node).update = id;
  w.scheduler()->schedulePerFrame(fn, node, priority, w.books(node).paused);
}

void addComponent(World& w, const Call& call, Cursor& cursor) {
  Body body = World::takeBody(cursor, call.c);
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  const int key = call.b % kKeys;
  FuzzComponent* component =
      FuzzComponent::make(&w, key, (call.b >> 2) & 1, w.heldNode(call.c >> 2), std::move(body));
  const bool free = !w.books(node).components.count(key);
  if (node->addComponent(component) != free) broken("a component was refused or taken wrongly", node->slot());
  if (free && w.live(node)) w.books(node).components[key] = component;
}

// A component another node holds is refused.
void takeOthersComponent(World& w, const Call& call, Cursor&) {
  FuzzNode* from = w.node(call.a);
  FuzzNode* to = w.node(call.b);
  if (!from || !to || from == to) return;
  Component* component = from->getComponent(keyName(call.c % kKeys));
  if (!component) return;
  if (to->addComponent(component)) broken("a component held by one node was added to another", to->slot());
}

void removeComponent(World& w, const Call& call, Cursor&) {
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  const bool had = w.books(node).components.count(call.b % kKeys) != 0;
  if (node->removeComponent(keyName(call.b % kKeys)) != had) broken("removeComponent answered wrongly", -1);
}

// Removing them all also stops the node's per-frame update, when it had any.
void removeAllComponents(World& w, const Call& call, Cursor&) {
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  // At the end of the call: hooks run while the update is still there.
  // They all leave the books at once, before the first hook.
  const bool had = !w.books(node).components.empty();
  w.books(node).components.clear();
  node->removeAllComponents();
  if (had && w.live(node)) w.books(node).update = 0;
}

void unscheduleTimer(World& w, const Call& call, Cursor&) {
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  w.books(node).timers.erase(call.b % kKeys);
  w.scheduler()->unscheduleCallback(keyName(call.b % kKeys), node);
}

void unscheduleAllForTarget(World& w, const Call& call, Cursor&) {
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  w.books(node).timers.clear();
  w.books(node).update = 0;
  w.scheduler()->unscheduleAllForTarget(node);
}

void unscheduleUpdate(World& w, const Call& call, Cursor&) {
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  w.books(node).update = 0;
  w.scheduler()->unscheduleUpdate(node);
}

void stopActionByTag(World& w, const Call& call, Cursor&) {
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  const int tag = call.b % kKeys;
  auto& list = w.books(node).actions;
  for (auto a = list.begin(); a != list.end(); ++a) {
    if ((*a)->getTag() == tag) {
      list.erase(a);
      break;
    }
  }
  w.actions()->removeActionByTag(tag, node);
}

void stopAllActions(World& w, const Call& call, Cursor&) {
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  w.books(node).actions.clear();
  w.actions()->removeAllActionsFromTarget(node);
}

void pauseOrResume(World& w, const Call& call, Cursor&) {
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  const bool pause = call.b & 1;
  w.books(node).paused = pause;
  if (pause) {
    w.books(node).pausedDuring = w.actions()->getUpdateCount();
    w.scheduler()->pauseTarget(node);
    w.actions()->pauseTarget(node);
  } else {
    w.scheduler()->resumeTarget(node);
    w.actions()->resumeTarget(node);
  }
}

void cleanup(World& w, const Call& call, Cursor&) {
  FuzzNode* node = w.node(call.a);
  if (!node) return;
  Books& b = w.books(node);
  b.timers.clear();
  b.update = 0;
  b.actions.clear();
  node->cleanup();
}

void frame(World& w, const Call& call, Cursor&) {
  w.frame(chosenDelta(call.b));
  w.drain();
}

void stepActions(World& w, const Call& call, Cursor&) { w.stepActions(chosenDelta(call.b)); }

void removeAllActions(World& w, const Call&, Cursor&) {
  // Only the books of actions: the rest stays.
  for (int slot = 0; slot < kSlots; ++slot) {
    if (FuzzNode* node = w.node(slot)) w.books(node).actions.clear();
  }
  w.actions()->removeAllActions();
}

void unscheduleAll(World& w, const Call&, Cursor&) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (FuzzNode* node = w.node(slot)) {
      w.books(node).timers.clear();
      w.books(node).update = 0;
    }
  }
  w.scheduler()->unscheduleAll();
}

void drainPool(World& w, const Call&, Cursor&) { w.drain(); }

// Touches and listeners (ServicesTouches.h): `Op` is the module's call. A
// call that makes a listener takes its body first, like the others.
template <int Op>
void touchCall(World& w, const Call& call, Cursor& cursor) {
  std::vector<uint8_t> body;
  if (Op >= 7 && Op <= 9) {
    for (const Call& c : World::takeBody(cursor, call.c)) body.insert(body.end(), {c.code, c.a, c.b, c.c});
  }
  size_t consumed = 0;
  // Bodies of up to three calls: the module's count comes from c.
  const uint8_t c = static_cast<uint8_t>((call.c & ~3) | (body.size() / 4 > 3 ? 3 : body.size() / 4));
  w.touches().call(Op, call.a, call.b, c, body.data(), body.size(), &consumed);
}

// One of the calls a listener's body may make, also at the top level.
void touchBodyCall(World& w, const Call& call, Cursor&) { w.touches().bodyCall(call.a, call.b, call.c, 0); }

const Handler kHandlers[] = {
    createNode,        createNode,     dropNode,          holdNode,       runAction,
    runAction,         scheduleTimer,  scheduleTimer,     replaceUpdate,  addComponent,
    addComponent,      removeComponent, removeAllComponents, unscheduleTimer, unscheduleAllForTarget,
    unscheduleUpdate,  stopActionByTag, stopAllActions,   pauseOrResume,  cleanup,
    frame,             frame,          frame,             stepActions,    removeAllActions,
    unscheduleAll,     drainPool,      takeOthersComponent,
    // Touches and listeners.
    touchCall<0>,      touchCall<1>,   touchCall<2>,      touchCall<3>,   touchCall<4>,
    touchCall<5>,      touchCall<7>,   touchCall<8>,      touchCall<9>,   touchCall<10>,
    touchCall<11>,     touchCall<12>,  touchBodyCall,     touchBodyCall,
};

}  // namespace

void World::perform(const Call& call, Cursor& cursor) {
  kHandlers[call.code % (sizeof(kHandlers) / sizeof(kHandlers[0]))](*this, call, cursor);
}

}  // namespace fuzzservices
}  // namespace vane
