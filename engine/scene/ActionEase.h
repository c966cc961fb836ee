#pragma once
// Eases replay an inner interval action with remapped progress: the ease
// runs on its own clock for the inner action's duration and updates the
// inner action with curve(t). The inner action is never stepped.
#include "engine/scene/ActionInterval.h"

namespace vane {

class ActionEase : public ActionInterval {
 public:
  virtual ActionInterval* getInnerAction() const { return _inner; }

  void startWithTarget(Node* target) override;
  void stop() override;
  // Around an endless action the curve has no span to shape: the inner
  // action is shown at the ease's time, unshaped.
  void updateAt(float seconds) override;
  ActionEase* clone() const override = 0;
  // Null when the inner action cannot be reversed.
  ActionEase* reverse() const override = 0;

 protected:
  ActionEase() = default;
  ~ActionEase() override;
  // Refuses a null inner action; the ease lasts as long as the inner action.
  bool initWithAction(ActionInterval* inner);

  ActionInterval* _inner = nullptr;  // retained
};

// Declares one ease class: its create, the curve it applies and the class
// its reverse gives.
#define VANE_DECLARE_EASE(Name, Base)                 \
  class Name : public Base {                          \
   public:                                            \
    static Name* create(ActionInterval* inner);       \
    void update(float t) override;                    \
    Name* clone() const override;                     \
    ActionEase* reverse() const override;             \
                                                      \
   protected:                                         \
    Name() = default;                                 \
  };

VANE_DECLARE_EASE(EaseSineIn, ActionEase)
VANE_DECLARE_EASE(EaseSineOut, ActionEase)
VANE_DECLARE_EASE(EaseBackIn, ActionEase)
VANE_DECLARE_EASE(EaseBackOut, ActionEase)

// The common base of the bounce eases.
class EaseBounce : public ActionEase {
 public:
  EaseBounce* clone() const override = 0;

 protected:
  EaseBounce() = default;
};

VANE_DECLARE_EASE(EaseBounceIn, EaseBounce)
VANE_DECLARE_EASE(EaseBounceOut, EaseBounce)

#undef VANE_DECLARE_EASE

}  // namespace vane
