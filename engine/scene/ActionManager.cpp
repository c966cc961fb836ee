#include "engine/scene/ActionManager.h"

#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

namespace vane {

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::TargetEntry* ActionManager::findEntry(const Node* target) const {
  auto it = _entries.find(target);
  return it == _entries.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  if (!action || !target) return;
  TargetEntry* entry = findEntry(target);
  if (!entry) {
    entry = new TargetEntry();
    entry->target = target;
    entry->paused = paused;
    entry->actions.reserve(4);
    target->retain();
    entry->prev = _last;
    if (_last) _last->next = entry;
    else _first = entry;
    _last = entry;
    _entries.emplace(target, entry);
  }
  entry->actions.pushBack(action);
  action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
  // Each removal may delete its entry; always take the first that is left.
  // An entry being stepped stays until its loop ends, so skip past it.
  TargetEntry* entry = _first;
  while (entry) {
    TargetEntry* next = entry->next;
    removeAllActionsFromTarget(entry->target);
    entry = next;
  }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
  TargetEntry* entry = target ? findEntry(target) : nullptr;
  if (!entry) return;
  if (entry->currentAction && !entry->currentActionSalvaged && entry->actions.contains(entry->currentAction)) {
    entry->currentAction->retain();
    entry->currentActionSalvaged = true;
  }
  entry->actions.clear();
  if (entry == _currentTarget) {
    _currentTargetSalvaged = true;
  } else {
    deleteEntry(entry);
  }
}

void ActionManager::removeAction(Action* action) {
  if (!action) return;
  TargetEntry* entry = findEntry(action->getOriginalTarget());
  if (!entry) return;
  ptrdiff_t index = entry->actions.getIndex(action);
  if (index >= 0) removeActionAtIndex(static_cast<size_t>(index), entry);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
  TargetEntry* entry = findEntry(target);
  if (!entry) return;
  for (size_t i = 0; i < entry->actions.size(); ++i) {
    Action* action = entry->actions[i];
    if (action->getTag() == tag && action->getOriginalTarget() == target) {
      removeActionAtIndex(i, entry);
      return;
    }
  }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  TargetEntry* entry = findEntry(target);
  if (!entry) return nullptr;
  for (Action* action : entry->actions) {
    if (action->getTag() == tag) return action;
  }
  return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
  TargetEntry* entry = findEntry(target);
  return entry ? entry->actions.size() : 0;
}

void ActionManager::pauseTarget(Node* target) {
  if (TargetEntry* entry = findEntry(target)) entry->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
  if (TargetEntry* entry = findEntry(target)) entry->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
  TargetEntry* entry = findEntry(target);
  return entry && entry->paused;
}

void ActionManager::removeActionAtIndex(size_t index, TargetEntry* entry) {
  Action* action = entry->actions[index];
  if (action == entry->currentAction && !entry->currentActionSalvaged) {
    // Being stepped: keep it alive until its step returns.
    action->retain();
    entry->currentActionSalvaged = true;
  }
  entry->actions.erase(index);
  // The stepping loop must not skip the action that moved into this slot.
  if (entry->actionIndex > index) entry->actionIndex--;
  if (entry->actions.empty()) {
    if (entry == _currentTarget) _currentTargetSalvaged = true;
    else deleteEntry(entry);
  }
}

void ActionManager::deleteEntry(TargetEntry* entry) {
  _entries.erase(entry->target);
  if (entry->prev) entry->prev->next = entry->next;
  else _first = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  else _last = entry->prev;
  Node* target = entry->target;
  delete entry;  // releases what actions are left
  // Last: releasing the node may destroy it, and its destructor may come back here.
  target->release();
}

void ActionManager::update(float dt) {
  ++_updates;
  for (TargetEntry* entry = _first; entry;) {
    _currentTarget = entry;
    _currentTargetSalvaged = false;
    if (!entry->paused) {
      // The count is read again each time: steps may add or remove actions.
      // The index is one past the slot being stepped, so that removing an
      // earlier slot can move it back without wrapping below zero.
      for (entry->actionIndex = 1; entry->actionIndex <= entry->actions.size(); ++entry->actionIndex) {
        Action* action = entry->actions[entry->actionIndex - 1];
        entry->currentAction = action;
        entry->currentActionSalvaged = false;
        action->step(dt);
        if (entry->currentActionSalvaged) {
          entry->currentAction = nullptr;
          action->release();
        } else if (action->isDone()) {
          action->stop();
          entry->currentAction = nullptr;
          removeAction(action);
        }
        entry->currentAction = nullptr;
      }
      entry->actionIndex = 0;
    }
    TargetEntry* next = entry->next;
    if (_currentTargetSalvaged && entry->actions.empty()) deleteEntry(entry);
    entry = next;
  }
  _currentTarget = nullptr;
}

}  // namespace vane
