#pragma once
// Keeps the registered event listeners, grouped by listener id, and the
// listeners of each node, so that a node's listeners pause, resume and go
// away with it. Main thread only.
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/Ref.h"

namespace vane {

class Event;
class EventCustom;
class EventListener;
class EventListenerCustom;
class Node;

class EventDispatcher : public Ref {
 public:
  // Which list of an id must be re-sorted before its next dispatch.
  enum class DirtyFlag { NONE = 0, FIXED_PRIORITY = 1, SCENE_GRAPH_PRIORITY = 2, ALL = 3 };

  // The listeners of one id.
  class EventListenerVector {
   public:
    EventListenerVector() = default;
    ~EventListenerVector();
    EventListenerVector(const EventListenerVector&) = delete;
    EventListenerVector& operator=(const EventListenerVector&) = delete;

    size_t size() const;
    bool empty() const;
    void push_back(EventListener* listener);
    std::vector<EventListener*>* getFixedPriorityListeners() const { return _fixedListeners; }
    std::vector<EventListener*>* getSceneGraphPriorityListeners() const { return _sceneGraphListeners; }

   private:
    std::vector<EventListener*>* _fixedListeners = nullptr;
    std::vector<EventListener*>* _sceneGraphListeners = nullptr;
  };

  EventDispatcher();
  ~EventDispatcher() override;

  // Registers `listener` (retained) in the drawing order of `node`. An
  // unavailable or already registered listener, or a null node, is refused.
  void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);

  // Registers a listener that no node owns, ordered by `fixedPriority`
  // (lower first; equal ones in the order added). 0 is reserved for
  // listeners ordered by their node. The dispatcher retains the listener.
  void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
  // Registers `callback` for custom events named `eventName` (priority 1).
  EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                              const std::function<void(EventCustom*)>& callback);

  void removeEventListener(EventListener* listener);
  void removeCustomEventListeners(const std::string& eventName) { removeEventListenersForListenerID(eventName); }
  // Removes every listener of `target` (and, when recursive, of its subtree).
  void removeEventListenersForTarget(Node* target, bool recursive = false);
  void removeEventListenersForListenerID(const std::string& listenerID);
  void removeAllEventListeners();

  void pauseEventListenersForTarget(Node* target, bool recursive = false);
  void resumeEventListenersForTarget(Node* target, bool recursive = false);

  // Notes that the drawing order of `node` and its subtree may have changed.
  void setDirtyForNode(Node* node);
  void setDirty(const std::string& listenerID, DirtyFlag flag);

  // Safe from inside a listener: listeners added meanwhile join after the
  // outermost dispatch, removed ones are no longer called.
  void dispatchEvent(Event* event);
  void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

  // Disabled until the director has a view; nothing is delivered meanwhile.
  void setEnabled(bool enabled) { _isEnabled = enabled; }
  bool isEnabled() const { return _isEnabled; }

  // The listeners attached to `target`, in the order they were added.
  std::vector<EventListener*> getListenersForTarget(Node* target) const;
  bool hasEventListener(const std::string& listenerID) const;
  bool isDirtyNode(Node* node) const { return _dirtyNodes.count(node) != 0; }

 private:
  void addEventListener(EventListener* listener);
  void forceAddEventListener(EventListener* listener);
  void associateNodeAndEventListener(Node* node, EventListener* listener);
  void dissociateNodeAndEventListener(Node* node, EventListener* listener);
  void releaseListener(EventListener* listener);
  void sortFixedPriorityListeners(const std::string& listenerID);
  // Drops unregistered listeners and adds the waiting ones, once the
  // outermost dispatch has ended.
  void tidyAfterDispatch();

  std::unordered_map<std::string, EventListenerVector*> _listenerMap;
  std::unordered_map<std::string, int> _priorityDirtyFlagMap;
  std::unordered_map<Node*, std::vector<EventListener*>*> _nodeListenersMap;
  std::unordered_map<Node*, int> _nodePriorityMap;
  std::vector<EventListener*> _toAddedListeners;
  std::set<Node*> _dirtyNodes;
  // Dispatches under way; removals then only unregister, and additions wait.
  int _inDispatch = 0;
  bool _isEnabled = false;
  std::set<std::string> _internalCustomListenerIDs;
};

}  // namespace vane
