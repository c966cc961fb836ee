/*
 * Runs one fuzz input. The bytes are cut into 4-byte calls that run in order, and each top-level
 * call is followed by the world's and the touch module's book checks. Nodes, actions, components,
 * timers and updates report to the World as they run, stop or die. The World aborts through
 * `broken` whenever a report contradicts what a node's Books say it was given. Callback bodies run
 * nested through runBody, bounded by depth and by a per-call budget. Teardown ends the listeners
 * first, then strips and releases the nodes in rounds until every slot is empty.
 */
#include "ServicesWorld.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/ActionManager.h"

namespace vane {
namespace fuzzservices {

// Prints which book failed and its slot to stderr, then aborts so the fuzzer records a crash.
void broken(const char* what, int slot) {
  std::fprintf(stderr, "fuzz_services: %s (slot %d)\n", what, slot);
  std::abort();
}

// Key 2 gives "k2". Only single-digit keys keep the name two characters long, and componentRemoved
// and componentUpdated read the key back as the name's second character minus '0'.
std::string keyName(int key) { return std::string("k") + static_cast<char>('0' + key); }

namespace {
// Freeing here reaches every object whose only remaining reference was an autorelease.
void drainPool() { ReleasePoolStack::getInstance()->getCurrentPool()->clear(); }
}  // namespace

// --- actors -----------------------------------------------------------------

FuzzNode* FuzzNode::make(World* world, int slot) {
  // The node is autoreleased and given the world's own scheduler and action manager, so its timers
  // and actions go to the input's managers. It survives the next drain only if someone retains it,
  // as create does.
  auto* node = new FuzzNode();
  node->_world = world;
  node->_slot = slot;
  node->init();
  node->autorelease();
  node->setScheduler(world->scheduler());
  node->setActionManager(world->actions());
  return node;
}

// Every death is reported. The world aborts if it still held the node or if the node's books still
// list actions.
FuzzNode::~FuzzNode() { _world->gone(this); }

// Keeps the node alive for the holder's scope, for calls such as removeAllComponents or cleanup
// that may drop every other reference.
NodeHold::NodeHold(Node* node) : _node(node) { safeRetain(_node); }
NodeHold::~NodeHold() { safeRelease(_node); }

// The action retains `held`, so a node may stay alive only through an action. It is released in
// the destructor, after the report.
FuzzAction* FuzzAction::make(World* world, int steps, int tag, Node* held, Body body) {
  auto* action = new FuzzAction();
  action->_world = world;
  action->_steps = steps;
  action->setTag(tag);
  action->_held = held;
  safeRetain(held);
  action->_body = std::move(body);
  action->autorelease();
  return action;
}

// The report comes before the release, so the check that no book still lists this action runs
// while the action's members are intact.
FuzzAction::~FuzzAction() {
  _world->actionGone(this);
  safeRelease(_held);
}

void FuzzAction::step(float) {
  // _stepped feeds isDone: with 3 steps the third step ends the action, and negative steps never
  // end it.
  ++_stepped;
  _world->actionStepped(this);
  // The body may have stopped this action (its release waits for the
  // manager) but never frees it here.
}

void FuzzAction::stop() {
  // The books drop the action before Action::stop runs, so they keep following the manager.
  _world->actionStopped(this);
  Action::stop();
}

FuzzComponent* FuzzComponent::make(World* world, int key, bool bodyOnRemove, Node* held, Body body) {
  // The component's name comes from keyName(key), so a node holds at most one component per key.
  auto* component = new FuzzComponent(keyName(key));
  component->_world = world;
  component->_bodyOnRemove = bodyOnRemove;
  component->_held = held;
  safeRetain(held);
  component->_body = std::move(body);
  component->autorelease();
  return component;
}

FuzzComponent::~FuzzComponent() { safeRelease(_held); }

void FuzzComponent::onRemove() {
  _world->componentRemoved(this);
  // _bodyOnRemove decides whether onRemove or update runs the body; the other callback only
  // reports.
  if (_bodyOnRemove) _world->runBody(_body);
}

void FuzzComponent::update(float) {
  _world->componentUpdated(this);
  if (!_bodyOnRemove) _world->runBody(_body);
}

// --- the world --------------------------------------------------------------

World::World(const uint8_t* data, size_t size) {
  // Trailing bytes short of a whole call are dropped: 10 bytes give two calls.
  for (size_t i = 0; i + 4 <= size; i += 4) _calls.push_back(Call{data[i], data[i + 1], data[i + 2], data[i + 3]});
  _scheduler = new Scheduler();
  _actions = new ActionManager();
  // The touch module gets the world's nodes through heldNode, so a listener's capture can hold a
  // slot's node.
  _touches.begin([this](uint8_t which) { return heldNode(which); });
  _touches.setBodyRunner([this](const std::vector<uint8_t>& bytes) {
    Body body;
    // Listener bodies arrive as bytes and are cut back into Calls, dropping a partial tail. They
    // then run through the same perform, depth limit and budget as every other body.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) body.push_back(Call{bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    runBody(body);
  });
}

World::~World() { teardown(); }

void World::run() {
  Cursor top{&_calls, 0};
  while (top.next < _calls.size()) {
    const Call call = _calls[top.next++];
    // Each top-level call gets a fresh body budget. The checks run only between top-level calls,
    // because inside a callback the books may be mid-change.
    _bodiesLeft = kBodiesPerCall;
    perform(call, top);
    checkBooks();
    _touches.check();
  }
}

Body World::takeBody(Cursor& cursor, uint8_t c) {
  // c picks 1..4 calls: c = 6 takes 3. The calls are consumed from the cursor, so the enclosing
  // sequence does not also run them, and fewer are taken near the end.
  const size_t want = 1 + c % 4;
  Body body;
  while (body.size() < want && cursor.next < cursor.calls->size()) body.push_back((*cursor.calls)[cursor.next++]);
  return body;
}

void World::runBody(const Body& body) {
  // Bodies are dropped, not deferred, during teardown, past kMaxDepth nesting, or once the call's
  // budget is spent. The budget is what stops an action that keeps restarting itself.
  if (_tearingDown || _depth >= kMaxDepth || _bodiesLeft == 0) return;
  --_bodiesLeft;
  ++_depth;
  Cursor cursor{&body, 0};
  while (cursor.next < body.size()) {
    const Call call = body[cursor.next++];
    perform(call, cursor);
  }
  --_depth;
}

Node* World::heldNode(uint8_t which) const {
  // Here kSlots is the world's 8, so which is taken modulo 9 and 8 means no node: 17 gives 8
  // (null), 12 gives slot 3.
  which %= kSlots + 1;
  return which == kSlots ? nullptr : _slots[which];
}

void World::create(int slot) {
  // An occupied slot is left as it is. A new node may reuse a dead node's address, so it is taken
  // off _dead before checkBooks could flag it. The retain makes the world its holder past the
  // autorelease.
  if (_slots[slot]) return;
  FuzzNode* node = FuzzNode::make(this, slot);
  _dead.erase(node);
  _slots[slot] = node;
  _books[node] = Books();
  node->retain();
  _held[slot] = true;
}

void World::hold(int slot, bool held) {
  FuzzNode* node = _slots[slot];
  // Only a change of state retains or releases, so the world's retains and releases stay paired.
  if (!node || _held[slot] == held) return;
  _held[slot] = held;
  if (held) {
    node->retain();
  } else {
    node->release();  // may be the last reference
  }
}

Books& World::books(Node* node) {
  auto it = _books.find(node);
  // Aborts rather than creating books for a node the world does not track.
  if (it == _books.end()) broken("books asked for a node that is not live", -1);
  return it->second;
}

void World::gone(FuzzNode* node) {
  const int slot = node->slot();
  if (_slots[slot] != node) broken("a node died twice or out of its slot", slot);
  if (_held[slot]) broken("a node the world holds died", slot);
  _slots[slot] = nullptr;
  auto it = _books.find(node);
  if (it != _books.end()) {
    if (!it->second.actions.empty()) broken("a node died while actions of it were listed", slot);
    _books.erase(it);
  }
  // _dead is cleared past 256 entries to bound the per-check walk, at the cost of forgetting older
  // addresses.
  if (_dead.size() > 256) _dead.clear();
  _dead.insert(node);
}

void World::timerFired(FuzzNode* node, int key, int id, const Body& body) {
  ++_callbacksRun;
  if (!live(node)) broken("a timer fired for a node that is gone", -1);
  const int slot = node->slot();
  {
    Books& b = books(node);
    auto it = b.timers.find(key);
    // The id must be the one currently stored under the key, so a timer that was removed or
    // replaced and still fires is caught.
    if (it == b.timers.end() || it->second != id) broken("a timer fired that was removed or replaced", slot);
    if (b.paused) broken("a timer fired for a paused node", slot);
  }
  runBody(body);
  // A one-shot timer ends right after its call.
  auto it = _books.find(node);
  // The body may have killed the node or replaced the timer, so the one-shot cleanup rechecks
  // liveness and erases the key only if it still maps to this id.
  if (it != _books.end() && live(node) && it->second.oneShots.count(id)) {
    auto t = it->second.timers.find(key);
    if (t != it->second.timers.end() && t->second == id) it->second.timers.erase(t);
    it->second.oneShots.erase(id);
  }
}

void World::updateRan(FuzzNode* node, int id, const Body& body, float dt) {
  ++_callbacksRun;
  if (!live(node)) broken("a per-frame update ran for a node that is gone", -1);
  const int slot = node->slot();
  {
    const Books& b = books(node);
    if (b.update != id) broken("a per-frame update ran that was removed or replaced", slot);
    if (b.paused) broken("a per-frame update ran for a paused node", slot);
  }
  runBody(body);
  // The node's own update runs its components.
  if (live(node) && !_tearingDown) node->update(dt);
}

void World::actionStepped(FuzzAction* action) {
  ++_callbacksRun;
  auto* node = static_cast<FuzzNode*>(action->getTarget());
  if (!node || !live(node)) broken("an action stepped on a node that is gone", -1);
  const Books& b = books(node);
  bool listed = false;
  for (FuzzAction* a : b.actions) listed = listed || a == action;
  if (!listed) broken("an action stepped after it was removed", node->slot());
  // A pause takes effect from the next manager update. An action may still step during the update
  // in which its node was paused, and pausedDuring records which update that was.
  if (b.paused && b.pausedDuring != _actions->getUpdateCount()) {
    broken("an action stepped on a node paused before its turn", node->slot());
  }
  // _actionDepth lets stepActions tell that it was called from inside an action's step.
  ++_actionDepth;
  runBody(action->body());
  --_actionDepth;
}

void World::actionStopped(FuzzAction* action) {
  // Looks up the books by the original target. An action whose node has no books is ignored.
  auto it = _books.find(action->getOriginalTarget());
  if (it == _books.end()) return;
  auto& list = it->second.actions;
  for (auto a = list.begin(); a != list.end(); ++a) {
    if (*a == action) {
      list.erase(a);
      return;
    }
  }
}

void World::actionGone(FuzzAction* action) {
  for (const auto& entry : _books) {
    for (FuzzAction* a : entry.second.actions) {
      if (a == action) broken("an action was freed while its node still lists it", -1);
    }
  }
}

void World::componentRemoved(FuzzComponent* component) {
  auto it = _books.find(component->getOwner());
  if (it == _books.end()) return;  // the owner is being destroyed
  const int key = component->getName()[1] - '0';
  auto c = it->second.components.find(key);
  // Erases only if the entry is this very component, so a replacement under the same key stays
  // listed.
  if (c != it->second.components.end() && c->second == component) it->second.components.erase(c);
}

void World::componentUpdated(FuzzComponent* component) {
  ++_callbacksRun;
  Node* owner = component->getOwner();
  auto it = _books.find(owner);
  if (!owner || it == _books.end()) broken("a component was updated without a live owner", -1);
  const int key = component->getName()[1] - '0';
  auto c = it->second.components.find(key);
  if (c == it->second.components.end() || c->second != component) broken("a component was updated after it left", -1);
}

// By address only: the node may be gone.
bool World::live(FuzzNode* node) const {
  for (FuzzNode* n : _slots) {
    if (n == node) return true;
  }
  return false;
}

void World::frame(float dt) {
  // A nested frame is expected to be refused by the scheduler: if any callback ran during it, the
  // run aborts.
  if (_inFrame) {
    const unsigned long before = _callbacksRun;
    _scheduler->update(dt);
    if (_callbacksRun != before) broken("an update from inside the update ran callbacks", -1);
    return;
  }
  // At top level, the action manager is scheduled per frame at the lowest priority, so actions
  // step after the nodes' timers and updates.
  _scheduler->schedulePerFrame([am = _actions](float step) { am->update(step); }, _actions,
                               Scheduler::kPriorityLowest, false);
  _inFrame = true;
  _scheduler->update(dt);
  _inFrame = false;
}

void World::stepActions(float dt) {
  const unsigned long before = _actions->getUpdateCount();
  _actions->update(dt);
  // A manager update from inside an action's step must not step anything: a changed update count
  // aborts.
  if (_actionDepth > 0 && _actions->getUpdateCount() != before) {
    broken("an action update from inside an action's step ran", -1);
  }
}

void World::drain() {
  // Draining only at top level keeps autoreleased objects alive while a callback's body may still
  // use them.
  if (_depth == 0) drainPool();
}

void World::checkBooks() const {
  for (int slot = 0; slot < kSlots; ++slot) {
    FuzzNode* node = _slots[slot];
    if (!node) continue;
    auto it = _books.find(node);
    if (it == _books.end()) broken("a live node has no books", slot);
    const Books& b = it->second;
    for (int k = 0; k < kKeys; ++k) {
      // For each live node and key, the scheduler's timers, the components and the first action
      // with each tag must match the books exactly.
      if (_scheduler->isScheduled(keyName(k), node) != (b.timers.count(k) != 0)) {
        broken("the scheduler's timers of a node differ from those it was given", slot);
      }
      if (node->getComponent(keyName(k)) != (b.components.count(k) ? b.components.at(k) : nullptr)) {
        broken("a node's components differ from those it was given", slot);
      }
      const Action* first = nullptr;
      for (const FuzzAction* a : b.actions) {
        if (a->getTag() == k) {
          first = a;
          break;
        }
      }
      if (_actions->getActionByTag(k, node) != first) broken("the first action of a tag is another", slot);
    }
    if (_actions->getNumberOfRunningActionsInTarget(node) != b.actions.size()) {
      broken("the action manager lists other actions for a node than it was given", slot);
    }
    for (const FuzzAction* a : b.actions) {
      if (a->getTarget() != node) broken("a listed action is not on its node", slot);
    }
    // Pause state is compared only when the node has something in that manager, since an empty
    // target's pause flag is not tracked.
    if (!b.actions.empty() && _actions->isTargetPaused(node) != b.paused) broken("actions paused wrongly", slot);
    if ((!b.timers.empty() || b.update) && _scheduler->isTargetPaused(node) != b.paused) {
      broken("timers or update paused wrongly", slot);
    }
  }
  // Nothing names a node that is gone.
  for (const void* dead : _dead) {
    // Dead addresses are only passed to the managers' lookups, never dereferenced.
    for (int k = 0; k < kKeys; ++k) {
      if (_scheduler->isScheduled(keyName(k), const_cast<void*>(dead))) broken("a timer names a freed node", -1);
    }
    if (_actions->getNumberOfRunningActionsInTarget(static_cast<const Node*>(dead)) != 0) {
      broken("an action entry names a freed node", -1);
    }
  }
}

void World::forgetAll() {
  // Components and the paused flag are kept; only what unscheduleAll and removeAllActions drop is
  // cleared.
  for (auto& entry : _books) {
    entry.second.timers.clear();
    entry.second.oneShots.clear();
    entry.second.actions.clear();
    entry.second.update = 0;
  }
}

void World::teardown() {
  _tearingDown = true;
  // Listeners first: their captures may hold the world's nodes.
  _touches.end();
  // Up to 8 rounds: freeing one node can release its components and actions, and with them nodes
  // they held. A node still in a slot afterwards aborts the run.
  for (int round = 0; round < 8; ++round) {
    for (int slot = 0; slot < kSlots; ++slot) {
      if (FuzzNode* node = _slots[slot]) {
        // Holds the node while its components go and cleanup runs, since either may drop its last
        // other reference.
        NodeHold keep(node);
        node->removeAllComponents();
        books(node).components.clear();
        books(node).actions.clear();
        node->cleanup();
      }
    }
    forgetAll();
    _scheduler->unscheduleAll();
    _actions->removeAllActions();
    for (int slot = 0; slot < kSlots; ++slot) hold(slot, false);
    drainPool();
    bool any = false;
    for (FuzzNode* node : _slots) any = any || node;
    if (!any) break;
  }
  for (int slot = 0; slot < kSlots; ++slot) {
    if (_slots[slot]) broken("a node outlived every holder", slot);
  }
  // The managers go last, after every node, and a final drain frees what their release
  // autoreleased.
  _actions->release();
  _scheduler->release();
  drainPool();
}

}  // namespace fuzzservices
}  // namespace vane
