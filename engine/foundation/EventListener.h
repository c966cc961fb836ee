#pragma once
// The base of the dispatcher's listeners: a callback, the id events are
// routed by, and the flags the dispatcher keeps.
#include <functional>
#include <string>

#include "engine/foundation/Ref.h"

namespace vane {

class Event;
class Node;

class EventListener : public Ref {
 public:
  enum class Type { UNKNOWN = 0, TOUCH_ONE_BY_ONE, TOUCH_ALL_AT_ONCE, KEYBOARD, MOUSE, ACCELERATION, FOCUS,
                    GAME_CONTROLLER, CUSTOM };
  using ListenerID = std::string;

  // Whether the listener can be registered (it has a callback to call).
  virtual bool checkAvailable() { return static_cast<bool>(_onEvent); }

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
    if (_onEvent) _onEvent(event);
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

}  // namespace vane
