#pragma once
// Actions spread over a duration: the shared timing, the composites
// (sequence, spawn, repeat forever) and the leaf actions that move, turn,
// scale and fade a node or just wait.
#include <cstdint>

#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/scene/Action.h"

namespace vane {

class ActionInterval : public FiniteTimeAction {
 public:
  float getElapsed() const { return _elapsed; }
  bool isFirstTick() const { return _firstTick; }

  // A duration of exactly 0 is kept as FLT_EPSILON so progress never
  // divides by zero; the action then ends on its second step.
  bool initWithDuration(float duration);

  bool isDone() const override;
  void startWithTarget(Node* target) override;
  // The first step after a start shows the start state whatever dt is; later
  // steps add dt. Each then shows the action at its elapsed time (updateAt).
  void step(float dt) override;

  ActionInterval* clone() const override = 0;
  ActionInterval* reverse() const override = 0;

 protected:
  ActionInterval() = default;

  float _elapsed = 0;
  bool _firstTick = true;
};

// Two actions one after the other. The children are never stepped; the
// sequence updates them with progress taken from its own or, when it is
// endless, shows them at their own time since their start.
class Sequence : public ActionInterval {
 public:
  // Refuses a null action.
  static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
  // Pairs the null-terminated list from the left: a, b, c gives ((a, b), c);
  // one action is padded with an ExtraAction. Null when the list is empty.
  static Sequence* create(FiniteTimeAction* first, ...) __attribute__((sentinel));

  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  void updateAt(float seconds) override;
  Sequence* clone() const override;
  // Null when a child cannot be reversed.
  Sequence* reverse() const override;

  // The first (0) or second (1) action; null, with a line, for another index.
  FiniteTimeAction* getAction(int index) const;
  float getSplit() const { return _split; }

 protected:
  Sequence() = default;
  ~Sequence() override;
  bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
  // Moves to child `found` (ending or rewinding the other) and shows it at
  // `value`: a progress, or with `bySeconds` a time since its start.
  void showChild(int found, float value, bool bySeconds);
  void updateChild(int index, float value, bool bySeconds);

  FiniteTimeAction* _actions[2] = {nullptr, nullptr};  // retained
  float _split = 0;
  int _last = -1;
  // An instant child has no start state to rewind to, so it does its work
  // once per start of the sequence even when an ease moves the progress
  // back and forth across it.
  bool _isInstant[2] = {false, false};
  bool _instantRan[2] = {false, false};
};

// Two actions together; the shorter one is padded with a delay so both end
// at once. An endless spawn shows each child at its own time, so a finite
// child beside an endless one runs for its own duration.
class Spawn : public ActionInterval {
 public:
  // Refuses a null action.
  static Spawn* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
  // Pairs the null-terminated list from the left, like Sequence::create.
  static Spawn* create(FiniteTimeAction* first, ...) __attribute__((sentinel));

  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  void updateAt(float seconds) override;
  Spawn* clone() const override;
  // Null when a child cannot be reversed. An endless spawn reverses the
  // actions it was given, unpadded: a reversed padding would put an endless
  // delay before the finite child.
  Spawn* reverse() const override;

  FiniteTimeAction* getFirst() const { return _one; }
  FiniteTimeAction* getSecond() const { return _two; }

 protected:
  Spawn() = default;
  ~Spawn() override;
  bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
  void updateChildren(float value, bool bySeconds);

  FiniteTimeAction* _one = nullptr;  // retained
  FiniteTimeAction* _two = nullptr;  // retained
  // The actions as given, before padding (held through _one and _two).
  FiniteTimeAction* _given[2] = {nullptr, nullptr};
};

// Restarts its inner action whenever it ends, carrying the overshoot into
// the next cycle; only removal stops it.
class RepeatForever : public ActionInterval {
 public:
  // Refuses a null action.
  static RepeatForever* create(ActionInterval* inner);

  bool isDone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(float dt) override;
  void update(float t) override;
  RepeatForever* clone() const override;
  // Null when the inner action cannot be reversed.
  RepeatForever* reverse() const override;

  ActionInterval* getInnerAction() const { return _inner; }

 protected:
  RepeatForever() = default;
  ~RepeatForever() override;
  bool initWithAction(ActionInterval* inner);

  ActionInterval* _inner = nullptr;  // retained
};

// Turns the node by an angle in degrees (positive is clockwise).
class RotateBy : public ActionInterval {
 public:
  static RotateBy* create(float duration, float deltaAngle);
  static RotateBy* createWithAngles(float duration, float deltaAngleX, float deltaAngleY);
  static RotateBy* createWithVec3(float duration, const Vec3& deltaAngle3D);

  void startWithTarget(Node* target) override;
  void update(float t) override;
  RotateBy* clone() const override;
  RotateBy* reverse() const override;

 protected:
  RotateBy() = default;

  float _deltaAngleX = 0;
  float _startAngleX = 0;
  float _deltaAngleY = 0;
  float _startAngleY = 0;
  bool _is3D = false;
  Vec3 _deltaAngle3D;
  Vec3 _startAngle3D;
};

// Moves the node by a delta. Moves made by others during the action are
// kept, so two MoveBy actions on one node add up.
class MoveBy : public ActionInterval {
 public:
  static MoveBy* create(float duration, const Vec2& deltaPosition);

  void startWithTarget(Node* target) override;
  void update(float t) override;
  MoveBy* clone() const override;
  MoveBy* reverse() const override;

  const Vec2& getPositionDelta() const { return _positionDelta; }

 protected:
  MoveBy() = default;

  Vec2 _positionDelta;
  Vec2 _startPosition;
  Vec2 _previousPosition;
};

// Moves the node to a point: the delta is fixed at the start, then it moves
// like a MoveBy.
class MoveTo : public MoveBy {
 public:
  static MoveTo* create(float duration, const Vec2& position);

  void startWithTarget(Node* target) override;
  MoveTo* clone() const override;

 protected:
  MoveTo() = default;

  Vec2 _endPosition;
};

class ScaleTo : public ActionInterval {
 public:
  static ScaleTo* create(float duration, float scale);

  void startWithTarget(Node* target) override;
  void update(float t) override;
  ScaleTo* clone() const override;
  // A ScaleTo cannot be reversed: null.
  ScaleTo* reverse() const override;

 protected:
  ScaleTo() = default;

  float _startScaleX = 0, _startScaleY = 0, _startScaleZ = 0;
  float _endScaleX = 0, _endScaleY = 0, _endScaleZ = 0;
  float _deltaX = 0, _deltaY = 0, _deltaZ = 0;
};

// The common part of the fades: from the node's opacity at the start to a
// target opacity.
class FadeTo : public ActionInterval {
 public:
  void startWithTarget(Node* target) override;
  // The opacity is clamped to 0..255, so an ease that overshoots holds it
  // at the end instead of wrapping around.
  void update(float t) override;
  FadeTo* clone() const override = 0;
  FadeTo* reverse() const override = 0;

  uint8_t getToOpacity() const { return _toOpacity; }
  uint8_t getFromOpacity() const { return _fromOpacity; }

 protected:
  FadeTo() = default;

  uint8_t _toOpacity = 0;
  uint8_t _fromOpacity = 0;
};

class FadeIn : public FadeTo {
 public:
  static FadeIn* create(float duration);

  void startWithTarget(Node* target) override;
  FadeIn* clone() const override;
  // A FadeOut that fades back to the opacity this fade started from.
  FadeTo* reverse() const override;
  // The fade this one reverses; retained, so it may be dropped by its owner.
  void setReverseAction(FadeTo* action);

 protected:
  FadeIn() = default;
  ~FadeIn() override;

  FadeTo* _reverseAction = nullptr;  // retained
};

class FadeOut : public FadeTo {
 public:
  static FadeOut* create(float duration);

  void startWithTarget(Node* target) override;
  FadeOut* clone() const override;
  // A FadeIn that fades back to the opacity this fade started from.
  FadeTo* reverse() const override;
  // The fade this one reverses; retained, so it may be dropped by its owner.
  void setReverseAction(FadeTo* action);

 protected:
  FadeOut() = default;
  ~FadeOut() override;

  FadeTo* _reverseAction = nullptr;  // retained
};

class DelayTime : public ActionInterval {
 public:
  static DelayTime* create(float duration);

  void update(float t) override;
  DelayTime* clone() const override;
  DelayTime* reverse() const override;

 protected:
  DelayTime() = default;
};

}  // namespace vane
