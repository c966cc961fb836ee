#include "engine/foundation/EventDispatcher.h"

#include <algorithm>

#include "engine/foundation/Event.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/scene/Node.h"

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

}  // namespace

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

EventDispatcher::EventDispatcher() {
  _toAddedListeners.reserve(50);
  _internalCustomListenerIDs = {"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"};
}

EventDispatcher::~EventDispatcher() {
  _internalCustomListenerIDs.clear();
  removeAllEventListeners();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
  if (!listener || !node || listener->isRegistered() || !listener->checkAvailable()) return;
  listener->setAssociatedNode(node);
  listener->setFixedPriority(0);
  listener->setRegistered(true);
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
  if (listener) addEventListenerWithFixedPriority(listener, 1);
  return listener;
}

void EventDispatcher::addEventListener(EventListener* listener) {
  if (_inDispatch == 0) forceAddEventListener(listener);
  else _toAddedListeners.push_back(listener);
  listener->retain();
}

void EventDispatcher::forceAddEventListener(EventListener* listener) {
  const std::string& id = listener->getListenerID();
  auto it = _listenerMap.find(id);
  if (it == _listenerMap.end()) it = _listenerMap.emplace(id, new EventListenerVector()).first;
  it->second->push_back(listener);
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

void EventDispatcher::releaseListener(EventListener* listener) {
  listener->setRegistered(false);
  if (Node* node = listener->getAssociatedNode()) {
    dissociateNodeAndEventListener(node, listener);
    listener->setAssociatedNode(nullptr);
  }
}

void EventDispatcher::removeEventListener(EventListener* listener) {
  if (!listener) return;
  listener->retain();  // the lists may hold the last reference
  bool found = false;
  for (auto it = _listenerMap.begin(); it != _listenerMap.end(); ++it) {
    EventListenerVector* record = it->second;
    std::vector<EventListener*>* lists[2] = {record->getSceneGraphPriorityListeners(),
                                             record->getFixedPriorityListeners()};
    for (int i = 0; i < 2 && !found; ++i) {
      if (!contains(lists[i], listener)) continue;
      found = true;
      releaseListener(listener);
      if (_inDispatch == 0) {
        eraseFrom(lists[i], listener);
        listener->release();
      }
      setDirty(it->first, i == 0 ? DirtyFlag::SCENE_GRAPH_PRIORITY : DirtyFlag::FIXED_PRIORITY);
    }
    if (record->empty() && _inDispatch == 0) {
      _priorityDirtyFlagMap.erase(it->first);
      delete record;
      _listenerMap.erase(it);
    }
    if (found) break;
  }
  if (!found) {
    auto pending = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
    if (pending != _toAddedListeners.end()) {
      releaseListener(listener);
      _toAddedListeners.erase(pending);
      listener->release();
    }
  }
  listener->release();
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
  if (!target) return;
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
      listener->setAssociatedNode(nullptr);
      listener->setRegistered(false);
      pending = _toAddedListeners.erase(pending);
      listener->release();
    } else {
      ++pending;
    }
  }
  if (recursive) {
    for (Node* child : target->getChildren()) removeEventListenersForTarget(child, true);
  }
}

void EventDispatcher::removeEventListenersForListenerID(const std::string& listenerID) {
  auto it = _listenerMap.find(listenerID);
  if (it != _listenerMap.end()) {
    EventListenerVector* record = it->second;
    for (std::vector<EventListener*>* list :
         {record->getSceneGraphPriorityListeners(), record->getFixedPriorityListeners()}) {
      if (!list) continue;
      for (auto l = list->begin(); l != list->end();) {
        EventListener* listener = *l;
        releaseListener(listener);
        if (_inDispatch == 0) {
          l = list->erase(l);
          listener->release();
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
      releaseListener(listener);
      pending = _toAddedListeners.erase(pending);
      listener->release();
    } else {
      ++pending;
    }
  }
}

void EventDispatcher::removeAllEventListeners() {
  std::vector<std::string> ids;
  for (const auto& entry : _listenerMap) {
    if (_internalCustomListenerIDs.count(entry.first) == 0) ids.push_back(entry.first);
  }
  for (const std::string& id : ids) removeEventListenersForListenerID(id);
}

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
  auto it = _listenerMap.find(listenerID);
  return it != _listenerMap.end() && !it->second->empty();
}

void EventDispatcher::sortFixedPriorityListeners(const std::string& listenerID) {
  auto flag = _priorityDirtyFlagMap.find(listenerID);
  if (flag == _priorityDirtyFlagMap.end() || (flag->second & static_cast<int>(DirtyFlag::FIXED_PRIORITY)) == 0) return;
  flag->second &= ~static_cast<int>(DirtyFlag::FIXED_PRIORITY);
  auto it = _listenerMap.find(listenerID);
  if (it == _listenerMap.end() || !it->second->getFixedPriorityListeners()) return;
  std::vector<EventListener*>& list = *it->second->getFixedPriorityListeners();
  std::stable_sort(list.begin(), list.end(), [](const EventListener* a, const EventListener* b) {
    return a->getFixedPriority() < b->getFixedPriority();
  });
}

void EventDispatcher::dispatchEvent(Event* event) {
  if (!_isEnabled || !event) return;
  if (event->getType() != Event::Type::CUSTOM) return;  // touches arrive with the input layer
  const std::string listenerID = static_cast<EventCustom*>(event)->getEventName();
  sortFixedPriorityListeners(listenerID);
  auto found = _listenerMap.find(listenerID);
  if (found == _listenerMap.end()) return;
  ++_inDispatch;
  // Additions wait in the pending list and removals only unregister, so the
  // lists keep their size until the outermost dispatch ends.
  EventListenerVector* record = found->second;
  auto deliver = [&](std::vector<EventListener*>* list, bool negativeOnly, bool positiveOnly) {
    if (!list) return false;
    for (size_t i = 0; i < list->size(); ++i) {
      EventListener* listener = (*list)[i];
      if (negativeOnly && listener->getFixedPriority() >= 0) continue;
      if (positiveOnly && listener->getFixedPriority() <= 0) continue;
      if (!listener->isEnabled() || listener->isPaused() || !listener->isRegistered()) continue;
      event->setCurrentTarget(listener->getAssociatedNode());
      listener->call(event);
      if (event->isStopped()) return true;
    }
    return false;
  };
  // Fixed priorities below zero, then the node-ordered listeners, then the rest.
  if (!deliver(record->getFixedPriorityListeners(), true, false) &&
      !deliver(record->getSceneGraphPriorityListeners(), false, false)) {
    deliver(record->getFixedPriorityListeners(), false, true);
  }
  --_inDispatch;
  tidyAfterDispatch();
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
  EventCustom event(eventName);
  event.setUserData(userData);
  dispatchEvent(&event);
}

void EventDispatcher::tidyAfterDispatch() {
  if (_inDispatch != 0) return;
  for (auto it = _listenerMap.begin(); it != _listenerMap.end();) {
    EventListenerVector* record = it->second;
    for (std::vector<EventListener*>* list :
         {record->getSceneGraphPriorityListeners(), record->getFixedPriorityListeners()}) {
      if (!list) continue;
      for (auto l = list->begin(); l != list->end();) {
        if (!(*l)->isRegistered()) {
          EventListener* listener = *l;
          l = list->erase(l);
          listener->release();
        } else {
          ++l;
        }
      }
    }
    if (record->empty()) {
      _priorityDirtyFlagMap.erase(it->first);
      delete record;
      it = _listenerMap.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<EventListener*> pending;
  pending.swap(_toAddedListeners);
  for (EventListener* listener : pending) forceAddEventListener(listener);
}

}  // namespace vane
