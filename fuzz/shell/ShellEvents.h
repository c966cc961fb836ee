#pragma once
// The platform's events for fuzz_shell: SDL events queued as a window would
// queue them (buttons, motion, fingers, window changes, typing), drained by
// the event source into touches the director's next frame hands its view,
// and touch scripts read from files the input picks (well formed and not).
//
// Books: the source drains everything queued, a lost focus or a minimised
// window leaves no touch down, and a script refused leaves no part of it.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/platform/host/GLSurface.h"

class ShellEvents {
 public:
  // `fail` reports a broken book; `windowEvent` takes the window events the
  // source drained (the fuzzer's loop hears them at its next turn).
  ShellEvents(std::function<void(const char*)> fail, std::function<void(vane::host::WindowEvent)> windowEvent);
  ShellEvents(const ShellEvents&) = delete;
  ShellEvents& operator=(const ShellEvents&) = delete;

  void call(uint8_t b, uint8_t c);
  // Between inputs: nothing queued, no touch down, no script.
  void clear();

 private:
  void push(uint8_t kind, uint8_t c);
  void drain(uint8_t c);
  void script(uint8_t c);

  std::function<void(const char*)> _fail;
  std::function<void(vane::host::WindowEvent)> _windowEvent;
  std::string _folder;  // the scripts' files
  bool _cancelsAll = false;  // the last event queued ends every touch
};
