#include "engine/scene/ActionManager.h"

#include <cstdlib>

#include "engine/foundation/Assert.h"
#include "engine/foundation/DeferredRelease.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/RefArray.h"
#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

// The table cannot continue without memory; end the process as the rest of
// the engine does.
#define uthash_fatal(msg) \
  do {                    \
    vane::log("%s", msg); \
    std::exit(-1);        \
  } while (0)
#include <uthash.h>

namespace vane {

struct ActionTargetEntry {
  RefArray* actions;
  Node* target;  // retained while the entry exists
  ptrdiff_t actionIndex;
  Action* currentAction;
  // The action being stepped left the entry during its own step or stop.
  bool currentActionRemoved;
  // The current action is done and being stopped by the step.
  bool currentActionFinishing;
  bool paused;
  UT_hash_handle hh;
};

// Every call that takes actions or targets out of the books holds a
// DeferredRelease guard: the actions and nodes it lets go of are released when
// the outermost guard ends, so no destructor (a node's, whose components and
// timers call back in; an action's, whose function holds a node) runs while
// the entries are walked or erased.

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::OwnRemoval::OwnRemoval(ActionManager* manager) : _manager(manager) {
  safeRetain(_manager);
  if (_manager) ++_manager->_ownRemovals;
}

ActionManager::OwnRemoval::~OwnRemoval() {
  if (_manager) --_manager->_ownRemovals;
  safeRelease(_manager);
}

// Called once the books are written; the caller's guard keeps the action alive.
void ActionManager::stopRemovedDuringItsStep(Action* action, const ActionTargetEntry* entry) {
  if (action && _ownRemovals == 0 && !entry->currentActionFinishing && action->getTarget()) action->stop();
}

namespace {
// Takes every action out of `actions` and owes each its release.
void handOverAll(RefArray* actions) {
  if (!actions) return;
  for (int64_t i = 0; i < actions->count; ++i) DeferredRelease::release(actions->items[i]);
  actions->count = 0;
}
}  // namespace

void ActionManager::removeAllActions() {
  DeferredRelease::Guard guard;
  ActionTargetEntry* entry;
  ActionTargetEntry* next;
  HASH_ITER(hh, _targets, entry, next) { removeAllActionsFromTarget(entry->target); }
}

ActionTargetEntry* ActionManager::findEntry(const Node* target) const {
  ActionTargetEntry* entry = nullptr;
  if (target) HASH_FIND_PTR(_targets, &target, entry);
  return entry;
}

void ActionManager::reserveActionSlot(ActionTargetEntry* entry) {
  if (!entry->actions) {
    entry->actions = refArrayNew(4);
  } else if (entry->actions->count == entry->actions->capacity) {
    refArrayDoubleCapacity(entry->actions);
  }
}

void ActionManager::deleteTargetEntry(ActionTargetEntry* entry) {
  handOverAll(entry->actions);
  refArrayFree(entry->actions);
  HASH_DEL(_targets, entry);
  Node* target = entry->target;
  std::free(entry);
  DeferredRelease::release(target);
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  VANE_ASSERT(action != nullptr, "ActionManager: the action is null");
  VANE_ASSERT(target != nullptr, "ActionManager: the target is null");
  if (target->getReferenceCount() == 0) {
    // Started from a hook its destructor runs: an entry would outlive the node.
    log("ActionManager: an action started on a node that is being destroyed is refused");
    return;
  }
  // Stepping one action for two entries, or twice in one, would run it
  // twice per frame and remove it twice.
  ActionTargetEntry* running = findEntry(action->getOriginalTarget());
  VANE_ASSERT(!(running && running->actions && refArrayContainsObject(running->actions, action)),
              "ActionManager: the action is already running");

  ActionTargetEntry* entry = findEntry(target);
  if (!entry) {
    entry = static_cast<ActionTargetEntry*>(std::calloc(1, sizeof(ActionTargetEntry)));
    if (!entry) uthash_fatal("out of memory");
    entry->paused = paused;
    target->retain();
    entry->target = target;
    HASH_ADD_PTR(_targets, target, entry);
  }
  VANE_ASSERT(!(entry->actions && refArrayContainsObject(entry->actions, action)),
              "ActionManager: the action is already running");
  reserveActionSlot(entry);
  refArrayAppendObject(entry->actions, action);
  action->startWithTarget(target);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
  DeferredRelease::Guard guard;
  ActionTargetEntry* entry = findEntry(target);
  if (!entry) return;
  Action* stepping = nullptr;
  if (entry->actions && entry->currentAction && refArrayContainsObject(entry->actions, entry->currentAction)) {
    entry->currentActionRemoved = true;
    stepping = entry->currentAction;
  }
  handOverAll(entry->actions);
  if (entry == _currentTarget) {
    _currentTargetSalvaged = true;
    stopRemovedDuringItsStep(stepping, entry);
  } else {
    deleteTargetEntry(entry);
  }
}

// Callers hold a DeferredRelease guard.
void ActionManager::removeActionAtIndex(ptrdiff_t index, ActionTargetEntry* entry) {
  Action* action = static_cast<Action*>(entry->actions->items[index]);
  const bool stepping = action == entry->currentAction;
  if (stepping) entry->currentActionRemoved = true;
  refArrayRemoveObjectAtIndex(entry->actions, index, false);
  DeferredRelease::release(action);
  // The loop in update then steps the action that moved into this slot.
  if (entry->actionIndex >= index) entry->actionIndex--;
  if (entry->actions->count == 0) {
    if (entry == _currentTarget) {
      _currentTargetSalvaged = true;
    } else {
      deleteTargetEntry(entry);
      return;
    }
  }
  // The entry of the action being stepped is the current one, never deleted here.
  if (stepping) stopRemovedDuringItsStep(action, entry);
}

void ActionManager::removeAction(Action* action) {
  if (!action) return;
  DeferredRelease::Guard guard;
  ActionTargetEntry* entry = findEntry(action->getOriginalTarget());
  if (!entry || !entry->actions) return;
  int64_t index = refArrayGetIndexOfObject(entry->actions, action);
  if (index >= 0) removeActionAtIndex(index, entry);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
  DeferredRelease::Guard guard;
  ActionTargetEntry* entry = findEntry(target);
  if (!entry || !entry->actions) return;
  for (int64_t i = 0; i < entry->actions->count; ++i) {
    Action* action = static_cast<Action*>(entry->actions->items[i]);
    if (action->getTag() == tag && action->getOriginalTarget() == target) {
      removeActionAtIndex(i, entry);
      return;
    }
  }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  ActionTargetEntry* entry = findEntry(target);
  if (!entry || !entry->actions) return nullptr;
  for (int64_t i = 0; i < entry->actions->count; ++i) {
    Action* action = static_cast<Action*>(entry->actions->items[i]);
    if (action->getTag() == tag) return action;
  }
  return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
  ActionTargetEntry* entry = findEntry(target);
  return entry && entry->actions ? static_cast<size_t>(entry->actions->count) : 0;
}

void ActionManager::pauseTarget(Node* target) {
  if (ActionTargetEntry* entry = findEntry(target)) entry->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
  if (ActionTargetEntry* entry = findEntry(target)) entry->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
  ActionTargetEntry* entry = findEntry(target);
  return entry && entry->paused;
}

void ActionManager::update(float dt) {
  // Held for the step even when a callback lets go of its last holder.
  runManagerStep(this, _updating, "ActionManager", [&] { step(dt); });
}

void ActionManager::step(float dt) {
  ++_updates;
  for (ActionTargetEntry* entry = _targets; entry != nullptr;) {
    _currentTarget = entry;
    _currentTargetSalvaged = false;
    if (!entry->paused) {
      // The count is read again every time: an action may add or remove
      // others. The pause is read once per node and frame: a node paused by
      // one of its actions has its turn finished.
      for (entry->actionIndex = 0; entry->actions && entry->actionIndex < entry->actions->count;
           ++entry->actionIndex) {
        Action* action = static_cast<Action*>(entry->actions->items[entry->actionIndex]);
        entry->currentAction = action;
        if (!action) continue;
        // An action removed during its step or stop is released by the guard,
        // not before; it only must not be stopped or removed twice.
        entry->currentActionRemoved = false;
        action->step(dt);
        if (!entry->currentActionRemoved && action->isDone()) {
          entry->currentActionFinishing = true;
          action->stop();
          entry->currentActionFinishing = false;
          if (!entry->currentActionRemoved) {
            entry->currentAction = nullptr;
            removeAction(action);
          }
        }
        entry->currentAction = nullptr;
      }
    }
    // Read the next entry only now: entries added during this update are
    // visited in it too.
    ActionTargetEntry* next = static_cast<ActionTargetEntry*>(entry->hh.next);
    if (_currentTargetSalvaged && (!entry->actions || entry->actions->count == 0)) deleteTargetEntry(entry);
    entry = next;
  }
  _currentTarget = nullptr;
}

}  // namespace vane
