#pragma once
// The base of everything the event dispatcher delivers.
#include "engine/foundation/Ref.h"

namespace vane {

class Node;

class Event : public Ref {
 public:
  enum class Type { TOUCH = 0, KEYBOARD = 1, ACCELERATION = 2, MOUSE = 3, FOCUS = 4, GAME_CONTROLLER = 5, CUSTOM = 6 };

  explicit Event(Type type) : _type(type) {}
  ~Event() override = default;

  Type getType() const { return _type; }
  // A listener stops the event to end its dispatch.
  void stopPropagation() { _isStopped = true; }
  bool isStopped() const { return _isStopped; }
  // The node of the listener being called.
  Node* getCurrentTarget() const { return _currentTarget; }
  void setCurrentTarget(Node* target) { _currentTarget = target; }

 protected:
  Type _type;
  bool _isStopped = false;
  Node* _currentTarget = nullptr;
};

}  // namespace vane
