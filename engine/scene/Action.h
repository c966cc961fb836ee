#pragma once
// The protocol every action follows: the action manager starts it on a node,
// steps it once per frame with the frame's delta, and stops and drops it once
// it reports being done. Concrete actions derive from this.
#include <string>

#include "engine/foundation/Clonable.h"
#include "engine/foundation/Ref.h"

namespace vane {

class Node;

class Action : public Ref, public Clonable {
 public:
  // The tag an action has until the caller gives it one.
  static constexpr int kInvalidTag = -1;

  // "<Action | Tag = n", without a closing bracket.
  virtual std::string description() const;

  Action* clone() const override = 0;
  // An action that plays this one's change backwards.
  virtual Action* reverse() const = 0;

  virtual bool isDone() const { return true; }
  // Remembers the node both as the current and as the start target.
  virtual void startWithTarget(Node* target);
  // Forgets the current target; the start target stays.
  virtual void stop() { _target = nullptr; }
  // Called once per frame with the frame's delta, in seconds.
  virtual void step(float dt);
  // Applies the change for progress `t`, from 0 to 1.
  virtual void update(float t);

  Node* getTarget() const { return _target; }
  void setTarget(Node* target) { _target = target; }
  // The node given to the last start; the manager files the action under it.
  Node* getOriginalTarget() const { return _originalTarget; }
  void setOriginalTarget(Node* target) { _originalTarget = target; }
  int getTag() const { return _tag; }
  void setTag(int tag) { _tag = tag; }

 protected:
  Action() = default;

  Node* _originalTarget = nullptr;  // not retained
  Node* _target = nullptr;          // not retained
  int _tag = kInvalidTag;
};

}  // namespace vane
