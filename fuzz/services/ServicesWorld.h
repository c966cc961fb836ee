#pragma once
// The world of the services target: up to kSlots nodes on a scheduler and an
// action manager of the input's own, what each node was given (its books),
// and the actors the fuzzer hands to the services: actions, timers,
// per-frame updates and components whose bodies are calls of the input and
// which may hold a node (the only reference to it, once the world lets go).
//
// Adding calls: append an entry to the table in ServicesCalls.cpp; a call
// that installs a callback takes its body with `takeBody`. Adding books:
// append a check to `checkBooks` (ServicesWorld.cpp).
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ServicesTouches.h"
#include "engine/scene/Action.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace vane {

class ActionManager;
class Scheduler;

namespace fuzzservices {

constexpr int kSlots = 8;
constexpr int kKeys = 4;  // timer keys, action tags and component names
constexpr int kMaxDepth = 4;
// Bodies run per top-level call at most: an action's body that starts an
// action which ends at once is stepped in the same update, for ever.
constexpr int kBodiesPerCall = 2000;

struct Call {
  uint8_t code, a, b, c;
};
using Body = std::vector<Call>;

// Where a sequence of calls (the input, or a callback's body) is read.
struct Cursor {
  const std::vector<Call>* calls;
  size_t next;
};

class World;

// Ends the run with a line: a book does not hold.
[[noreturn]] void broken(const char* what, int slot);

std::string keyName(int key);

class FuzzNode : public Node {
 public:
  static FuzzNode* make(World* world, int slot);
  ~FuzzNode() override;
  int slot() const { return _slot; }

 private:
  FuzzNode() = default;
  World* _world = nullptr;
  int _slot = -1;
};

// One reference to a node (or none), dropped when the holder goes.
class NodeHold {
 public:
  explicit NodeHold(Node* node);
  ~NodeHold();
  NodeHold(const NodeHold&) = delete;
  NodeHold& operator=(const NodeHold&) = delete;

 private:
  Node* _node;
};

class FuzzAction : public Action {
 public:
  static FuzzAction* make(World* world, int steps, int tag, Node* held, Body body);
  ~FuzzAction() override;
  FuzzAction* clone() const override { return nullptr; }
  FuzzAction* reverse() const override { return nullptr; }
  bool isDone() const override { return _steps >= 0 && _stepped >= _steps; }
  void step(float dt) override;
  void stop() override;
  const Body& body() const { return _body; }

 private:
  FuzzAction() = default;
  World* _world = nullptr;
  int _steps = 0;  // negative: never done
  int _stepped = 0;
  Node* _held = nullptr;
  Body _body;
};

class FuzzComponent : public Component {
 public:
  static FuzzComponent* make(World* world, int key, bool bodyOnRemove, Node* held, Body body);
  ~FuzzComponent() override;
  void onRemove() override;
  void update(float delta) override;

 private:
  explicit FuzzComponent(const std::string& name) : Component(name) {}
  World* _world = nullptr;
  bool _bodyOnRemove = false;
  Node* _held = nullptr;
  Body _body;
};

// What a node was given and not yet removed.
struct Books {
  std::map<int, int> timers;  // key -> timer id
  std::set<int> oneShots;     // timer ids that fire once
  std::vector<FuzzAction*> actions;  // in the order they were added
  std::map<int, FuzzComponent*> components;
  int update = 0;  // the id of its per-frame update; 0: none
  bool paused = false;
  // The action manager's update during which it was last paused: the pause
  // is read once per node and update, so its turn then may finish.
  unsigned long pausedDuring = 0;
};

class World {
 public:
  World(const uint8_t* data, size_t size);
  ~World();
  void run();

  // The next 1..4 calls (as `c` says) of the sequence read as a callback's body.
  static Body takeBody(Cursor& cursor, uint8_t c);
  void runBody(const Body& body);
  // One call of the table in ServicesCalls.cpp.
  void perform(const Call& call, Cursor& cursor);
  int depth() const { return _depth; }

  // Slots: a live node or null.
  FuzzNode* node(uint8_t which) const { return _slots[which % kSlots]; }
  bool live(FuzzNode* node) const;
  // A node for a holder to keep: `which` picks a slot, or none.
  Node* heldNode(uint8_t which) const;
  void create(int slot);
  void hold(int slot, bool held);
  Books& books(Node* node);
  Scheduler* scheduler() const { return _scheduler; }
  ActionManager* actions() const { return _actions; }
  int nextId() { return ++_lastId; }

  // What the actors report.
  void gone(FuzzNode* node);
  void timerFired(FuzzNode* node, int key, int id, const Body& body);
  void updateRan(FuzzNode* node, int id, const Body& body, float dt);
  void actionStepped(FuzzAction* action);
  void actionStopped(FuzzAction* action);
  void actionGone(FuzzAction* action);
  void componentRemoved(FuzzComponent* component);
  void componentUpdated(FuzzComponent* component);

  // A frame of the input's own scheduler; from inside a callback it must be refused.
  void frame(float dt);
  void stepActions(float dt);
  // Empties the release pool, as the director does after a frame (top level only).
  void drain();
  void checkBooks() const;
  // The managers let go of everything: so do the books.
  void forgetAll();

  unsigned long callbacksRun() const { return _callbacksRun; }
  // Touches and listeners (ServicesTouches.h).
  TouchCalls& touches() { return _touches; }

 private:
  void teardown();

  std::vector<Call> _calls;
  int _depth = 0;
  int _actionDepth = 0;
  int _bodiesLeft = 0;
  bool _tearingDown = false;
  int _lastId = 0;
  unsigned long _callbacksRun = 0;
  bool _inFrame = false;
  Scheduler* _scheduler = nullptr;
  ActionManager* _actions = nullptr;
  FuzzNode* _slots[kSlots] = {};
  bool _held[kSlots] = {};
  std::map<const Node*, Books> _books;
  std::set<const void*> _dead;  // nodes gone, for the check that nothing names them
  std::set<FuzzAction*> _liveActions;
  TouchCalls _touches;
};

}  // namespace fuzzservices
}  // namespace vane
