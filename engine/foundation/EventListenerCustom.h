#pragma once
// Listens to the custom events of one name.
#include <functional>
#include <string>

#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventListener.h"

namespace vane {

class EventListenerCustom : public EventListener {
 public:
  // Autoreleased. With an empty callback the listener is not available and
  // the dispatcher refuses it.
  static EventListenerCustom* create(const std::string& eventName,
                                     const std::function<void(EventCustom*)>& callback);

  bool checkAvailable() override;
  EventListenerCustom* clone() override;

 protected:
  EventListenerCustom() = default;
  bool init(const std::string& eventName, const std::function<void(EventCustom*)>& callback);

  std::function<void(EventCustom*)> _onCustomEvent;
};

}  // namespace vane
