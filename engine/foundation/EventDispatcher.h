#pragma once
// Keeps the registered event listeners, grouped by listener id and each
// group in the order its listeners see events, and delivers events: touches
// through the claiming protocol (one-by-one listeners, then all-at-once
// ones), everything else to the listeners of the event's id until one stops
// it. Listeners attached to nodes follow their node's drawing order, front
// first, and pause, resume and go away with it. Main thread only.
#include <functional>
#include <map>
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
class EventTouch;
class Node;
class Touch;

// The listener id an event is routed to (empty for touches, which go to
// the two touch ids).
const std::string& listenerIdForEvent(Event* event);

class EventDispatcher : public Ref {
 public:
  // Which list of an id must be re-sorted before its next dispatch.
  enum class DirtyFlag { NONE = 0, FIXED_PRIORITY = 1, SCENE_GRAPH_PRIORITY = 2, ALL = 3 };

  // The listeners of one id: those ordered by a fixed priority and those
  // ordered by their node.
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
    // In the sorted fixed list, the first listener of priority 0 or more.
    int getGt0Index() const { return _gt0Index; }
    void setGt0Index(int index) { _gt0Index = index; }
    // Deletes an emptied list.
    void clearSceneGraphListeners();
    void clearFixedListeners();

   private:
    std::vector<EventListener*>* _fixedListeners = nullptr;
    std::vector<EventListener*>* _sceneGraphListeners = nullptr;
    int _gt0Index = 0;
  };

  EventDispatcher();
  ~EventDispatcher() override;

  // Registers `listener` (retained) in the drawing order of `node`. An
  // unavailable or already registered listener, or a null node, is refused.
  void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);

  // Registers a listener that no node owns, ordered by `fixedPriority`
  // (lower first; equal ones in the order added): negative priorities come
  // before the node-ordered listeners, positive ones after. 0 is reserved
  // for listeners ordered by their node. The dispatcher retains the listener.
  void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
  // Registers `callback` for custom events named `eventName` (priority 1);
  // null when the callback is empty.
  EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                              const std::function<void(EventCustom*)>& callback);

  void removeEventListener(EventListener* listener);
  void removeCustomEventListeners(const std::string& eventName) { removeEventListenersForListenerID(eventName); }
  // Removes every listener of `target` (and, when recursive, of its subtree).
  void removeEventListenersForTarget(Node* target, bool recursive = false);
  void removeEventListenersForListenerID(const std::string& listenerID);
  // Every listener but those of the engine's internal custom ids.
  void removeAllEventListeners();

  void pauseEventListenersForTarget(Node* target, bool recursive = false);
  void resumeEventListenersForTarget(Node* target, bool recursive = false);

  // Notes that the drawing order of `node` and its subtree may have changed.
  void setDirtyForNode(Node* node);
  void setDirty(const std::string& listenerID, DirtyFlag flag);

  // Safe from inside a listener: listeners added meanwhile join after the
  // outermost dispatch, removed ones are no longer called, and the lists
  // are tidied only when the outermost dispatch ends. A listener removed and
  // added again meanwhile (a new priority or node) keeps one entry.
  void dispatchEvent(Event* event);
  void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

  // Disabled until the director has a view, and while a transition runs;
  // events dispatched meanwhile are dropped.
  void setEnabled(bool enabled) { _isEnabled = enabled; }
  bool isEnabled() const { return _isEnabled; }

  // The listeners attached to `target`, in the order they were added.
  std::vector<EventListener*> getListenersForTarget(Node* target) const;
  bool hasEventListener(const std::string& listenerID) const;
  bool isDirtyNode(Node* node) const { return _dirtyNodes.count(node) != 0; }
  // Nested dispatches under way (0 outside any dispatch).
  int getDispatchDepth() const { return _inDispatch; }
  // The drawing-order number the last sort gave `node` (higher is nearer
  // the front); 0 when the sort did not reach it.
  int getNodePriority(Node* node) const;

 private:
  void addEventListener(EventListener* listener);
  void forceAddEventListener(EventListener* listener);
  // Added during the dispatch under way, to join when it ends.
  bool isWaitingToBeAdded(EventListener* listener) const;
  void associateNodeAndEventListener(Node* node, EventListener* listener);
  void dissociateNodeAndEventListener(Node* node, EventListener* listener);
  // Unregisters a listener and detaches it from its node.
  void detachListener(EventListener* listener);
  EventListenerVector* getListeners(const std::string& listenerID) const;

  void updateDirtyFlagForSceneGraph();
  void sortEventListeners(const std::string& listenerID);
  void sortEventListenersOfSceneGraphPriority(const std::string& listenerID, Node* rootNode);
  void sortEventListenersOfFixedPriority(const std::string& listenerID);
  void visitTarget(Node* node, bool isRootNode);

  // Offers each enabled, unpaused, registered listener of `listeners` to
  // `onEvent` in order (negative fixed priorities, the node-ordered ones,
  // the rest) until it returns true.
  void dispatchEventToListeners(EventListenerVector* listeners, const std::function<bool(EventListener*)>& onEvent);
  void dispatchTouchEvent(EventTouch* event);
  // Whether `touch` ended or was cancelled during the dispatch under way.
  bool hasEnded(Touch* touch) const;
  // Drops every one-by-one listener's claim on `touches`.
  void endClaims(const std::vector<Touch*>& touches);
  // Drops removed listeners of the event's ids, empty records and adds the
  // waiting listeners, once the outermost dispatch ends.
  void updateListeners(Event* event);

  std::unordered_map<std::string, EventListenerVector*> _listenerMap;
  std::unordered_map<std::string, int> _priorityDirtyFlagMap;
  std::unordered_map<Node*, std::vector<EventListener*>*> _nodeListenersMap;
  std::unordered_map<Node*, int> _nodePriorityMap;
  // Scratch of the scene-graph sort, empty between sorts.
  std::map<float, std::vector<Node*>> _globalZOrderNodeMap;
  std::vector<EventListener*> _toAddedListeners;
  std::set<Node*> _dirtyNodes;
  // Dispatches under way; removals then only unregister, and additions wait.
  int _inDispatch = 0;
  bool _isEnabled = false;
  int _nodePriorityIndex = 0;
  // Ids whose lists a walk is iterating now, with how many walks do.
  std::unordered_map<std::string, int> _walkingIDs;
  std::set<std::string> _internalCustomListenerIDs;
  // Touches ended or cancelled during the dispatches under way (compared,
  // never followed: each dispatch holds its own touches). Only touches of a
  // dispatch still under way are kept, so the list stays as short as the
  // nesting however many touches come and go inside one dispatch.
  std::vector<Touch*> _endedTouches;
  // The touches of each touch dispatch under way, outermost first.
  std::vector<const std::vector<Touch*>*> _touchesUnderWay;
};

}  // namespace vane
