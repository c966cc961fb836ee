#pragma once
// What the sound tests that call out share: the main thread's queue run as a
// frame runs it, the answers of a play, a group member whose calls run a
// body, music files, and the manager made under a listener of its own start.
#include <functional>
#include <string>

#include "engine/audio/VSAudioInterruptTargetGroup.h"
#include "support/AudioTestSupport.h"
#include "support/ScratchDir.h"

namespace vane {

class VSAudioManager;

namespace test {

// One update of the running director's scheduler, which runs the work the
// audio threads handed to the main thread.
void runMainQueue();

// Whether a play answered a source rather than a failure id.
bool isPlayed(unsigned int answer);

// Renders the loopback output in small pieces until work waits on the main
// thread's queue (a player's end, say); bounded only against a hang.
bool renderUntilQueued(LoopbackOutput& output);

// A 300 Hz tone of `seconds` as a music file in `dir`.
std::string writeMusic(const ScratchDir& dir, double seconds, const char* name = "music.wav");

// An interrupt-group member whose calls count and run a body.
struct BodyMember : VSAudioInterruptProtocol {
  bool muted = false;
  bool on = true;
  int calls = 0;
  std::function<void()> body;
  bool mute() const override { return muted; }
  void setMute(bool value) override {
    muted = value;
    ++calls;
    if (body) body();
  }
  bool enabled() const override { return on; }
  void setEnabled(bool value) override {
    on = value;
    ++calls;
    if (body) body();
  }
};

// Makes the shared manager with `listener` hearing its start notice; what
// the listener heard and what was said (standard output and error) meanwhile.
struct AnnouncedStart {
  int heard = 0;
  std::string said;
  VSAudioManager* manager = nullptr;
};
AnnouncedStart startManagerHeardBy(const std::function<void()>& listener);

}  // namespace test
}  // namespace vane
