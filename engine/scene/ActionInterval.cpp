/*
 * Implements the interval actions, which play a change over a duration, and the composites that
 * drive other actions. ActionInterval::step accumulates elapsed time and passes it to updateAt,
 * which turns it into 0..1 progress for update. Sequence and Spawn each hold exactly two retained
 * children, so a longer list is folded into nested pairs. A finite composite hands its children
 * shaped progress; an endless one hands them seconds. After a child's call-out, a composite
 * compares runCount to learn whether it was stopped and must leave its other children alone.
 */
#include "engine/scene/ActionInterval.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>

#include "engine/foundation/Assert.h"
#include "engine/foundation/Log.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/Node.h"

namespace vane {

// ActionInterval

bool ActionInterval::initWithDuration(float duration) {
  // Durations go through setDuration, so 0 and NaN become FLT_EPSILON.
  setDuration(duration);
  _elapsed = 0;
  _firstTick = true;
  return true;
}

// With duration 1 and steps of 0.4, the elapsed times are 0, 0.4, 0.8 and 1.2, so the fourth step
// ends the action. An infinite duration is never reached.
bool ActionInterval::isDone() const { return _elapsed >= _duration; }

void ActionInterval::startWithTarget(Node* target) {
  FiniteTimeAction::startWithTarget(target);
  _elapsed = 0;
  _firstTick = true;
}

// The first step after a start ignores its dt and shows the start state at 0; time counts from the
// second step on.
void ActionInterval::step(float dt) {
  if (_firstTick) {
    _firstTick = false;
    _elapsed = 0;
  } else {
    _elapsed += dt;
  }
  updateAt(_elapsed);
}

namespace {

// Pairs a null-terminated list from the left with the given pair maker.
template <class Pair>
Pair* pairList(FiniteTimeAction* first, va_list args) {
  // The list folds from the left: (a, b, c, nullptr) gives Pair(Pair(a, b), c). A lone action is
  // paired with a zero-length ExtraAction, and a null first action gives null.
  if (!first) return nullptr;
  FiniteTimeAction* result = first;
  bool paired = false;
  while (FiniteTimeAction* next = va_arg(args, FiniteTimeAction*)) {
    result = Pair::createWithTwoActions(result, next);
    paired = true;
  }
  if (!paired) result = Pair::createWithTwoActions(first, ExtraAction::create());
  return static_cast<Pair*>(result);
}

}  // namespace

// Sequence

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
  Sequence* sequence = new Sequence();
  sequence->initWithTwoActions(first, second);
  sequence->autorelease();
  return sequence;
}

Sequence* Sequence::create(FiniteTimeAction* first, ...) {
  va_list args;
  va_start(args, first);
  Sequence* result = pairList<Sequence>(first, args);
  va_end(args);
  return result;
}

bool Sequence::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
  VANE_ASSERT(first != nullptr && second != nullptr, "Sequence: an action is null");
  // Two finite durations whose sum overflows last as long as a finite
  // duration can: an infinite one would end at once.
  const float d1 = first->getDuration();
  const float d2 = second->getDuration();
  const float total = d1 + d2;
  initWithDuration(std::isinf(total) && std::isfinite(d1) && std::isfinite(d2) ? FLT_MAX : total);
  first->retain();
  second->retain();
  _actions[0] = first;
  _actions[1] = second;
  // Instant children are noted so that each fires once per start of the sequence and is never
  // rewound.
  _isInstant[0] = dynamic_cast<ActionInstant*>(first) != nullptr;
  _isInstant[1] = dynamic_cast<ActionInstant*>(second) != nullptr;
  return true;
}

Sequence::~Sequence() {
  safeRelease(_actions[0]);
  safeRelease(_actions[1]);
}

FiniteTimeAction* Sequence::getAction(int index) const {
  if (index < 0 || index > 1) {
    log("Sequence::getAction: index %d refused (a sequence has actions 0 and 1)", index);
    return nullptr;
  }
  return _actions[index];
}

Sequence* Sequence::clone() const { return createWithTwoActions(_actions[0]->clone(), _actions[1]->clone()); }

// The order is swapped: a then b plays back as reverse(b) then reverse(a). The result is null when
// either child cannot be reversed.
Sequence* Sequence::reverse() const {
  FiniteTimeAction* second = _actions[1]->reverse();
  FiniteTimeAction* first = _actions[0]->reverse();
  if (!first || !second) return nullptr;
  return createWithTwoActions(second, first);
}

void Sequence::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // This is the first child's share of the progress: durations 1 and 3 give 1 / 4 = 0.25.
  _split = _actions[0]->getDuration() / _duration;
  // An endless first action (infinity over infinity) holds the sequence on it.
  if (std::isnan(_split)) _split = 1;
  // -1 means no child has started yet; otherwise this is the child now running.
  _last = -1;
  _instantRan[0] = _instantRan[1] = false;
}

// Only the running child has been started, so only that child is stopped.
void Sequence::stop() {
  if (_last != -1) _actions[_last]->stop();
  ActionInterval::stop();
}

// An instant child runs at most once per start, even when a backwards move starts it again.
void Sequence::updateChild(int index, float value, bool bySeconds) {
  if (_isInstant[index]) {
    if (_instantRan[index]) return;
    _instantRan[index] = true;
  }
  if (bySeconds) {
    _actions[index]->updateAt(value);
  } else {
    _actions[index]->update(value);
  }
}

// With _split 0.25, t = 0.1 shows the first child at 0.1 / 0.25 = 0.4, and t = 0.5 shows the
// second child at (0.5 − 0.25) / 0.75 ≈ 0.33. A split of 1 keeps the first child until t reaches
// 1, which then shows the second child at its end.
void Sequence::update(float t) {
  if (t < _split) {
    showChild(0, _split != 0 ? t / _split : 1, false);
  } else {
    showChild(1, _split == 1 ? 1 : (t - _split) / (1 - _split), false);
  }
}

void Sequence::updateAt(float seconds) {
  if (!isEndless()) {
    ActionInterval::updateAt(seconds);
    return;
  }
  // Endless: each child runs in its own time. An endless first child holds
  // the sequence on it; a negative one took no time.
  const FiniteTimeAction* first = _actions[0];
  if (first->isEndless() || seconds < first->getDuration()) {
    showChild(0, seconds, true);
  } else {
    // The first child's duration is subtracted only when it is positive: a first child of 2 s
    // shows the second child at seconds − 2.
    showChild(1, seconds - std::max(first->getDuration(), 0.0f), true);
  }
}

void Sequence::showChild(int found, float value, bool bySeconds) {
  // A child's call-out may stop this sequence (its node's stopAllActions):
  // then no further child runs. The running child is noted before it runs,
  // so that such a stop reaches it.
  const unsigned int run = runCount();
  if (found == 0) {
    if (_last == 1) {
      // Moving backwards: rewind the second child to its start.
      if (!_isInstant[1]) _actions[1]->update(0);
      if (runCount() != run) return;
      _actions[1]->stop();
      if (runCount() != run) return;
    }
  } else {
    if (_last == -1) {
      // The first child was skipped; it still does all its work.
      _actions[0]->startWithTarget(_target);
      _last = 0;
    }
    if (_last == 0) {
      updateChild(0, 1, false);
      if (runCount() != run) return;
      _actions[0]->stop();
      if (runCount() != run) return;
    }
  }
  // A running child that is done gets no more updates. Instant children always report done, so one
  // that is running is skipped here.
  if (found == _last && _actions[found]->isDone()) return;
  if (found != _last) {
    // A newly chosen child starts on the sequence's node before its first update.
    _actions[found]->startWithTarget(_target);
    _last = found;
  }
  updateChild(found, value, bySeconds);
}

// Spawn

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
  Spawn* spawn = new Spawn();
  spawn->initWithTwoActions(first, second);
  spawn->autorelease();
  return spawn;
}

Spawn* Spawn::create(FiniteTimeAction* first, ...) {
  va_list args;
  va_start(args, first);
  Spawn* result = pairList<Spawn>(first, args);
  va_end(args);
  return result;
}

bool Spawn::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
  VANE_ASSERT(first != nullptr && second != nullptr, "Spawn: an action is null");
  float d1 = first->getDuration();
  float d2 = second->getDuration();
  // The spawn lasts as long as its longer child. The shorter child is padded with a DelayTime
  // inside a Sequence, so both reach their end together: durations 2 and 5 pad the first child
  // with a 3 s delay.
  initWithDuration(std::max(d1, d2));
  // _given keeps the children as passed. They stay alive through _one and _two, which hold them
  // either directly or inside the padding sequence.
  _one = _given[0] = first;
  _two = _given[1] = second;
  if (d1 > d2) {
    _two = Sequence::createWithTwoActions(second, DelayTime::create(d1 - d2));
  } else if (d1 < d2) {
    _one = Sequence::createWithTwoActions(first, DelayTime::create(d2 - d1));
  }
  _one->retain();
  _two->retain();
  return true;
}

Spawn::~Spawn() {
  safeRelease(_one);
  safeRelease(_two);
}

// The padded children already have equal durations, so the clone adds no further padding.
Spawn* Spawn::clone() const { return createWithTwoActions(_one->clone(), _two->clone()); }

Spawn* Spawn::reverse() const {
  // When endless, reversing a padded pair would put its endless delay first, so the child would
  // never play. The given, unpadded children are reversed instead.
  FiniteTimeAction* one = (isEndless() ? _given[0] : _one)->reverse();
  FiniteTimeAction* two = (isEndless() ? _given[1] : _two)->reverse();
  if (!one || !two) return nullptr;
  return createWithTwoActions(one, two);
}

void Spawn::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // Both children start on the same node at the same time, the first one first.
  _one->startWithTarget(target);
  _two->startWithTarget(target);
}

void Spawn::stop() {
  _one->stop();
  _two->stop();
  ActionInterval::stop();
}

void Spawn::update(float t) { updateChildren(t, false); }

void Spawn::updateAt(float seconds) {
  if (isEndless()) {
    updateChildren(seconds, true);  // each child in its own time
  } else {
    ActionInterval::updateAt(seconds);
  }
}

void Spawn::updateChildren(float value, bool bySeconds) {
  // The first's call-out may stop the spawn: the second then stays still.
  const unsigned int run = runCount();
  for (FiniteTimeAction* child : {_one, _two}) {
    if (bySeconds) {
      child->updateAt(value);
    } else {
      child->update(value);
    }
    if (runCount() != run) return;
  }
}

// RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* inner) {
  RepeatForever* repeat = new RepeatForever();
  repeat->initWithAction(inner);
  repeat->autorelease();
  return repeat;
}

// No duration is set, so it stays 0. isDone is always false, so the repeat ends only when it is
// stopped.
bool RepeatForever::initWithAction(ActionInterval* inner) {
  VANE_ASSERT(inner != nullptr, "RepeatForever: the action is null");
  inner->retain();
  _inner = inner;
  return true;
}

RepeatForever::~RepeatForever() { safeRelease(_inner); }

RepeatForever* RepeatForever::clone() const { return create(_inner->clone()); }

RepeatForever* RepeatForever::reverse() const {
  ActionInterval* inner = _inner->reverse();
  return inner ? create(inner) : nullptr;
}

bool RepeatForever::isDone() const { return false; }

void RepeatForever::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  _inner->startWithTarget(target);
}

void RepeatForever::stop() {
  _inner->stop();
  ActionInterval::stop();
}

void RepeatForever::step(float dt) {
  // Stopped from a call-out of its lap, it starts no other.
  const unsigned int run = runCount();
  _inner->step(dt);
  if (runCount() != run) return;
  if (_inner->isDone()) {
    // The overshoot is carried into the next lap. With an inner duration of 2, an elapsed 2.5
    // carries 0.5 over, and an elapsed 7 carries 5, reduced by fmodf to 1.
    float diff = _inner->getElapsed() - _inner->getDuration();
    if (diff > _inner->getDuration()) diff = fmodf(diff, _inner->getDuration());
    _inner->startWithTarget(_target);
    _inner->step(0.0f);  // its first tick: the start state
    if (runCount() != run) return;
    // The carried time advances the fresh lap, so laps stay in step with frame time.
    _inner->step(diff);
  }
}

// The repeat is driven only through step; it has no progress of its own to show.
void RepeatForever::update(float) {}

// RotateBy

RotateBy* RotateBy::create(float duration, float deltaAngle) {
  return createWithAngles(duration, deltaAngle, deltaAngle);
}

RotateBy* RotateBy::createWithAngles(float duration, float deltaAngleX, float deltaAngleY) {
  RotateBy* action = new RotateBy();
  action->initWithDuration(duration);
  action->_deltaAngleX = deltaAngleX;
  action->_deltaAngleY = deltaAngleY;
  action->autorelease();
  return action;
}

RotateBy* RotateBy::createWithVec3(float duration, const Vec3& deltaAngle3D) {
  RotateBy* action = new RotateBy();
  action->initWithDuration(duration);
  action->_deltaAngle3D = deltaAngle3D;
  action->_is3D = true;
  action->autorelease();
  return action;
}

RotateBy* RotateBy::clone() const {
  if (_is3D) return createWithVec3(_duration, _deltaAngle3D);
  return createWithAngles(_duration, _deltaAngleX, _deltaAngleY);
}

RotateBy* RotateBy::reverse() const {
  if (_is3D) return createWithVec3(_duration, -_deltaAngle3D);
  return createWithAngles(_duration, -_deltaAngleX, -_deltaAngleY);
}

// The start angles are read at each start, so the rotation is relative to the node's angle at that
// moment.
void RotateBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (_is3D) {
    _startAngle3D = target->getRotation3D();
  } else {
    _startAngleX = target->getRotationSkewX();
    _startAngleY = target->getRotationSkewY();
  }
}

// With no target the update does nothing.
void RotateBy::update(float t) {
  if (!_target) return;
  if (_is3D) {
    _target->setRotation3D(Vec3(_startAngle3D.x + _deltaAngle3D.x * t, _startAngle3D.y + _deltaAngle3D.y * t,
                                _startAngle3D.z + _deltaAngle3D.z * t));
  } else if (_startAngleX == _startAngleY && _deltaAngleX == _deltaAngleY) {
    // When both axes start and move alike, a single plain rotation is set; otherwise each skew
    // axis is set on its own.
    _target->setRotation(_startAngleX + _deltaAngleX * t);
  } else {
    _target->setRotationSkewX(_startAngleX + _deltaAngleX * t);
    _target->setRotationSkewY(_startAngleY + _deltaAngleY * t);
  }
}

// MoveBy

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition) {
  MoveBy* action = new MoveBy();
  action->initWithDuration(duration);
  action->_positionDelta = deltaPosition;
  action->autorelease();
  return action;
}

MoveBy* MoveBy::clone() const { return create(_duration, _positionDelta); }

MoveBy* MoveBy::reverse() const { return create(_duration, -_positionDelta); }

void MoveBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  _previousPosition = _startPosition = target->getPosition();
}

void MoveBy::update(float t) {
  if (!_target) return;
  Vec2 current = _target->getPosition();
  // Moves made to the node from outside are kept. Take a start of (0,0) and a delta of (10,0): the
  // update at t = 0.5 sets (5,0). If the node is then moved to (5,3), the update at t = 1 shifts
  // the start to (0,3) and sets (10,3).
  _startPosition += current - _previousPosition;
  Vec2 position = _startPosition + _positionDelta * t;
  _target->setPosition(position);
  _previousPosition = position;
}

// MoveTo

MoveTo* MoveTo::create(float duration, const Vec2& position) {
  MoveTo* action = new MoveTo();
  action->initWithDuration(duration);
  action->_endPosition = position;
  action->autorelease();
  return action;
}

MoveTo* MoveTo::clone() const { return create(_duration, _endPosition); }

void MoveTo::startWithTarget(Node* target) {
  MoveBy::startWithTarget(target);
  // The delta is taken at each start, so the move ends at _endPosition from wherever the node
  // stands then.
  _positionDelta = _endPosition - target->getPosition();
}

// ScaleTo

ScaleTo* ScaleTo::create(float duration, float scale) {
  ScaleTo* action = new ScaleTo();
  action->initWithDuration(duration);
  action->_endScaleX = action->_endScaleY = action->_endScaleZ = scale;
  action->autorelease();
  return action;
}

ScaleTo* ScaleTo::clone() const {
  ScaleTo* action = new ScaleTo();
  action->initWithDuration(_duration);
  action->_endScaleX = _endScaleX;
  action->_endScaleY = _endScaleY;
  action->_endScaleZ = _endScaleZ;
  action->autorelease();
  return action;
}

// With no reverse here, a Sequence, Spawn or ease around this action has no reverse either.
ScaleTo* ScaleTo::reverse() const { return nullptr; }

void ScaleTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  _startScaleX = target->getScaleX();
  _startScaleY = target->getScaleY();
  _startScaleZ = target->getScaleZ();
  // The deltas are fixed at the start, so each run scales from the node's scale at that moment.
  _deltaX = _endScaleX - _startScaleX;
  _deltaY = _endScaleY - _startScaleY;
  _deltaZ = _endScaleZ - _startScaleZ;
}

void ScaleTo::update(float t) {
  if (!_target) return;
  _target->setScaleX(_startScaleX + _deltaX * t);
  _target->setScaleY(_startScaleY + _deltaY * t);
  _target->setScaleZ(_startScaleZ + _deltaZ * t);
}

// Fades

void FadeTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target) _fromOpacity = target->getOpacity();
}

void FadeTo::update(float t) {
  if (!_target) return;
  float opacity = _fromOpacity + (static_cast<float>(_toOpacity) - _fromOpacity) * t;
  // The negated comparison also turns NaN into 0. The two clamps keep the value within 0..255
  // before the cast to uint8_t.
  if (!(opacity > 0.0f)) opacity = 0.0f;
  if (opacity > 255.0f) opacity = 255.0f;
  _target->setOpacity(static_cast<uint8_t>(opacity));
}

FadeIn* FadeIn::create(float duration) {
  FadeIn* action = new FadeIn();
  action->initWithDuration(duration);
  action->_toOpacity = 255;
  action->autorelease();
  return action;
}

FadeIn::~FadeIn() { safeRelease(_reverseAction); }

void FadeIn::setReverseAction(FadeTo* action) {
  safeRetain(action);
  safeRelease(_reverseAction);
  _reverseAction = action;
}

FadeIn* FadeIn::clone() const { return create(_duration); }

// The FadeOut made here keeps this FadeIn retained and, at its own start, fades to the opacity
// this FadeIn started from.
FadeTo* FadeIn::reverse() const {
  FadeOut* action = FadeOut::create(_duration);
  action->setReverseAction(const_cast<FadeIn*>(this));
  return action;
}

void FadeIn::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // A FadeIn made by FadeOut::reverse fades back to that FadeOut's start opacity: a fade out from
  // 180 is undone to 180 rather than 255.
  _toOpacity = _reverseAction ? _reverseAction->getFromOpacity() : 255;
  if (target) _fromOpacity = target->getOpacity();
}

FadeOut* FadeOut::create(float duration) {
  FadeOut* action = new FadeOut();
  action->initWithDuration(duration);
  action->_toOpacity = 0;
  action->autorelease();
  return action;
}

FadeOut::~FadeOut() { safeRelease(_reverseAction); }

void FadeOut::setReverseAction(FadeTo* action) {
  safeRetain(action);
  safeRelease(_reverseAction);
  _reverseAction = action;
}

FadeOut* FadeOut::clone() const { return create(_duration); }

FadeTo* FadeOut::reverse() const {
  FadeIn* action = FadeIn::create(_duration);
  action->setReverseAction(const_cast<FadeOut*>(this));
  return action;
}

void FadeOut::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // A FadeOut made by FadeIn::reverse fades to that FadeIn's start opacity: a fade in from 40 is
  // undone to 40 rather than 0.
  _toOpacity = _reverseAction ? _reverseAction->getFromOpacity() : 0;
  if (target) _fromOpacity = target->getOpacity();
}

// DelayTime

DelayTime* DelayTime::create(float duration) {
  DelayTime* action = new DelayTime();
  action->initWithDuration(duration);
  action->autorelease();
  return action;
}

// Only time passes; the node is left unchanged until the elapsed time reaches the duration.
void DelayTime::update(float) {}

DelayTime* DelayTime::clone() const { return create(_duration); }

// A pause is its own reverse, with the same length.
DelayTime* DelayTime::reverse() const { return create(_duration); }

}  // namespace vane
