#include "engine/scene/ActionManager.h"

#include <cstdlib>

#include "engine/foundation/Assert.h"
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
  bool currentActionSalvaged;
  bool paused;
  UT_hash_handle hh;
};

ActionManager::~ActionManager() { removeAllActions(); }

void ActionManager::removeAllActions() {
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
  refArrayFree(entry->actions);
  HASH_DEL(_targets, entry);
  Node* target = entry->target;
  std::free(entry);
  // Last: the node may go with this reference.
  target->release();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  VANE_ASSERT(action != nullptr, "ActionManager: the action is null");
  VANE_ASSERT(target != nullptr, "ActionManager: the target is null");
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
  ActionTargetEntry* entry = findEntry(target);
  if (!entry) return;
  if (entry->actions && entry->currentAction && !entry->currentActionSalvaged &&
      refArrayContainsObject(entry->actions, entry->currentAction)) {
    entry->currentAction->retain();
    entry->currentActionSalvaged = true;
  }
  if (entry->actions) refArrayRemoveAllObjects(entry->actions);
  if (entry == _currentTarget) {
    _currentTargetSalvaged = true;
  } else {
    deleteTargetEntry(entry);
  }
}

void ActionManager::removeActionAtIndex(ptrdiff_t index, ActionTargetEntry* entry) {
  Action* action = static_cast<Action*>(entry->actions->items[index]);
  if (action == entry->currentAction && !entry->currentActionSalvaged) {
    action->retain();
    entry->currentActionSalvaged = true;
  }
  refArrayRemoveObjectAtIndex(entry->actions, index, true);
  // The loop in update then steps the action that moved into this slot.
  if (entry->actionIndex >= index) entry->actionIndex--;
  if (entry->actions->count == 0) {
    if (entry == _currentTarget) {
      _currentTargetSalvaged = true;
    } else {
      deleteTargetEntry(entry);
    }
  }
}

void ActionManager::removeAction(Action* action) {
  if (!action) return;
  ActionTargetEntry* entry = findEntry(action->getOriginalTarget());
  if (!entry || !entry->actions) return;
  int64_t index = refArrayGetIndexOfObject(entry->actions, action);
  if (index >= 0) removeActionAtIndex(index, entry);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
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
  ++_updates;
  for (ActionTargetEntry* entry = _targets; entry != nullptr;) {
    _currentTarget = entry;
    _currentTargetSalvaged = false;
    if (!entry->paused) {
      // The count is read again every time: actions may come and go.
      for (entry->actionIndex = 0; entry->actions && entry->actionIndex < entry->actions->count;
           ++entry->actionIndex) {
        Action* action = static_cast<Action*>(entry->actions->items[entry->actionIndex]);
        entry->currentAction = action;
        if (!action) continue;
        entry->currentActionSalvaged = false;
        action->step(dt);
        if (entry->currentActionSalvaged) {
          // Removed during its own step and held until now.
          action->release();
        } else if (action->isDone()) {
          action->stop();
          if (entry->currentActionSalvaged) {
            // Removed during its own stop.
            action->release();
          } else {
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
