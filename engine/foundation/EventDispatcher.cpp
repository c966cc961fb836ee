#include "engine/foundation/EventDispatcher.h"

#include <algorithm>

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/DeferredRelease.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/EventListenerAcceleration.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/EventListenerKeyboard.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/EventTouch.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/Scene.h"

namespace vane {

namespace {

bool eraseFrom(std::vector<EventListener*>* list, EventListener* listener) {
  if (!list) return false;
  auto it = std::find(list->begin(), list->end(), listener);
  if (it == list->end()) return false;
  list->erase(it);
  return true;
}

bool contains(const std::vector<EventListener*>* list, EventListener* listener) {
  return list && std::find(list->begin(), list->end(), listener) != list->end();
}

// Erases the unregistered listeners of `list`; their releases wait for the
// caller's deferral scope to end.
void dropUnregistered(std::vector<EventListener*>* list) {
  if (!list) return;
  for (auto it = list->begin(); it != list->end();) {
    EventListener* listener = *it;
    if (listener->isRegistered()) {
      ++it;
    } else {
      it = list->erase(it);
      DeferredRelease::release(listener);
    }
  }
}

// Marks an id's lists as being walked for the guard's lifetime.
class WalkGuard {
 public:
  WalkGuard(std::unordered_map<std::string, int>& walking, const std::string& id) : _walking(walking), _id(id) {
    ++_walking[_id];
  }
  ~WalkGuard() {
    auto it = _walking.find(_id);
    if (--it->second == 0) _walking.erase(it);
  }
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;

 private:
  std::unordered_map<std::string, int>& _walking;
  std::string _id;
};

}  // namespace

const std::string& listenerIdForEvent(Event* event) {
  static const std::string kNone;
  switch (event->getType()) {
    case Event::Type::KEYBOARD: return EventListenerKeyboard::LISTENER_ID;
    case Event::Type::ACCELERATION: return EventListenerAcceleration::LISTENER_ID;
    case Event::Type::MOUSE: return MOUSE_LISTENER_ID;
    case Event::Type::FOCUS: return FOCUS_LISTENER_ID;
    case Event::Type::GAME_CONTROLLER: return CONTROLLER_LISTENER_ID;
    case Event::Type::CUSTOM: return static_cast<EventCustom*>(event)->getEventName();
    case Event::Type::TOUCH: break;
  }
  return kNone;
}

// EventListenerVector ---------------------------------------------------------

EventDispatcher::EventListenerVector::~EventListenerVector() {
  delete _fixedListeners;
  delete _sceneGraphListeners;
}

size_t EventDispatcher::EventListenerVector::size() const {
  return (_fixedListeners ? _fixedListeners->size() : 0) + (_sceneGraphListeners ? _sceneGraphListeners->size() : 0);
}

bool EventDispatcher::EventListenerVector::empty() const { return size() == 0; }

void EventDispatcher::EventListenerVector::push_back(EventListener* listener) {
  std::vector<EventListener*>*& list = listener->getFixedPriority() == 0 ? _sceneGraphListeners : _fixedListeners;
  if (!list) {
    list = new std::vector<EventListener*>();
    list->reserve(100);
  }
  list->push_back(listener);
}

void EventDispatcher::EventListenerVector::clearSceneGraphListeners() {
  delete _sceneGraphListeners;
  _sceneGraphListeners = nullptr;
}

void EventDispatcher::EventListenerVector::clearFixedListeners() {
  delete _fixedListeners;
  _fixedListeners = nullptr;
  _gt0Index = 0;
}

// Registration ----------------------------------------------------------------

EventDispatcher::EventDispatcher() {
  _toAddedListeners.reserve(50);
  _listenerMap.max_load_factor(1.0f);
  _priorityDirtyFlagMap.max_load_factor(1.0f);
  _nodeListenersMap.max_load_factor(1.0f);
  _nodePriorityMap.max_load_factor(1.0f);
  _internalCustomListenerIDs = {"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"};
}

EventDispatcher::~EventDispatcher() {
  // Nothing survives the dispatcher itself.
  _internalCustomListenerIDs.clear();
  removeAllEventListeners();
  for (auto& entry : _listenerMap) delete entry.second;
  for (auto& entry : _nodeListenersMap) delete entry.second;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
  if (!listener || !node || listener->isRegistered() || !listener->checkAvailable()) return;
  listener->setAssociatedNode(node);
  listener->setFixedPriority(0);
  listener->setRegistered(true);
  // Paused until its node runs, as a fresh listener is: one added again keeps
  // no state from its earlier registration.
  listener->setPaused(true);
  addEventListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
  if (!listener || fixedPriority == 0 || listener->isRegistered() || !listener->checkAvailable()) return;
  listener->setAssociatedNode(nullptr);
  listener->setFixedPriority(fixedPriority);
  listener->setRegistered(true);
  listener->setPaused(false);
  addEventListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback) {
  EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
  if (!listener || !listener->checkAvailable()) return nullptr;
  addEventListenerWithFixedPriority(listener, 1);
  return listener;
}

void EventDispatcher::addEventListener(EventListener* listener) {
  DeferredRelease::Guard deferring;
  // Retained first: adding may drop an old entry of this listener, which can
  // hold the only other reference.
  listener->retain();
  if (_inDispatch == 0) forceAddEventListener(listener);
  else _toAddedListeners.push_back(listener);
}

bool EventDispatcher::isWaitingToBeAdded(EventListener* listener) const {
  return !_toAddedListeners.empty() &&
         std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener) != _toAddedListeners.end();
}

void EventDispatcher::forceAddEventListener(EventListener* listener) {
  const std::string& id = listener->getListenerID();
  auto it = _listenerMap.find(id);
  if (it == _listenerMap.end()) it = _listenerMap.emplace(id, new EventListenerVector()).first;
  // A listener removed during a dispatch keeps its old entry until its id is
  // tidied; added again, it has one entry, the new one (the old entry would
  // otherwise come back to life beside it).
  EventListenerVector* record = it->second;
  if (eraseFrom(record->getSceneGraphPriorityListeners(), listener)) {
    DeferredRelease::release(listener);
    setDirty(id, DirtyFlag::SCENE_GRAPH_PRIORITY);
  }
  if (eraseFrom(record->getFixedPriorityListeners(), listener)) {
    DeferredRelease::release(listener);
    setDirty(id, DirtyFlag::FIXED_PRIORITY);
  }
  record->push_back(listener);
  if (listener->getFixedPriority() == 0) {
    setDirty(id, DirtyFlag::SCENE_GRAPH_PRIORITY);
    Node* node = listener->getAssociatedNode();
    associateNodeAndEventListener(node, listener);
    if (node->isRunning()) resumeEventListenersForTarget(node);
  } else {
    setDirty(id, DirtyFlag::FIXED_PRIORITY);
  }
}

void EventDispatcher::associateNodeAndEventListener(Node* node, EventListener* listener) {
  auto it = _nodeListenersMap.find(node);
  if (it == _nodeListenersMap.end()) it = _nodeListenersMap.emplace(node, new std::vector<EventListener*>()).first;
  it->second->push_back(listener);
}

void EventDispatcher::dissociateNodeAndEventListener(Node* node, EventListener* listener) {
  auto it = _nodeListenersMap.find(node);
  if (it == _nodeListenersMap.end()) return;
  eraseFrom(it->second, listener);
  if (it->second->empty()) {
    delete it->second;
    _nodeListenersMap.erase(it);
  }
}

void EventDispatcher::detachListener(EventListener* listener) {
  listener->setRegistered(false);
  // An unregistered listener never hears the end of what it claimed.
  if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
    static_cast<EventListenerTouchOneByOne*>(listener)->dropAllClaims();
  }
  if (Node* node = listener->getAssociatedNode()) {
    dissociateNodeAndEventListener(node, listener);
    listener->setAssociatedNode(nullptr);
  }
}

EventDispatcher::EventListenerVector* EventDispatcher::getListeners(const std::string& listenerID) const {
  auto it = _listenerMap.find(listenerID);
  return it == _listenerMap.end() ? nullptr : it->second;
}

// Removal ---------------------------------------------------------------------

void EventDispatcher::removeEventListener(EventListener* listener) {
  if (!listener) return;
  // Whatever goes is let go of when the call is done: a listener's
  // destructor (its callbacks' captures) may call back into this dispatcher.
  DeferredRelease::Guard deferring;
  listener->retain();  // the lists may hold the last reference
  // Waiting to be added (it may also have an old entry from an earlier
  // removal, which detaching leaves unregistered for the tidying).
  auto pending = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
  if (pending != _toAddedListeners.end()) {
    detachListener(listener);
    _toAddedListeners.erase(pending);
    DeferredRelease::release(listener);
    DeferredRelease::release(listener);
    return;
  }
  bool found = false;
  for (auto it = _listenerMap.begin(); it != _listenerMap.end(); ++it) {
    EventListenerVector* record = it->second;
    std::vector<EventListener*>* lists[2] = {record->getSceneGraphPriorityListeners(),
                                             record->getFixedPriorityListeners()};
    for (int i = 0; i < 2 && !found; ++i) {
      if (!contains(lists[i], listener)) continue;
      found = true;
      detachListener(listener);
      if (_inDispatch == 0) {
        eraseFrom(lists[i], listener);
        DeferredRelease::release(listener);
      }
      setDirty(it->first, i == 0 ? DirtyFlag::SCENE_GRAPH_PRIORITY : DirtyFlag::FIXED_PRIORITY);
    }
    // A walk may be iterating this record: records go only outside dispatches.
    if (record->empty() && _inDispatch == 0) {
      _priorityDirtyFlagMap.erase(it->first);
      delete record;
      _listenerMap.erase(it);
      break;
    }
    if (found) break;
  }
  DeferredRelease::release(listener);
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
  if (!target) return;
  // Nothing is let go of before the whole (recursive) removal is done, so
  // no destructor edits the lists or the children walked here.
  DeferredRelease::Guard deferring;
  _nodePriorityMap.erase(target);
  _dirtyNodes.erase(target);
  auto it = _nodeListenersMap.find(target);
  if (it != _nodeListenersMap.end()) {
    // A copy: each removal edits the node's list and may drop it.
    std::vector<EventListener*> listeners = *it->second;
    for (EventListener* listener : listeners) removeEventListener(listener);
  }
  for (auto pending = _toAddedListeners.begin(); pending != _toAddedListeners.end();) {
    EventListener* listener = *pending;
    if (listener->getAssociatedNode() == target) {
      // Not yet in the node's list; detaching unregisters it and ends its
      // claims (one re-added from inside its own began may hold one).
      detachListener(listener);
      pending = _toAddedListeners.erase(pending);
      DeferredRelease::release(listener);
    } else {
      ++pending;
    }
  }
  if (recursive) {
    for (Node* child : target->getChildren()) removeEventListenersForTarget(child, true);
  }
}

void EventDispatcher::removeEventListenersForListenerID(const std::string& listenerID) {
  DeferredRelease::Guard deferring;
  auto it = _listenerMap.find(listenerID);
  if (it != _listenerMap.end()) {
    EventListenerVector* record = it->second;
    for (std::vector<EventListener*>* list :
         {record->getSceneGraphPriorityListeners(), record->getFixedPriorityListeners()}) {
      if (!list) continue;
      for (auto l = list->begin(); l != list->end();) {
        EventListener* listener = *l;
        detachListener(listener);
        if (_inDispatch == 0) {
          l = list->erase(l);
          DeferredRelease::release(listener);
        } else {
          ++l;
        }
      }
    }
    _priorityDirtyFlagMap.erase(listenerID);
    if (_inDispatch == 0) {
      delete record;
      _listenerMap.erase(it);
    }
  }
  for (auto pending = _toAddedListeners.begin(); pending != _toAddedListeners.end();) {
    EventListener* listener = *pending;
    if (listener->getListenerID() == listenerID) {
      detachListener(listener);
      pending = _toAddedListeners.erase(pending);
      DeferredRelease::release(listener);
    } else {
      ++pending;
    }
  }
}

void EventDispatcher::removeAllEventListeners() {
  DeferredRelease::Guard deferring;
  std::vector<std::string> ids;
  bool keptInternal = false;
  for (const auto& entry : _listenerMap) {
    if (_internalCustomListenerIDs.count(entry.first) == 0) ids.push_back(entry.first);
    else keptInternal = true;
  }
  for (const std::string& id : ids) removeEventListenersForListenerID(id);
  if (_inDispatch == 0 && !keptInternal) {
    for (auto& entry : _listenerMap) delete entry.second;
    _listenerMap.clear();
  }
}

// Pausing and dirtiness -------------------------------------------------------

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
  if (!target) return;
  auto it = _nodeListenersMap.find(target);
  if (it != _nodeListenersMap.end()) {
    for (EventListener* listener : *it->second) listener->setPaused(true);
  }
  for (EventListener* listener : _toAddedListeners) {
    if (listener->getAssociatedNode() == target) listener->setPaused(true);
  }
  if (recursive) {
    for (Node* child : target->getChildren()) pauseEventListenersForTarget(child, true);
  }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
  if (!target) return;
  auto it = _nodeListenersMap.find(target);
  if (it != _nodeListenersMap.end()) {
    for (EventListener* listener : *it->second) listener->setPaused(false);
  }
  for (EventListener* listener : _toAddedListeners) {
    if (listener->getAssociatedNode() == target) listener->setPaused(false);
  }
  setDirtyForNode(target);
  if (recursive) {
    for (Node* child : target->getChildren()) resumeEventListenersForTarget(child, true);
  }
}

void EventDispatcher::setDirtyForNode(Node* node) {
  if (!node) return;
  if (_nodeListenersMap.count(node) != 0) _dirtyNodes.insert(node);
  for (Node* child : node->getChildren()) setDirtyForNode(child);
}

void EventDispatcher::setDirty(const std::string& listenerID, DirtyFlag flag) {
  _priorityDirtyFlagMap[listenerID] |= static_cast<int>(flag);
}

std::vector<EventListener*> EventDispatcher::getListenersForTarget(Node* target) const {
  auto it = _nodeListenersMap.find(target);
  return it == _nodeListenersMap.end() ? std::vector<EventListener*>() : *it->second;
}

bool EventDispatcher::hasEventListener(const std::string& listenerID) const {
  EventListenerVector* record = getListeners(listenerID);
  return record && !record->empty();
}

int EventDispatcher::getNodePriority(Node* node) const {
  auto it = _nodePriorityMap.find(node);
  return it == _nodePriorityMap.end() ? 0 : it->second;
}

// Sorting ---------------------------------------------------------------------

void EventDispatcher::updateDirtyFlagForSceneGraph() {
  for (Node* node : _dirtyNodes) {
    auto it = _nodeListenersMap.find(node);
    if (it == _nodeListenersMap.end()) continue;
    for (EventListener* listener : *it->second) setDirty(listener->getListenerID(), DirtyFlag::SCENE_GRAPH_PRIORITY);
  }
  _dirtyNodes.clear();
}

void EventDispatcher::sortEventListeners(const std::string& listenerID) {
  // A list an outer walk is iterating keeps its order; the flag stays set
  // and the sort happens at the next dispatch of the id.
  if (_walkingIDs.count(listenerID) != 0) return;
  auto flagIt = _priorityDirtyFlagMap.find(listenerID);
  if (flagIt == _priorityDirtyFlagMap.end() || flagIt->second == static_cast<int>(DirtyFlag::NONE)) return;
  const int flag = flagIt->second;
  flagIt->second = static_cast<int>(DirtyFlag::NONE);
  if (flag & static_cast<int>(DirtyFlag::FIXED_PRIORITY)) sortEventListenersOfFixedPriority(listenerID);
  if (flag & static_cast<int>(DirtyFlag::SCENE_GRAPH_PRIORITY)) {
    Scene* root = Director::getInstance()->getRunningScene();
    if (root) {
      sortEventListenersOfSceneGraphPriority(listenerID, root);
    } else {
      setDirty(listenerID, DirtyFlag::SCENE_GRAPH_PRIORITY);
    }
  }
}

void EventDispatcher::sortEventListenersOfFixedPriority(const std::string& listenerID) {
  EventListenerVector* record = getListeners(listenerID);
  if (!record || !record->getFixedPriorityListeners()) return;
  std::vector<EventListener*>& list = *record->getFixedPriorityListeners();
  // Stable: equal priorities keep the order they were added in.
  std::stable_sort(list.begin(), list.end(), [](const EventListener* a, const EventListener* b) {
    return a->getFixedPriority() < b->getFixedPriority();
  });
  int index = 0;
  for (EventListener* listener : list) {
    if (listener->getFixedPriority() >= 0) break;
    ++index;
  }
  record->setGt0Index(index);
}

void EventDispatcher::sortEventListenersOfSceneGraphPriority(const std::string& listenerID, Node* rootNode) {
  EventListenerVector* record = getListeners(listenerID);
  if (!record || !record->getSceneGraphPriorityListeners()) return;
  std::vector<EventListener*>& list = *record->getSceneGraphPriorityListeners();
  _nodePriorityIndex = 0;
  _nodePriorityMap.clear();
  visitTarget(rootNode, true);
  // Front-most first; listeners of one node keep the order they were added in.
  std::stable_sort(list.begin(), list.end(), [this](const EventListener* a, const EventListener* b) {
    return _nodePriorityMap[a->getAssociatedNode()] > _nodePriorityMap[b->getAssociatedNode()];
  });
}

void EventDispatcher::visitTarget(Node* node, bool isRootNode) {
  const Vector<Node*>& children = node->getChildren();
  const size_t count = children.size();
  auto record = [this](Node* n) {
    if (_nodeListenersMap.count(n) != 0) _globalZOrderNodeMap[n->getGlobalZOrder()].push_back(n);
  };
  if (count > 0) {
    size_t i = 0;
    // Children behind their parent first.
    for (; i < count; ++i) {
      Node* child = children.at(i);
      if (child && child->getLocalZOrder() < 0) visitTarget(child, false);
      else break;
    }
    record(node);
    for (; i < count; ++i) {
      Node* child = children.at(i);
      if (child) visitTarget(child, false);
    }
  } else {
    record(node);
  }
  if (isRootNode) {
    // Back to front: a higher global Z always draws later.
    for (auto& entry : _globalZOrderNodeMap) {
      for (Node* n : entry.second) _nodePriorityMap[n] = ++_nodePriorityIndex;
    }
    _globalZOrderNodeMap.clear();
  }
}

// Dispatch --------------------------------------------------------------------

void EventDispatcher::dispatchEventToListeners(EventListenerVector* listeners,
                                               const std::function<bool(EventListener*)>& onEvent) {
  // A listener removed and added again during this dispatch still has its
  // old entry here; it waits to be added like any other, so that entry is skipped.
  auto offer = [&](EventListener* listener) {
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered() &&
           !isWaitingToBeAdded(listener) && onEvent(listener);
  };
  std::vector<EventListener*>* fixed = listeners->getFixedPriorityListeners();
  std::vector<EventListener*>* sceneGraph = listeners->getSceneGraphPriorityListeners();
  // Nothing is erased from these lists while any walk runs (tidying waits
  // for the outermost dispatch), so indexes stay valid; a true result
  // returns at once, since the caller may have tidied the lists by then.
  size_t i = 0;
  if (fixed) {
    const size_t negatives = std::min(fixed->size(), static_cast<size_t>(std::max(0, listeners->getGt0Index())));
    for (; i < negatives; ++i) {
      if (offer((*fixed)[i])) return;
    }
  }
  if (sceneGraph) {
    for (size_t j = 0; j < sceneGraph->size(); ++j) {
      if (offer((*sceneGraph)[j])) return;
    }
  }
  if (fixed) {
    const size_t size = fixed->size();
    for (; i < size; ++i) {
      if (offer((*fixed)[i])) return;
    }
  }
}

namespace {

// Keeps the touches of an event alive while it is dispatched: a listener may
// end them (cancelling the touches under way), and the view frees a touch
// as soon as its end has been heard.
class TouchesHold {
 public:
  explicit TouchesHold(const std::vector<Touch*>& touches) : _touches(touches) {
    for (Touch* touch : _touches) safeRetain(touch);
  }
  ~TouchesHold() {
    for (Touch* touch : _touches) safeRelease(touch);
  }
  TouchesHold(const TouchesHold&) = delete;
  TouchesHold& operator=(const TouchesHold&) = delete;
  const std::vector<Touch*>& touches() const { return _touches; }

 private:
  std::vector<Touch*> _touches;
};

}  // namespace

void EventDispatcher::dispatchEvent(Event* event) {
  if (!event) return;
  // The tidying after the walk lets go of removed listeners once the
  // dispatch is over, not while the lists are being erased from.
  DeferredRelease::Guard deferring;
  if (!_isEnabled) {
    // Nobody hears it, but a touch that ends takes its claims with it.
    if (event->getType() == Event::Type::TOUCH) {
      auto* touchEvent = static_cast<EventTouch*>(event);
      const EventTouch::EventCode code = touchEvent->getEventCode();
      if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
        RefHold self(this);
        TouchesHold held(touchEvent->getTouches());
        endClaims(held.touches());
      }
    }
    return;
  }
  // A listener may let go of this dispatcher (give its node another one).
  RefHold self(this);
  updateDirtyFlagForSceneGraph();
  struct Depth {
    EventDispatcher& self;
    explicit Depth(EventDispatcher& d) : self(d) { ++self._inDispatch; }
    ~Depth() {
      if (--self._inDispatch == 0) self._endedTouches.clear();
    }
  } depth(*this);

  if (event->getType() == Event::Type::TOUCH) {
    dispatchTouchEvent(static_cast<EventTouch*>(event));
    return;
  }
  const std::string& listenerID = listenerIdForEvent(event);
  // Nobody listens (the director's own events, most frames) and nothing waits
  // to be added: there is nothing to deliver and nothing to tidy.
  if (_inDispatch == 1 && _toAddedListeners.empty() && !getListeners(listenerID)) return;
  sortEventListeners(listenerID);
  if (EventListenerVector* record = getListeners(listenerID)) {
    WalkGuard walking(_walkingIDs, listenerID);
    dispatchEventToListeners(record, [event](EventListener* listener) {
      event->setCurrentTarget(listener->getAssociatedNode());
      listener->call(event);
      return event->isStopped();
    });
  }
  updateListeners(event);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
  EventCustom event(eventName);
  event.setUserData(userData);
  dispatchEvent(&event);
}


bool EventDispatcher::hasEnded(Touch* touch) const {
  return std::find(_endedTouches.begin(), _endedTouches.end(), touch) != _endedTouches.end();
}

void EventDispatcher::endClaims(const std::vector<Touch*>& touches) {
  auto drop = [&touches](std::vector<EventListener*>* list) {
    if (!list) return;
    for (EventListener* l : *list) {
      auto* listener = static_cast<EventListenerTouchOneByOne*>(l);
      for (Touch* touch : touches) listener->dropClaim(touch);
    }
  };
  if (EventListenerVector* record = getListeners(EventListenerTouchOneByOne::LISTENER_ID)) {
    drop(record->getSceneGraphPriorityListeners());
    drop(record->getFixedPriorityListeners());
  }
  for (EventListener* l : _toAddedListeners) {
    if (l->getType() != EventListener::Type::TOUCH_ONE_BY_ONE) continue;
    for (Touch* touch : touches) static_cast<EventListenerTouchOneByOne*>(l)->dropClaim(touch);
  }
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
  const EventTouch::EventCode code = event->getEventCode();
  const bool ending = code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED;
  TouchesHold held(event->getTouches());
  const std::vector<Touch*>& originalTouches = held.touches();
  // When this dispatch ends, what ended in it matters only to the
  // dispatches still under way that hold the same touches.
  struct UnderWay {
    EventDispatcher& self;
    UnderWay(EventDispatcher& d, const std::vector<Touch*>& touches) : self(d) {
      self._touchesUnderWay.push_back(&touches);
    }
    ~UnderWay() {
      self._touchesUnderWay.pop_back();
      auto heldUnderWay = [this](Touch* touch) {
        for (const std::vector<Touch*>* touches : self._touchesUnderWay) {
          if (std::find(touches->begin(), touches->end(), touch) != touches->end()) return true;
        }
        return false;
      };
      auto& ended = self._endedTouches;
      ended.erase(std::remove_if(ended.begin(), ended.end(), [&](Touch* t) { return !heldUnderWay(t); }), ended.end());
    }
  } underWay(*this, originalTouches);
  // A touch that begins is live again (a caller may reuse a Touch); one that
  // ends is ended for every dispatch under way, so a began still being
  // offered to listeners further back stops there.
  for (Touch* touch : originalTouches) {
    auto it = std::find(_endedTouches.begin(), _endedTouches.end(), touch);
    if (ending && it == _endedTouches.end()) _endedTouches.push_back(touch);
    if (!ending && code == EventTouch::EventCode::BEGAN && it != _endedTouches.end()) _endedTouches.erase(it);
  }
  // Claims end with their touch for every listener, also the paused, the
  // disabled and those a stopped event never reached, on every way out.
  struct ClaimsEnd {
    EventDispatcher& self;
    const std::vector<Touch*>* touches;
    ~ClaimsEnd() {
      if (touches) self.endClaims(*touches);
    }
  } claimsEnd{*this, ending ? &originalTouches : nullptr};

  const std::string& oneByOneID = EventListenerTouchOneByOne::LISTENER_ID;
  const std::string& allAtOnceID = EventListenerTouchAllAtOnce::LISTENER_ID;
  sortEventListeners(oneByOneID);
  sortEventListeners(allAtOnceID);
  EventListenerVector* oneByOneListeners = getListeners(oneByOneID);
  EventListenerVector* allAtOnceListeners = getListeners(allAtOnceID);
  if (!oneByOneListeners && !allAtOnceListeners) return;

  WalkGuard walkingOneByOne(_walkingIDs, oneByOneID);
  WalkGuard walkingAllAtOnce(_walkingIDs, allAtOnceID);
  // Swallowed touches are withheld from the all-at-once listeners.
  const bool isNeedsMutableSet = oneByOneListeners && allAtOnceListeners;
  std::vector<Touch*> mutableTouches;
  if (isNeedsMutableSet) mutableTouches = originalTouches;
  const std::vector<Touch*>& allAtOnceTouches = isNeedsMutableSet ? mutableTouches : originalTouches;

  if (oneByOneListeners) {
    for (Touch* touch : originalTouches) {
      dispatchEventToListeners(oneByOneListeners, [&](EventListener* l) {
        auto* listener = static_cast<EventListenerTouchOneByOne*>(l);
        if (!listener->isRegistered()) return false;
        bool isClaimed = false;
        if (code == EventTouch::EventCode::BEGAN) {
          // Ended from inside an earlier listener's callback: nobody else
          // hears its began, and nobody claims it.
          if (hasEnded(touch)) return true;
          event->setCurrentTarget(listener->getAssociatedNode());
          // The callback may replace the listener's callbacks.
          isClaimed = callAsCopy(listener->onTouchBegan, touch, event);
          if (hasEnded(touch)) return true;
          if (isClaimed && listener->isRegistered()) listener->claim(touch);
        } else if (listener->hasClaimed(touch)) {
          event->setCurrentTarget(listener->getAssociatedNode());
          isClaimed = true;
          switch (code) {
            case EventTouch::EventCode::MOVED: callAsCopy(listener->onTouchMoved, touch, event); break;
            case EventTouch::EventCode::ENDED: callAsCopy(listener->onTouchEnded, touch, event); break;
            case EventTouch::EventCode::CANCELLED: callAsCopy(listener->onTouchCancelled, touch, event); break;
            case EventTouch::EventCode::BEGAN: break;
          }
          if (ending) listener->dropClaim(touch);
        }
        if (event->isStopped()) {
          updateListeners(event);
          return true;
        }
        if (isClaimed && listener->isRegistered() && listener->isSwallowTouches()) {
          if (isNeedsMutableSet) {
            auto it = std::find(mutableTouches.begin(), mutableTouches.end(), touch);
            if (it != mutableTouches.end()) mutableTouches.erase(it);
          }
          return true;
        }
        return false;
      });
      if (event->isStopped()) return;
    }
  }

  if (allAtOnceListeners && !allAtOnceTouches.empty()) {
    dispatchEventToListeners(allAtOnceListeners, [&](EventListener* l) {
      auto* listener = static_cast<EventListenerTouchAllAtOnce*>(l);
      if (!listener->isRegistered()) return false;
      // Touches ended meanwhile (a listener cancelled the touches under way)
      // are not offered as beginning or moving any more.
      std::vector<Touch*> live;
      const std::vector<Touch*>* touches = &allAtOnceTouches;
      if (!ending && !_endedTouches.empty()) {
        for (Touch* touch : allAtOnceTouches) {
          if (!hasEnded(touch)) live.push_back(touch);
        }
        if (live.empty()) return true;
        touches = &live;
      }
      event->setCurrentTarget(listener->getAssociatedNode());
      switch (code) {
        case EventTouch::EventCode::BEGAN: callAsCopy(listener->onTouchesBegan, *touches, event); break;
        case EventTouch::EventCode::MOVED: callAsCopy(listener->onTouchesMoved, *touches, event); break;
        case EventTouch::EventCode::ENDED: callAsCopy(listener->onTouchesEnded, *touches, event); break;
        case EventTouch::EventCode::CANCELLED: callAsCopy(listener->onTouchesCancelled, *touches, event); break;
      }
      if (event->isStopped()) {
        updateListeners(event);
        return true;
      }
      return false;
    });
    if (event->isStopped()) return;
  }
  updateListeners(event);
}

void EventDispatcher::updateListeners(Event* event) {
  // Inner dispatches leave the lists alone: an outer walk may be iterating
  // them. The outermost one tidies.
  if (_inDispatch > 1) return;
  auto tidy = [this](const std::string& listenerID) {
    EventListenerVector* record = getListeners(listenerID);
    if (!record) return;
    if (std::vector<EventListener*>* sceneGraph = record->getSceneGraphPriorityListeners()) {
      dropUnregistered(sceneGraph);
      if (sceneGraph->empty()) record->clearSceneGraphListeners();
    }
    if (std::vector<EventListener*>* fixed = record->getFixedPriorityListeners()) {
      dropUnregistered(fixed);
      if (fixed->empty()) {
        record->clearFixedListeners();
      } else {
        int negatives = 0;
        while (negatives < static_cast<int>(fixed->size()) && (*fixed)[negatives]->getFixedPriority() < 0) ++negatives;
        record->setGt0Index(negatives);
      }
    }
  };
  if (event->getType() == Event::Type::TOUCH) {
    tidy(EventListenerTouchOneByOne::LISTENER_ID);
    tidy(EventListenerTouchAllAtOnce::LISTENER_ID);
  } else {
    tidy(listenerIdForEvent(event));
  }
  for (auto it = _listenerMap.begin(); it != _listenerMap.end();) {
    if (it->second->empty()) {
      _priorityDirtyFlagMap.erase(it->first);
      delete it->second;
      it = _listenerMap.erase(it);
    } else {
      ++it;
    }
  }
  if (!_toAddedListeners.empty()) {
    std::vector<EventListener*> pending;
    pending.swap(_toAddedListeners);
    for (EventListener* listener : pending) forceAddEventListener(listener);
  }
}

}  // namespace vane
