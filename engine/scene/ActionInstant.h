#pragma once
// Actions that do their work in a single update: showing, hiding, removing
// the node, calling a function; and the do-nothing filler of the composites.
#include <functional>

#include "engine/scene/Action.h"

namespace vane {

class ActionInstant : public FiniteTimeAction {
 public:
  bool isDone() const override;
  void startWithTarget(Node* target) override;
  // Does the work: update with 1, whatever dt is.
  void step(float dt) override;

  ActionInstant* clone() const override = 0;
  ActionInstant* reverse() const override = 0;

 protected:
  ActionInstant() = default;
};

class Show : public ActionInstant {
 public:
  static Show* create();
  void update(float t) override;
  Show* clone() const override;
  ActionInstant* reverse() const override;

 protected:
  Show() = default;
};

class Hide : public ActionInstant {
 public:
  static Hide* create();
  void update(float t) override;
  Hide* clone() const override;
  ActionInstant* reverse() const override;

 protected:
  Hide() = default;
};

// Takes the node out of its parent; with cleanup its actions (this one
// included) and timers stop too.
class RemoveSelf : public ActionInstant {
 public:
  static RemoveSelf* create(bool cleanup = true);
  void update(float t) override;
  RemoveSelf* clone() const override;
  RemoveSelf* reverse() const override;
  bool isCleanup() const { return _cleanup; }

 protected:
  RemoveSelf() = default;
  bool init(bool cleanup);

  bool _cleanup = false;
};

class CallFunc : public ActionInstant {
 public:
  using MemberFunction = void (Ref::*)();

  // An empty function makes an action that does nothing.
  static CallFunc* create(const std::function<void()>& func);

  void update(float t) override;
  // Calls the member function on the selector target when one is set,
  // otherwise the stored function.
  virtual void execute();
  // Retains the new selector target before releasing the old one, so giving
  // the same target again is safe.
  bool initWithTarget(Ref* target);
  Ref* getTargetCallback() const { return _selectorTarget; }

  CallFunc* clone() const override;
  CallFunc* reverse() const override;

 protected:
  CallFunc() = default;
  ~CallFunc() override;
  bool initWithFunction(const std::function<void()>& func);

  Ref* _selectorTarget = nullptr;  // retained
  MemberFunction _callFunc = nullptr;
  std::function<void()> _function;
};

// Lasts no time and does nothing; pads a single action into a pair.
class ExtraAction : public FiniteTimeAction {
 public:
  static ExtraAction* create();
  ExtraAction* clone() const override;
  ExtraAction* reverse() const override;
  void update(float t) override;
  void step(float dt) override;

 protected:
  ExtraAction() = default;
};

}  // namespace vane
