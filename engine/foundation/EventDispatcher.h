#pragma once
// Delivers events to their listeners. Custom events go by name to the
// listeners registered for that name, in priority order, until one stops
// the event. Switched off (events dropped) until the director has a GL view.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/Ref.h"

namespace vane {

class Event;
class EventCustom;
class EventListener;
class EventListenerCustom;

class EventDispatcher : public Ref {
 public:
  EventDispatcher();
  ~EventDispatcher() override;

  // Registers a listener that no node owns, ordered by `fixedPriority`
  // (lower first; equal ones in the order added). 0 is reserved for
  // listeners ordered by their node. The dispatcher retains the listener.
  void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
  // Registers `callback` for custom events named `eventName` (priority 1).
  EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                              const std::function<void(EventCustom*)>& callback);

  void removeEventListener(EventListener* listener);
  void removeCustomEventListeners(const std::string& eventName);
  void removeAllEventListeners();

  // Safe from inside a listener: listeners added meanwhile join after the
  // dispatch, removed ones are no longer called.
  void dispatchEvent(Event* event);
  void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

  void setEnabled(bool enabled) { _isEnabled = enabled; }
  bool isEnabled() const { return _isEnabled; }

  bool hasEventListener(const std::string& listenerID) const;

 private:
  using ListenerList = std::vector<EventListener*>;
  void forceAddEventListener(EventListener* listener);
  void sortListeners(const std::string& listenerID);
  void tidyAfterDispatch();

  std::unordered_map<std::string, ListenerList> _listenerMap;
  std::unordered_map<std::string, bool> _dirty;
  ListenerList _toAddedListeners;
  int _inDispatch = 0;
  bool _isEnabled = false;
};

}  // namespace vane
