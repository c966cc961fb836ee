// Scenes, layers, menus and actions under bodies that may call anything.
// Each input is a sequence of calls on a small set of live objects: scenes
// run, replaced and handed over through transitions (and the director
// ended); layers of every kind with their touch, keyboard and accelerometer
// switches; menus and menu items of every kind; actions of every kind and
// composite. Hooks (enter, exit, touch, key, accelerometer, item activation,
// call-func actions) run bodies taken from the same sequence: a body picks
// any call of the grammar and any live object (the caller, its owner and
// ancestors, its siblings, the running scene, everything the input made).
//
// After each call the books are checked: a node runs iff it is under the
// running scene; a layer's switches agree with the dispatcher's listeners;
// claims are held only on touches that are down; an action stopped steps no
// more until started again; after the director ends nothing of the old one
// runs or listens. The director and its view are kept across inputs and a
// frame is drawn only where the input asks (or the director needs one to
// change scenes). A broken book aborts.
//
// Input: 4-byte calls (opcode, a, b, c); the grammar is docs/fuzz-stage.md.
#include "stage/StageInterpreter.h"

using namespace vane;
using namespace vane::fuzzstage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Interpreter* interp = new Interpreter();
  interp->run(data, size);
  return 0;
}
