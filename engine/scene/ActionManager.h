#pragma once
// Runs the actions of every node, once per frame, before any other
// scheduled update.
#include "engine/foundation/Ref.h"

namespace vane {

class ActionManager : public Ref {
 public:
  ActionManager() = default;
  ~ActionManager() override = default;

  // Advances every running action by dt seconds.
  void update(float dt);
  unsigned long getUpdateCount() const { return _updates; }

 private:
  unsigned long _updates = 0;
};

}  // namespace vane
