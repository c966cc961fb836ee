#pragma once
// Touches and listeners for the services target: one-by-one and all-at-once
// listeners on a few nodes (some nodes held only by a listener's capture),
// touches begun, moved, ended and cancelled through the GL view, and
// listener bodies the input picks that pause, resume, disable, remove or
// re-add listeners, end or cancel touches and begin new ones, also from
// inside onTouchBegan. The books after each step: no listener claims a touch
// that has ended (every claimed touch is in a live touch slot), and each
// node's listeners are exactly those it was given and not removed since.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vane {

class EventDispatcher;
class EventListener;
class GLViewProtocol;
class Node;

namespace fuzzservices {

struct Sentinel;

class TouchCalls {
 public:
  // How many opcodes `call` understands; the caller maps its own onto these.
  static constexpr int kCalls = 16;

  // Starts an input: the module's nodes live under a running root of its
  // own, touches come through a bare view of its own to the director's
  // dispatcher. `worldNode` gives a node of the caller's for a listener's
  // capture to hold (or null).
  void begin(std::function<Node*(uint8_t)> worldNode);
  // Listener bodies run through `runBody` (the caller's interpreter, 4
  // bytes a call) instead of the module's own calls.
  void setBodyRunner(std::function<void(const std::vector<uint8_t>&)> runBody) { _runBody = std::move(runBody); }
  // One of the calls a body may make (pause, resume, disable, remove, move
  // listeners, touch from inside a callback...).
  void bodyCall(uint8_t op, uint8_t a, uint8_t b, uint8_t c);
  // Runs call `op` (taken modulo kCalls) with arguments a, b, c. A call that
  // makes a listener takes up to a few of the following 4-byte calls at
  // `next` (of `available` bytes) as its callbacks' body; `consumed` says
  // how many bytes it took.
  void call(uint8_t op, uint8_t a, uint8_t b, uint8_t c, const uint8_t* next, size_t available, size_t* consumed);
  // Aborts when a book is broken. Only between top-level calls.
  void check() const;
  // Ends an input: every touch cancelled, every listener and node let go.
  void end();

  // Called by a node of this module as it goes.
  void nodeGone(Node* node);
  // Called when the last callback of a listener goes (the listener went:
  // callbacks are only replaced by ones that share its sentinel).
  void listenerGone(int serial);
  // Runs a listener's body (4 bytes a call), at most a few callbacks deep.
  void runCalls(const std::vector<uint8_t>& calls);

 private:
  struct Record {
    int serial;
    EventListener* listener;  // not retained: the record goes with it
    int slot;                 // node slot, or -1 for a fixed priority
    Node* node;
    bool oneByOne;
    bool given;  // registered by us and not removed by us since
    std::weak_ptr<Sentinel> sentinel;
  };

  static constexpr int kSlots = 6;
  static constexpr int kMaxDepth = 3;
  // Listeners alive at once at most: bodies that add listeners run up to
  // the world's cap per call, and every touch walks them all.
  static constexpr size_t kMaxListeners = 24;
  // Touches dispatched per input at most: bodies that touch from inside
  // touch listeners multiply, and tens of thousands of dispatches make one
  // input take seconds without reaching anything new.
  static constexpr int kMaxTouches = 256;

  // A record's index for `which`, or -1 when there is none.
  int pick(int which) const;
  void touch(int code, int id);
  void makeListener(uint8_t a, uint8_t b, uint8_t c, const uint8_t* next, size_t available, size_t* consumed);
  void removeListener(int which);
  void removeForTarget(int slot, bool recursive);
  void dropForNode(Node* node);
  Node* nodeAt(int slot);
  void newNode(int slot, bool inScene);

  EventDispatcher* _dispatcher = nullptr;
  GLViewProtocol* _view = nullptr;
  std::function<Node*(uint8_t)> _worldNode;
  std::function<void(const std::vector<uint8_t>&)> _runBody;
  Node* _parent = nullptr;
  // Nodes we hold (retained), or null; a node handed to a listener's
  // capture is no longer ours.
  Node* _nodes[kSlots] = {};
  // Every node made this input and still alive, ours or not.
  std::vector<Node*> _alive;
  // Nodes that went this input (compared, never followed).
  std::vector<Node*> _dead;
  std::vector<Record> _records;
  int _nextSerial = 1;
  int _depth = 0;
  int _touchesLeft = 0;
};

}  // namespace fuzzservices
}  // namespace vane
