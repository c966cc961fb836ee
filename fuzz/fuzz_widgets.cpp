// Widgets, layouts, nine-slices and labels of every kind under bodies that
// may call anything. Each input is a sequence of calls on a small set of live
// objects: widgets and layouts (touches, focus moves, sizes and positions in
// points or shares, layout managers and their parameters, clipping,
// backgrounds of colour, gradient and image, clones), nine-slice sprites,
// labels of every font kind with their letters, effects and alignment, atlas
// labels, the font caches and the editor data records. Hooks (enter, exit,
// touch, size, press, intercept, focus change, next focus, focus passing, and
// a body run later as a node's own action) run bodies taken from the same
// sequence: a body picks any call and any live object (the caller, its
// parent and ancestors, its sibling, the layout or label that owns it, the
// running scene, the focused widget, everything the input made).
//
// After each call the books are checked: a node runs iff it is under the
// running scene; a widget's touch switch agrees with the dispatcher; a
// layout's background renderers and stencil are its own; a label's pages are
// its children and its atlas is kept by the registry; the focused widget
// knows it; no stencil layer stays open. At the end of an input every object
// it made is gone, with every font atlas. A broken book aborts.
//
// Input: 4-byte calls (opcode, a, b, c); the grammar is docs/fuzz-widgets.md.
#include "widgets/WidgetsInterpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* interp = new vane::fuzzwidgets::Interpreter();
  interp->run(data, size);
  return 0;
}

// Blocks the system's display, GL and font libraries keep for the life of
// the process (the system-font labels reach fontconfig).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL\nleak:libglapi\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libfontconfig\n";
}
