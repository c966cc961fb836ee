/*
 * Drives touches and touch listeners against the engine's event dispatcher through a windowless
 * view, and keeps its own books to check the dispatcher against: `_records` for listeners,
 * `_nodes` for slot-held nodes, and `_alive`/`_dead` for every node it made. `begin` must run
 * first, `call` then takes each opcode, and `end` tears everything down last. Listener callbacks
 * run their byte bodies through `runCalls` into `bodyCall`, so touches and removals can nest
 * inside a dispatch. Each `Sentinel` and `TouchNode` reports its own destruction, which keeps the
 * books in step with what the engine frees. `check` compares the two views and aborts on any
 * mismatch.
 */
#include "ServicesTouches.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/Node.h"

namespace vane {
namespace fuzzservices {

// Lives in every callback of one listener: when the last callback goes, the
// listener has gone (its callbacks are only ever replaced by ones that keep it).
struct Sentinel {
  Sentinel(TouchCalls* owner, int serial) : owner(owner), serial(serial) {}
  // Every callback of one listener copies the same shared sentinel, and a case-9 replacement
  // reuses it, so this runs only once all of them are destroyed; `listenerGone` then erases the
  // record whose serial matches.
  ~Sentinel() { owner->listenerGone(serial); }
  TouchCalls* owner;
  int serial;
};

namespace {

// Aborts rather than throws, so the fuzzer reports the broken invariant as a crash with this
// message.
[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "fuzz_services touches: %s\n", what);
  std::abort();
}

// A node that tells the module when it goes.
class TouchNode : public Node {
 public:
  explicit TouchNode(TouchCalls* owner) : _owner(owner) {}
  // `nodeGone` moves this node from `_alive` to `_dead`, and aborts if a slot still points at it.
  ~TouchNode() override { _owner->nodeGone(this); }

 private:
  TouchCalls* _owner;
};

// The callbacks' shared state: the sentinel, the node a capture holds (if
// any) and the body.
struct Captures {
  // Shared by all four callbacks, so the record lives exactly as long as the listener's callbacks.
  std::shared_ptr<Sentinel> sentinel;
  // Keeps a node alive through its callbacks; the deleter releases the engine reference instead of
  // deleting.
  std::shared_ptr<Node> held;
  std::shared_ptr<std::vector<uint8_t>> body;
  // What `onTouchBegan` returns, and so whether a one-by-one listener claims the touch.
  bool claim = false;
  bool bodyOnEnd = false;
};

// A view with no window: only its touch handling is used.
class BareView : public GLViewProtocol {
 public:
  void end() override {}
  bool isOpenGLReady() override { return false; }
  void swapBuffers() override {}
  void setIMEKeyboardState(bool) override {}
};

}  // namespace

// The callbacks run the body through this: the module lives for the process.
static TouchCalls* g_touchCalls = nullptr;

namespace {

// Each lambda, even the empty moved one, copies `captures` and so keeps the sentinel, the body and
// any held node alive.
void installOneByOne(EventListenerTouchOneByOne* listener, const Captures& captures) {
  listener->onTouchBegan = [captures](Touch*, Event*) {
    g_touchCalls->runCalls(*captures.body);
    return captures.claim;
  };
  listener->onTouchMoved = [captures](Touch*, Event*) {};
  listener->onTouchEnded = [captures](Touch*, Event*) {
    if (captures.bodyOnEnd) g_touchCalls->runCalls(*captures.body);
  };
  listener->onTouchCancelled = [captures](Touch*, Event*) {
    if (captures.bodyOnEnd) g_touchCalls->runCalls(*captures.body);
  };
}

void installAllAtOnce(EventListenerTouchAllAtOnce* listener, const Captures& captures) {
  // Unlike the one-by-one case, began always runs the body, and there is nothing to claim.
  listener->onTouchesBegan = [captures](const std::vector<Touch*>&, Event*) { g_touchCalls->runCalls(*captures.body); };
  listener->onTouchesMoved = [captures](const std::vector<Touch*>&, Event*) {};
  listener->onTouchesEnded = [captures](const std::vector<Touch*>&, Event*) {
    if (captures.bodyOnEnd) g_touchCalls->runCalls(*captures.body);
  };
  listener->onTouchesCancelled = [captures](const std::vector<Touch*>&, Event*) {
    if (captures.bodyOnEnd) g_touchCalls->runCalls(*captures.body);
  };
}

}  // namespace

void TouchCalls::begin(std::function<Node*(uint8_t)> worldNode) {
  g_touchCalls = this;
  // Touch budget for this input; `touch` does nothing once it reaches zero.
  _touchesLeft = kMaxTouches;
  // One for the process: the touch slots it fills are the process's too.
  static BareView* const view = new BareView();
  _view = view;
  _worldNode = std::move(worldNode);
  _dispatcher = Director::getInstance()->getEventDispatcher();
  // Without a window the director keeps its dispatcher off.
  _dispatcher->setEnabled(true);
  // Retained for the module's life and entered, so nodes added under it later are entered as well.
  _parent = Node::create();
  _parent->retain();
  _parent->onEnter();
  _dead.clear();
  // Slots 0 to 3 start in the scene, and the rest start detached.
  for (int slot = 0; slot < kSlots; ++slot) newNode(slot, slot < 4);
}

void TouchCalls::newNode(int slot, bool inScene) {
  if (Node* old = _nodes[slot]) {
    // The slot is cleared before the release, so if this frees the node, `nodeGone` does not find
    // it still held.
    _nodes[slot] = nullptr;
    old->removeFromParent();
    old->release();
  }
  auto* node = new TouchNode(this);
  node->init();
  _alive.push_back(node);
  _nodes[slot] = node;
  if (!inScene) return;
  // The fourth is a child of the first, for the recursive removals.
  Node* parent = slot == 3 && _nodes[0] && _nodes[0]->getParent() ? _nodes[0] : _parent;
  parent->addChild(node);
}

// Any byte maps to a slot, so this never indexes out of range, though it may return null.
Node* TouchCalls::nodeAt(int slot) { return _nodes[slot % kSlots]; }

void TouchCalls::nodeGone(Node* node) {
  _alive.erase(std::remove(_alive.begin(), _alive.end(), node), _alive.end());
  _dead.push_back(node);
  for (Node*& n : _nodes) {
    if (n == node) broken("a node went while the module still held it");
  }
  // Its destructor removes its listeners.
  for (Record& r : _records) {
    if (r.node == node) {
      r.node = nullptr;
      r.given = false;
    }
  }
}

void TouchCalls::listenerGone(int serial) {
  _records.erase(std::remove_if(_records.begin(), _records.end(), [serial](const Record& r) { return r.serial == serial; }),
                 _records.end());
}

// For example, which = 7 with three records gives index 1; -1 means there is nothing to pick.
int TouchCalls::pick(int which) const {
  if (_records.empty()) return -1;
  return which % static_cast<int>(_records.size());
}

void TouchCalls::touch(int code, int id) {
  if (_touchesLeft == 0) return;
  --_touchesLeft;
  // A count of 1 uses only the first id. With id 5 the pair is 5 and 0, so two-touch events can
  // overlap earlier ones.
  intptr_t ids[2] = {id, (id + 1) % 6};
  float xs[2] = {10.0f + id, 20.0f};
  float ys[2] = {10.0f, 30.0f + id};
  GLViewProtocol* v = _view;
  switch (code) {
    case 0: v->handleTouchesBegin(1, ids, xs, ys); break;
    case 1: v->handleTouchesMove(1, ids, xs, ys); break;
    case 2: v->handleTouchesEnd(1, ids, xs, ys); break;
    case 3: v->handleTouchesCancel(1, ids, xs, ys); break;
    // Cancels every touch under way, not only the given id.
    case 4: GLViewProtocol::cancelTouchesUnderWay(_dispatcher); break;
    case 5: v->handleTouchesBegin(2, ids, xs, ys); break;
    default: v->handleTouchesEnd(2, ids, xs, ys); break;
  }
}

void TouchCalls::makeListener(uint8_t a, uint8_t b, uint8_t c, const uint8_t* next, size_t available,
                              size_t* consumed) {
  // For example, c = 7 with 8 bytes available gives min(3, 2) = 2 calls and 8 bytes consumed.
  // `consumed` is set before any early return, so the caller skips the body even when no listener
  // is made.
  const size_t calls = std::min<size_t>(c % 4, available / 4);
  *consumed = calls * 4;
  if (_records.size() >= kMaxListeners) return;
  Captures captures;
  const int serial = _nextSerial++;
  captures.sentinel = std::make_shared<Sentinel>(this, serial);
  captures.body = std::make_shared<std::vector<uint8_t>>(next, next + calls * 4);
  captures.claim = (b & 1) != 0;
  captures.bodyOnEnd = (b & 2) != 0;
  const int kind = a % 3;  // one by one on a node, all at once on a node, one by one by priority
  const int slot = (a / 3) % kSlots;
  Node* node = nodeAt(slot);
  // A fixed-priority listener (kind 2) needs no node; the others attach to the slot's node.
  if (kind != 2 && !node) return;
  // The listener's capture may take the module's reference to its node (or
  // another's), out of the scene: the node is then held only by it.
  if ((b & 4) != 0) {
    const int heldSlot = (b >> 3) % kSlots;
    if (Node* held = _nodes[heldSlot]) {
      // The slot's reference moves into `held`, so the node dies once the listener's last callback
      // goes.
      _nodes[heldSlot] = nullptr;
      held->removeFromParent();
      captures.held = std::shared_ptr<Node>(held, [](Node* n) { n->release(); });
    }
  } else if ((b & 8) != 0 && _worldNode) {
    // A node of the caller's, which the caller may let go of afterwards.
    if (Node* held = _worldNode(c)) {
      // Retained so that the caller releasing its own reference does not free the node under the
      // capture.
      held->retain();
      captures.held = std::shared_ptr<Node>(held, [](Node* n) { n->release(); });
    }
  }
  EventListener* listener = nullptr;
  if (kind == 1) {
    auto* all = EventListenerTouchAllAtOnce::create();
    installAllAtOnce(all, captures);
    listener = all;
  } else {
    auto* one = EventListenerTouchOneByOne::create();
    one->setSwallowTouches((b & 0x40) != 0);
    installOneByOne(one, captures);
    listener = one;
  }
  _records.push_back(
      Record{serial, listener, kind == 2 ? -1 : slot, kind == 2 ? nullptr : node, kind != 1, true, captures.sentinel});
  if (kind == 2) {
    // Never zero: for example, c = 0x30 gives -4 with bit 0x80 set and 4 without it.
    _dispatcher->addEventListenerWithFixedPriority(listener, (b & 0x80) != 0 ? -1 - (c >> 4) : 1 + (c >> 4));
  } else {
    _dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
  }
}

void TouchCalls::removeListener(int which) {
  const int i = pick(which);
  if (i < 0) return;
  EventListener* listener = _records[i].listener;
  // The record stays until the sentinel dies; it is only marked as no longer registered to a node.
  _records[i].given = false;
  _records[i].node = nullptr;
  _dispatcher->removeEventListener(listener);
}

void TouchCalls::dropForNode(Node* node) {
  for (Record& r : _records) {
    if (r.node == node) {
      r.given = false;
      r.node = nullptr;
    }
  }
}

void TouchCalls::removeForTarget(int slot, bool recursive) {
  Node* node = nodeAt(slot);
  if (!node) return;
  // Only the books change here; the dispatcher removal comes last, once every record below `node`
  // is dropped.
  dropForNode(node);
  if (recursive) {
    for (Node* alive : _alive) {
      // With `recursive`, every live node that has `node` anywhere in its ancestor chain loses its
      // records too.
      for (Node* up = alive->getParent(); up; up = up->getParent()) {
        if (up == node) dropForNode(alive);
      }
    }
  }
  _dispatcher->removeEventListenersForTarget(node, recursive);
}

void TouchCalls::runCalls(const std::vector<uint8_t>& calls) {
  // An installed hook takes every body instead, and the depth limit below then does not apply.
  if (_runBody) {
    _runBody(calls);
    return;
  }
  // Bounds nesting: a body's touch can fire callbacks that run bodies again.
  if (_depth >= kMaxDepth) return;
  ++_depth;
  // A copy: a call may let go of the listener that owns the body.
  const std::vector<uint8_t> body = calls;
  // Trailing bytes that do not make a whole four-byte call are ignored.
  for (size_t i = 0; i + 3 < body.size(); i += 4) bodyCall(body[i], body[i + 1], body[i + 2], body[i + 3]);
  --_depth;
}

void TouchCalls::bodyCall(uint8_t op, uint8_t a, uint8_t b, uint8_t) {
  switch (op % 13) {
    case 0:
      if (Node* n = nodeAt(a)) n->pause();
      break;
    case 1:
      if (Node* n = nodeAt(a)) n->resume();
      break;
    case 2:
      if (Node* n = nodeAt(a)) _dispatcher->pauseEventListenersForTarget(n, (b & 1) != 0);
      break;
    case 3:
      if (Node* n = nodeAt(a)) _dispatcher->resumeEventListenersForTarget(n, (b & 1) != 0);
      break;
    case 4: {
      const int i = pick(a);
      // Enabling only flips the flag; the record stays marked as given.
      if (i >= 0) _records[i].listener->setEnabled((b & 1) != 0);
      break;
    }
    case 5: removeListener(a); break;
    case 6: removeForTarget(a, (b & 1) != 0); break;
    // Spends the touch budget like a top-level touch.
    case 7: touch(b % 7, a % 6); break;
    case 8: {
      // Removed and added again (the way to move a listener), held meanwhile.
      const int i = pick(a);
      if (i < 0) break;
      EventListener* listener = _records[i].listener;
      Node* node = nodeAt(b);
      if (!node) break;
      listener->retain();
      _records[i].given = false;
      _records[i].node = nullptr;
      _dispatcher->removeEventListener(listener);
      // A fixed-priority listener stays one; a node's moves to `node`.
      const int j = pick(a);  // the records may have changed meanwhile
      const bool found = j >= 0 && _records[j].listener == listener;
      // A slot of -1 marks a fixed-priority record, which is added back with priority 2 below.
      if (found && _records[j].slot >= 0) {
        _records[j].given = true;
        _records[j].node = node;
        _records[j].slot = b % kSlots;
        _dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
      } else if (found) {
        _records[j].given = true;
        _dispatcher->addEventListenerWithFixedPriority(listener, 2);
      }
      // Drops the hold taken at 722; if the listener was not re-added, this may be its last
      // reference.
      listener->release();
      break;
    }
    case 9: {
      // Callbacks replaced from inside a callback: the running one goes on.
      const int i = pick(a);
      if (i < 0 || !_records[i].oneByOne) break;
      auto* one = static_cast<EventListenerTouchOneByOne*>(_records[i].listener);
      Captures captures;
      captures.sentinel = _records[i].sentinel.lock();
      // An empty lock means the listener's callbacks are already gone.
      if (!captures.sentinel) break;
      // The new callbacks run an empty body, and `bodyOnEnd` stays false.
      captures.body = std::make_shared<std::vector<uint8_t>>();
      captures.claim = (b & 1) != 0;
      installOneByOne(one, captures);
      break;
    }
    case 10:
      // Toggles the node in or out of the scene; a node that was under slot 0 comes back under
      // `_parent`.
      if (Node* n = nodeAt(a)) {
        if (n->getParent()) n->removeFromParent();
        else _parent->addChild(n);
      }
      break;
    case 11: {
      // A listener added from inside a callback (it waits for the dispatch).
      size_t none = 0;
      makeListener(a, b, 0, nullptr, 0, &none);
      break;
    }
    default:
      // Even bytes of a begin a touch and odd ones cancel it.
      touch(a % 2 == 0 ? 0 : 3, b % 6);
      break;
  }
}

void TouchCalls::call(uint8_t op, uint8_t a, uint8_t b, uint8_t c, const uint8_t* next, size_t available,
                      size_t* consumed) {
  *consumed = 0;
  // Only the listener-making opcodes (7 to 9) consume bytes after this call.
  switch (op % kCalls) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6:
      touch(op % kCalls, a % 6);
      break;
    case 7: case 8: case 9:
      makeListener(a, b, c, next, available, consumed);
      break;
    case 10: removeListener(a); break;
    case 11: removeForTarget(a, (b & 1) != 0); break;
    // Replaces the slot's node; the old one is released and, if freed, its listeners leave with
    // it.
    case 12: newNode(a % kSlots, (b & 1) != 0); break;
    default: bodyCall(a, b, c, 0); break;
  }
}

void TouchCalls::check() const {
  // The touches still in `touchSlots` count as live.
  std::set<Touch*> live;
  for (Touch* t : touchSlots) {
    if (t) live.insert(t);
  }
  for (const Record& r : _records) {
    if (!r.oneByOne) continue;
    auto* one = static_cast<EventListenerTouchOneByOne*>(r.listener);
    for (Touch* t : one->getClaimedTouches()) {
      if (!live.count(t)) broken("a listener claims a touch that has ended");
    }
    if (!one->isRegistered() && !one->getClaimedTouches().empty()) broken("an unregistered listener keeps claims");
  }
  for (Node* node : _alive) {
    // Both lists are sorted before comparing, so order does not matter but duplicates do.
    std::vector<EventListener*> listed = _dispatcher->getListenersForTarget(node);
    std::vector<EventListener*> given;
    for (const Record& r : _records) {
      if (r.given && r.node == node) given.push_back(r.listener);
    }
    std::sort(listed.begin(), listed.end());
    std::sort(given.begin(), given.end());
    if (listed != given) broken("a node's listeners are not those it was given");
  }
  for (Node* dead : _dead) {
    // A dead address that is alive again belongs to a newer node, so it is skipped.
    if (std::find(_alive.begin(), _alive.end(), dead) != _alive.end()) continue;
    if (!_dispatcher->getListenersForTarget(dead).empty()) broken("a node that went still has listeners");
  }
  for (const Record& r : _records) {
    if (r.given && !r.listener->isRegistered()) broken("a listener given and not removed is unregistered");
  }
}

void TouchCalls::end() {
  // Touches are cancelled first, so end callbacks run while the listeners are still registered.
  GLViewProtocol::cancelTouchesUnderWay(_dispatcher);
  while (true) {
    // The search restarts each time, because a removal can free the sentinel and erase records,
    // which invalidates iterators.
    auto it = std::find_if(_records.begin(), _records.end(), [](const Record& r) { return r.given; });
    if (it == _records.end()) break;
    it->given = false;
    _dispatcher->removeEventListener(it->listener);
  }
  for (Node*& node : _nodes) {
    Node* n = node;
    node = nullptr;
    if (!n) continue;
    n->removeFromParent();
    n->release();
  }
  Node* root = _parent;
  _parent = nullptr;
  // Exits before the release, so the children leave the running scene before they are freed.
  root->onExit();
  root->release();
  // Frees autoreleased listeners and nodes now, so the sentinels and node destructors have
  // reported before the checks.
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  if (!_records.empty()) broken("listeners outlived the input");
  if (!_alive.empty()) broken("nodes outlived the input");
  check();
}

}  // namespace fuzzservices
}  // namespace vane
