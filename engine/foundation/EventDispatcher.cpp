#include "engine/foundation/EventDispatcher.h"

#include <algorithm>

#include "engine/foundation/Event.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventListenerCustom.h"

namespace vane {

EventDispatcher::EventDispatcher() { _toAddedListeners.reserve(50); }

EventDispatcher::~EventDispatcher() { removeAllEventListeners(); }

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
  if (!listener || fixedPriority == 0 || listener->isRegistered() || !listener->checkAvailable()) return;
  listener->setAssociatedNode(nullptr);
  listener->setFixedPriority(fixedPriority);
  listener->setRegistered(true);
  listener->setPaused(false);
  listener->retain();
  if (_inDispatch == 0) {
    forceAddEventListener(listener);
  } else {
    _toAddedListeners.push_back(listener);
  }
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback) {
  EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
  if (listener) addEventListenerWithFixedPriority(listener, 1);
  return listener;
}

void EventDispatcher::forceAddEventListener(EventListener* listener) {
  _listenerMap[listener->getListenerID()].push_back(listener);
  _dirty[listener->getListenerID()] = true;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
  if (!listener) return;
  for (auto& [id, list] : _listenerMap) {
    auto it = std::find(list.begin(), list.end(), listener);
    if (it == list.end()) continue;
    listener->setRegistered(false);
    if (_inDispatch == 0) {
      list.erase(it);
      listener->release();
    }
    return;
  }
  auto it = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
  if (it != _toAddedListeners.end()) {
    listener->setRegistered(false);
    _toAddedListeners.erase(it);
    listener->release();
  }
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
  auto found = _listenerMap.find(eventName);
  if (found != _listenerMap.end()) {
    ListenerList& list = found->second;
    for (EventListener* listener : list) listener->setRegistered(false);
    if (_inDispatch == 0) {
      for (EventListener* listener : list) listener->release();
      _listenerMap.erase(found);
      _dirty.erase(eventName);
    }
  }
  for (auto it = _toAddedListeners.begin(); it != _toAddedListeners.end();) {
    if ((*it)->getListenerID() == eventName) {
      (*it)->setRegistered(false);
      (*it)->release();
      it = _toAddedListeners.erase(it);
    } else {
      ++it;
    }
  }
}

void EventDispatcher::removeAllEventListeners() {
  std::vector<std::string> ids;
  for (const auto& entry : _listenerMap) ids.push_back(entry.first);
  for (const auto& listener : _toAddedListeners) ids.push_back(listener->getListenerID());
  for (const auto& id : ids) removeCustomEventListeners(id);
}

bool EventDispatcher::hasEventListener(const std::string& listenerID) const {
  auto found = _listenerMap.find(listenerID);
  if (found == _listenerMap.end()) return false;
  for (const EventListener* listener : found->second) {
    if (listener->isRegistered()) return true;
  }
  return false;
}

void EventDispatcher::sortListeners(const std::string& listenerID) {
  auto dirty = _dirty.find(listenerID);
  if (dirty == _dirty.end() || !dirty->second) return;
  dirty->second = false;
  ListenerList& list = _listenerMap[listenerID];
  std::stable_sort(list.begin(), list.end(), [](const EventListener* a, const EventListener* b) {
    return a->getFixedPriority() < b->getFixedPriority();
  });
}

void EventDispatcher::dispatchEvent(Event* event) {
  if (!_isEnabled || !event) return;
  std::string listenerID;
  if (event->getType() == Event::Type::CUSTOM) {
    listenerID = static_cast<EventCustom*>(event)->getEventName();
  } else {
    return;  // only custom events have listeners so far
  }
  sortListeners(listenerID);
  auto found = _listenerMap.find(listenerID);
  if (found == _listenerMap.end()) return;
  ++_inDispatch;
  // Listeners added during the dispatch wait in the pending list, so the
  // list only shrinks at the end; walk it by index with its size at start.
  const ListenerList& list = found->second;
  const size_t count = list.size();
  for (size_t i = 0; i < count && i < list.size(); ++i) {
    EventListener* listener = list[i];
    if (!listener->isEnabled() || listener->isPaused() || !listener->isRegistered()) continue;
    event->setCurrentTarget(listener->getAssociatedNode());
    listener->call(event);
    if (event->isStopped()) break;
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
    ListenerList& list = it->second;
    for (auto l = list.begin(); l != list.end();) {
      if (!(*l)->isRegistered()) {
        (*l)->release();
        l = list.erase(l);
      } else {
        ++l;
      }
    }
    if (list.empty()) {
      _dirty.erase(it->first);
      it = _listenerMap.erase(it);
    } else {
      ++it;
    }
  }
  ListenerList pending;
  pending.swap(_toAddedListeners);
  for (EventListener* listener : pending) forceAddEventListener(listener);
}

}  // namespace vane
