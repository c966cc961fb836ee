// The engine's services under the callbacks and destructors they run: each
// input is a sequence of calls on up to eight nodes sharing a scheduler and
// an action manager of the input's own. Actions, timers, per-frame updates
// and components get bodies of calls the fuzzer picks, and may hold a node
// (the only reference to it once the input lets go), so the bodies and the
// destructors their release runs drop last references, stop, unschedule and
// remove each other, pause and resume nodes, replace the update that runs,
// and call the scheduler's or the action manager's update from inside it.
// After each top-level call the books are checked: each node's timers,
// actions (in order, by tag), components and pause state are exactly those it
// was given and not removed; no timer or action entry names a freed node; no
// callback runs for a node that is gone or paused, nor after it was removed
// or replaced; a nested update runs nothing. At the end every node must be
// gone once the managers let go. A broken book aborts.
//
// Touches and listeners (services/ServicesTouches.h) share the input:
// one-by-one and all-at-once listeners whose bodies are calls of the input
// (and whose captures may hold the world's nodes), touches begun, moved,
// ended and cancelled, also from inside onTouchBegan, with listeners paused,
// disabled, moved or removed meanwhile. Their books: no listener claims a
// touch that has ended, and each node's listeners are exactly those it was
// given and not removed.
//
// Input: 4-byte calls (opcode, a, b, c); the table is in
// services/ServicesCalls.cpp. A call that installs a callback takes the next
// 1-4 calls of its own sequence as the callback's body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/foundation/Director.h"
#include "services/ServicesWorld.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("DOTVANE_VIDEO", "headless", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  // Nodes take the director's services when made; the target moves them to its own.
  vane::Director::getInstance();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  vane::fuzzservices::World world(data, size);
  world.run();
  return 0;
}
