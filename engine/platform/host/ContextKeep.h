#pragma once
// Notes which GL context is current (EGL's and the window system's notion
// alike) and makes it current again when the scope ends. Code that takes
// another context for a moment (making a view, laying it out, reading its
// pixels, destroying its surface) leaves the one it found, so the frame
// under way goes on drawing where it drew.
//
// Nothing was current: whatever the scope made current stays so (the
// first view made is the one to draw in). The context noted is the one the
// scope destroys: nothing is made current. A window context destroyed
// while another (headless) one was current only drops the window system's
// note: the other is made current again.

namespace vane {
namespace host {

class ContextKeep {
 public:
  ContextKeep();
  ~ContextKeep();
  ContextKeep(const ContextKeep&) = delete;
  ContextKeep& operator=(const ContextKeep&) = delete;

  // The scope destroys `context` (an EGL context or a window system's
  // context handle): when it is the one noted, none is made current again.
  void destroys(const void* context);
  // The caller has made current what should be: the scope's end leaves it.
  void dismiss() { _lost = true; }

  // `context` (and its window) is destroyed now, perhaps under keeps made
  // further out on this thread (a frame drawn by a layout lets the laid-out
  // view go): none of them makes it current again.
  static void contextDestroyed(const void* context);

 private:
  void* _display = nullptr;
  void* _draw = nullptr;
  void* _read = nullptr;
  void* _context = nullptr;
  void* _window = nullptr;         // the window system's current window
  void* _windowContext = nullptr;  // and context, as it knows them
  bool _lost = false;
  ContextKeep* _outer = nullptr;  // the keep this one is nested in
};

}  // namespace host
}  // namespace vane
