/*
 * Implements the instant actions and ExtraAction. An instant action does all its work in one
 * update, which ActionInstant::step calls with 1; ExtraAction neither updates nor steps. Show and
 * Hide reverse into each other, and the other actions here reverse into copies of themselves. Each
 * create returns an autoreleased action. CallFunc holds either a retained target with a member
 * function or a std::function, and it calls the member function when one is set.
 */
#include "engine/scene/ActionInstant.h"

#include "engine/scene/ActionManager.h"
#include "engine/scene/Node.h"

namespace vane {

// ActionInstant

bool ActionInstant::isDone() const { return true; }

void ActionInstant::startWithTarget(Node* target) { FiniteTimeAction::startWithTarget(target); }

void ActionInstant::step(float) { update(1); }

// Show / Hide

Show* Show::create() {
  Show* action = new Show();
  action->autorelease();
  return action;
}

// This needs a started action, because _target is used without a null check; the same holds for
// Hide.
void Show::update(float) { _target->setVisible(true); }

Show* Show::clone() const { return Show::create(); }

ActionInstant* Show::reverse() const { return Hide::create(); }

Hide* Hide::create() {
  Hide* action = new Hide();
  action->autorelease();
  return action;
}

void Hide::update(float) { _target->setVisible(false); }

Hide* Hide::clone() const { return Hide::create(); }

ActionInstant* Hide::reverse() const { return Show::create(); }

// RemoveSelf

RemoveSelf* RemoveSelf::create(bool cleanup) {
  RemoveSelf* action = new RemoveSelf();
  // init always succeeds, so the flag is simply stored.
  action->init(cleanup);
  action->autorelease();
  return action;
}

bool RemoveSelf::init(bool cleanup) {
  _cleanup = cleanup;
  return true;
}

void RemoveSelf::update(float) {
  // The sequence it ends runs on to the end of its step.
  ActionManager::OwnRemoval own(_target->getActionManager());
  _target->removeFromParentAndCleanup(_cleanup);
}

RemoveSelf* RemoveSelf::clone() const { return RemoveSelf::create(_cleanup); }

// Removing is its own reverse, and the same cleanup flag is kept.
RemoveSelf* RemoveSelf::reverse() const { return RemoveSelf::create(_cleanup); }

// CallFunc

CallFunc* CallFunc::create(const std::function<void()>& func) {
  CallFunc* action = new CallFunc();
  action->initWithFunction(func);
  action->autorelease();
  return action;
}

CallFunc::~CallFunc() { safeRelease(_selectorTarget); }

bool CallFunc::initWithFunction(const std::function<void()>& func) {
  _function = func;
  return true;
}

bool CallFunc::initWithTarget(Ref* target) {
  safeRetain(target);
  safeRelease(_selectorTarget);
  _selectorTarget = target;
  return true;
}

// The progress value is ignored: every update makes the call again.
void CallFunc::update(float) { execute(); }

void CallFunc::execute() {
  // The call may stop this action and so free it: the target is held and a
  // copy of the function is called.
  if (_callFunc) {
    RefHold hold(_selectorTarget);
    (_selectorTarget->*_callFunc)();
  } else if (_function) {
    const std::function<void()> function = _function;
    function();
  }
}

// This copies the target together with its member function, or else the function. A CallFunc with
// neither clones to one that does nothing.
CallFunc* CallFunc::clone() const {
  CallFunc* action = new CallFunc();
  if (_selectorTarget) {
    action->initWithTarget(_selectorTarget);
    action->_callFunc = _callFunc;
  } else if (_function) {
    action->initWithFunction(_function);
  }
  action->autorelease();
  return action;
}

// Calling again is its own reverse.
CallFunc* CallFunc::reverse() const { return clone(); }

// ExtraAction

ExtraAction* ExtraAction::create() {
  // The duration stays at its default of 0. A sequence padded with this action therefore lasts as
  // long as the lone action, and its split is d / (d + 0) = 1.
  ExtraAction* action = new ExtraAction();
  action->autorelease();
  return action;
}

ExtraAction* ExtraAction::clone() const { return ExtraAction::create(); }

ExtraAction* ExtraAction::reverse() const { return ExtraAction::create(); }

void ExtraAction::update(float) {}

void ExtraAction::step(float) {}

}  // namespace vane
