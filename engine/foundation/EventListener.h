#pragma once
// Receivers of events. A listener is registered with the event dispatcher
// against a node; it is paused while its node is not running.
#include <functional>
#include <string>

#include "engine/foundation/Ref.h"

namespace vane {

class Event;
class Node;

class EventListener : public Ref {
 public:
  enum class Type {
    UNKNOWN = 0,
    TOUCH_ONE_BY_ONE = 1,
    TOUCH_ALL_AT_ONCE = 2,
    KEYBOARD = 3,
    ACCELERATION = 5,
    CUSTOM = 8,
  };

  // May this listener be registered? The base answer: it has an on-event callback.
  virtual bool checkAvailable() = 0;
  virtual EventListener* clone() = 0;

  Type getType() const { return _type; }
  const std::string& getListenerID() const { return _listenerID; }
  const std::function<void(Event*)>& getOnEvent() const { return _onEvent; }

  bool isRegistered() const { return _isRegistered; }
  void setRegistered(bool registered) { _isRegistered = registered; }
  bool isPaused() const { return _paused; }
  void setPaused(bool paused) { _paused = paused; }
  bool isEnabled() const { return _isEnabled; }
  // A disabled listener stays registered but sees no events.
  void setEnabled(bool enabled) { _isEnabled = enabled; }
  // 0 orders the listener by its node's place in the drawing order.
  int getFixedPriority() const { return _fixedPriority; }
  void setFixedPriority(int priority) { _fixedPriority = priority; }
  // Not retained; cleared when the listener leaves the dispatcher.
  Node* getAssociatedNode() const { return _node; }
  void setAssociatedNode(Node* node) { _node = node; }

 protected:
  EventListener() = default;
  bool init(Type type, const std::string& listenerID, const std::function<void(Event*)>& callback);

  std::function<void(Event*)> _onEvent;
  Type _type = Type::UNKNOWN;
  std::string _listenerID;
  bool _isRegistered = false;
  int _fixedPriority = 0;
  Node* _node = nullptr;
  bool _paused = true;
  bool _isEnabled = true;
};

inline bool EventListener::checkAvailable() { return static_cast<bool>(_onEvent); }

}  // namespace vane
