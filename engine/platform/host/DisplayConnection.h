#pragma once
// The window system's connection. When it breaks (the X server ends, or
// kills the game's window), the window library ends the process from inside
// whichever call noticed, with no way back to the run loop; left to itself it
// would also leave the audio device open at exit, which the audio library
// treats as a fault. The application's last words run instead: they save what
// can be saved and close the audio device, and the process ends with the
// exit code they give.
#include <functional>

namespace vane {
namespace host {

class DisplayConnection {
 public:
  // Called once, on the main thread, when the connection breaks; answers
  // the exit code. Null: the process ends with 1 after the line.
  using LastWords = std::function<int()>;
  static void setLastWords(LastWords words);

  // Watches the X display SDL's video opened (nothing on another window
  // system). Called once the window exists.
  static void watch();

  // The way out when the connection has broken: one line, the last words,
  // the standard streams flushed, then the process ends at once (no exit
  // handlers: they would talk to the broken connection or find the audio
  // library's books half done). A second call from the last words
  // themselves ends the process with 1.
  [[noreturn]] static void connectionLost();
};

}  // namespace host
}  // namespace vane
