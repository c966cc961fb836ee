#include "engine/audio/AudioNotifications.h"

#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/MainThreadQueue.h"

namespace vane {

const char* const kVSN_AudioManagerInitialised = "kVSN_AudioManagerInitialised";
const char* const kVSN_BadAlContext = "kVSN_BadAlContext";
const char* const kVSN_AsynchLoadComplete = "kVSN_AsynchLoadComplete";

void postAudioNotification(const char* name) {
  // Listeners live on a running director's dispatcher: with none running
  // nobody listens, and none is made for the notice.
  Director* director = Director::peekInstance();
  EventDispatcher* dispatcher = director ? director->getEventDispatcher() : nullptr;
  if (dispatcher) dispatcher->dispatchCustomEvent(name);
}

void postAudioNotificationFromThread(const char* name) {
  const std::string copy(name);
  MainThreadQueue::perform([copy] { postAudioNotification(copy.c_str()); });
}

}  // namespace vane
