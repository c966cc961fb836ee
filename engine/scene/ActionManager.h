#pragma once
// Owns the running actions of every node and steps them once per frame.
// Actions and whole nodes may be removed while they are being stepped (an
// action that removes its own node, a callback that stops other actions):
// nothing is freed under the stepping loop.
#include <unordered_map>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vector.h"

namespace vane {

class Action;
class Node;

class ActionManager : public Ref {
 public:
  ActionManager() = default;
  ~ActionManager() override;

  // Starts `action` on `target`. A node's first action decides whether its
  // actions start paused; later ones join the node's current state.
  void addAction(Action* action, Node* target, bool paused);

  void removeAllActions();
  void removeAllActionsFromTarget(Node* target);
  // Removes the action from the node it was last started with.
  void removeAction(Action* action);
  // The first action of `target` with the tag whose start target is `target`.
  void removeActionByTag(int tag, Node* target);

  // The first action of `target` with the tag, or null.
  Action* getActionByTag(int tag, const Node* target) const;
  // Paused actions count too.
  size_t getNumberOfRunningActionsInTarget(const Node* target) const;

  void pauseTarget(Node* target);
  void resumeTarget(Node* target);
  bool isTargetPaused(const Node* target) const;

  // Steps every action of every node that is not paused.
  void update(float dt);
  // How many times update has run; lets the frame loop's tests see it called.
  unsigned long getUpdateCount() const { return _updates; }

 private:
  // One per node that has actions; keeps the node alive while it exists.
  struct TargetEntry {
    Node* target = nullptr;
    Vector<Action*> actions;
    TargetEntry* prev = nullptr;
    TargetEntry* next = nullptr;
    size_t actionIndex = 0;
    Action* currentAction = nullptr;
    bool currentActionSalvaged = false;
    bool paused = false;
  };

  TargetEntry* findEntry(const Node* target) const;
  void removeActionAtIndex(size_t index, TargetEntry* entry);
  void deleteEntry(TargetEntry* entry);

  // Entries in the order they were made, so the stepping order is stable.
  TargetEntry* _first = nullptr;
  TargetEntry* _last = nullptr;
  std::unordered_map<const Node*, TargetEntry*> _entries;
  TargetEntry* _currentTarget = nullptr;
  bool _currentTargetSalvaged = false;
  unsigned long _updates = 0;
};

}  // namespace vane
