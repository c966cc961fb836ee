#include "engine/audio/AudioNotifications.h"

#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Scheduler.h"

namespace vane {

const char* const kVSN_AudioManagerInitialised = "kVSN_AudioManagerInitialised";
const char* const kVSN_BadAlContext = "kVSN_BadAlContext";
const char* const kVSN_AsynchLoadComplete = "kVSN_AsynchLoadComplete";

void postAudioNotification(const char* name) {
  EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
  if (dispatcher) dispatcher->dispatchCustomEvent(name);
}

void postAudioNotificationFromThread(Scheduler* scheduler, const char* name) {
  if (!scheduler) return;
  const std::string copy(name);
  scheduler->performFunctionInMainThread([copy] { postAudioNotification(copy.c_str()); });
}

}  // namespace vane
