#pragma once
// Runs the actions of every node, once per frame, before any other
// scheduled update. Actions and whole nodes may be removed while the manager
// is stepping them: what it lets go of is released once its outermost call
// ends (DeferredRelease), so nothing it walks is freed under it.
#include <cstddef>

#include "engine/foundation/Ref.h"

namespace vane {

class Action;
class Node;
struct ActionTargetEntry;

class ActionManager : public Ref {
 public:
  ActionManager() = default;
  ~ActionManager() override;

  // Starts the action on the target and keeps it until it is done. A node
  // seen for the first time gets the given paused state; a known node keeps
  // its own. A null action or target, and an action that is already
  // running, are refused with an assertion.
  void addAction(Action* action, Node* target, bool paused);
  // Every action of every node; an entry being stepped goes when its loop ends.
  void removeAllActions();
  void removeAllActionsFromTarget(Node* target);
  // Removes the action from the node it was last started on.
  void removeAction(Action* action);
  // The first action of the target with the tag that was started on it.
  void removeActionByTag(int tag, Node* target);
  // The first action of the target with the tag, or null.
  Action* getActionByTag(int tag, const Node* target) const;
  // Paused actions count too.
  size_t getNumberOfRunningActionsInTarget(const Node* target) const;
  void pauseTarget(Node* target);
  void resumeTarget(Node* target);
  bool isTargetPaused(const Node* target) const;

  // Steps every action of every node that is not paused by dt seconds, in
  // the order the nodes first got actions and the actions were added. Called
  // again from inside an action's step, it is refused with one line.
  void update(float dt);
  // How many times update has run; lets the frame order be observed.
  unsigned long getUpdateCount() const { return _updates; }

  // An action taken out during its own step is stopped there, so that a
  // composite stopped from its call-out runs nothing more. While one of
  // these lives, a removal of the running action's own node (RemoveSelf)
  // takes it out without stopping it: it ends its step, and the calls after
  // it in a sequence run in that step.
  class OwnRemoval {
   public:
    explicit OwnRemoval(ActionManager* manager);
    ~OwnRemoval();
    OwnRemoval(const OwnRemoval&) = delete;
    OwnRemoval& operator=(const OwnRemoval&) = delete;

   private:
    ActionManager* _manager;
  };

 private:
  ActionTargetEntry* findEntry(const Node* target) const;
  void reserveActionSlot(ActionTargetEntry* entry);
  void removeActionAtIndex(ptrdiff_t index, ActionTargetEntry* entry);
  void deleteTargetEntry(ActionTargetEntry* entry);
  // The body of update.
  void step(float dt);
  void stopRemovedDuringItsStep(Action* action, const ActionTargetEntry* entry);

  ActionTargetEntry* _targets = nullptr;
  ActionTargetEntry* _currentTarget = nullptr;
  bool _currentTargetSalvaged = false;
  bool _updating = false;
  unsigned long _updates = 0;
  int _ownRemovals = 0;
};

}  // namespace vane
