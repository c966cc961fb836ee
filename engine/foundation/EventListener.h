#pragma once
// The base of the dispatcher's listeners: a callback, the id events are
// routed by, and the flags the dispatcher keeps.
#include <functional>
#include <string>

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/Ref.h"

namespace vane {

class Event;
class Node;

// Routing ids of event kinds that have no listener class here.
extern const std::string FOCUS_LISTENER_ID;
extern const std::string CONTROLLER_LISTENER_ID;
extern const std::string MOUSE_LISTENER_ID;

class EventListener : public Ref {
 public:
  enum class Type { UNKNOWN = 0, TOUCH_ONE_BY_ONE = 1, TOUCH_ALL_AT_ONCE = 2, KEYBOARD = 3, MOUSE = 4,
                    ACCELERATION = 5, FOCUS = 6, GAME_CONTROLLER = 7, CUSTOM = 8 };
  using ListenerID = std::string;

  // Whether the listener can be registered. The base body (a callback is
  // set) is there for subclasses to call.
  virtual bool checkAvailable() = 0;
  // A fresh, unregistered listener of the same class with the same
  // callbacks; autoreleased.
  virtual EventListener* clone() = 0;

  void setEnabled(bool enabled) { _isEnabled = enabled; }
  bool isEnabled() const { return _isEnabled; }
  Type getType() const { return _type; }
  const ListenerID& getListenerID() const { return _listenerID; }

  // Dispatcher state.
  void setRegistered(bool registered) { _isRegistered = registered; }
  bool isRegistered() const { return _isRegistered; }
  void setPaused(bool paused) { _paused = paused; }
  bool isPaused() const { return _paused; }
  void setFixedPriority(int priority) { _fixedPriority = priority; }
  int getFixedPriority() const { return _fixedPriority; }
  void setAssociatedNode(Node* node) { _node = node; }
  Node* getAssociatedNode() const { return _node; }

  void call(Event* event) {
    // What the callback does may replace or destroy the stored one.
    callAsCopy(_onEvent, event);
  }

 protected:
  EventListener() = default;
  bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback) {
    _type = type;
    _listenerID = listenerID;
    _onEvent = callback;
    _isRegistered = false;
    _paused = true;
    _isEnabled = true;
    return true;
  }

  std::function<void(Event*)> _onEvent;
  Type _type = Type::UNKNOWN;
  ListenerID _listenerID;
  bool _isRegistered = false;
  int _fixedPriority = 0;
  Node* _node = nullptr;
  bool _paused = true;
  bool _isEnabled = true;
};

inline bool EventListener::checkAvailable() { return static_cast<bool>(_onEvent); }

}  // namespace vane
