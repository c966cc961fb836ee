#pragma once
// The audio stack's notifications, by name. They are delivered as custom
// events of the director's event dispatcher, always on the main thread.
namespace vane {

extern const char* const kVSN_AudioManagerInitialised;
extern const char* const kVSN_BadAlContext;
extern const char* const kVSN_AsynchLoadComplete;

// Posts from the main thread: dispatched at once (to nobody, and no
// director made, when none runs).
void postAudioNotification(const char* name);
// Posts from any thread: dispatched at the end of the next scheduler update
// of the director that runs then (a director ended meanwhile is no matter).
void postAudioNotificationFromThread(const char* name);

}  // namespace vane
