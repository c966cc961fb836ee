#pragma once
// An action changes one node over time, or at once. The action manager
// starts it on its node, steps it once per frame with the frame's delta and
// stops and drops it when it is done.
#include <string>

#include "engine/foundation/Clonable.h"
#include "engine/foundation/Ref.h"

namespace vane {

class Node;

class Action : public Ref, public Clonable {
 public:
  // The tag an action has until the caller gives it one.
  static constexpr int kInvalidTag = -1;

  // "<Action | Tag = n", as the debug console prints it.
  virtual std::string description() const;
  // A fresh autoreleased action with the same parameters and no run state.
  Action* clone() const override = 0;
  // A fresh autoreleased action that plays the change backwards.
  virtual Action* reverse() const = 0;
  virtual bool isDone() const;
  virtual void startWithTarget(Node* target);
  virtual void stop();
  // Advances the action by dt seconds of frame time.
  virtual void step(float dt);
  // Shows the change at progress t (0 start, 1 end).
  virtual void update(float t);

  // The node being changed; null before the start and after the stop.
  Node* getTarget() const { return _target; }
  void setTarget(Node* target) { _target = target; }
  // The node of the last start; kept after the stop so that a finished action
  // is removed from the entry of the node it ran on.
  Node* getOriginalTarget() const { return _originalTarget; }
  void setOriginalTarget(Node* target) { _originalTarget = target; }
  int getTag() const { return _tag; }
  void setTag(int tag) { _tag = tag; }

 protected:
  Action() = default;
  ~Action() override = default;

  // Counts starts and stops: a composite reads it around a child's step to
  // learn whether a call-out stopped (or restarted) it meanwhile.
  unsigned int runCount() const { return _runs; }

  Node* _originalTarget = nullptr;  // not retained
  Node* _target = nullptr;          // not retained
  int _tag = kInvalidTag;

 private:
  unsigned int _runs = 0;
};

// An action with a duration in seconds.
class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return _duration; }
  // 0 and NaN last the smallest step; a negative ends on the first step; an
  // infinite duration never ends (an endless delay).
  void setDuration(float duration);
  // True for an infinite duration.
  bool isEndless() const;
  // Shows the action `seconds` after its start: update with the progress
  // clamped to 0..1. An endless action has no progress to give (every finite
  // time is 0 of it), so an endless composite overrides this and hands its
  // children their own time instead.
  virtual void updateAt(float seconds);

  FiniteTimeAction* clone() const override = 0;
  FiniteTimeAction* reverse() const override = 0;

 protected:
  FiniteTimeAction() = default;
  ~FiniteTimeAction() override = default;

  float _duration = 0;
};

}  // namespace vane
