#pragma once
// The window system's connection. When it breaks (the X server ends, or
// kills the game's window), the window library ends the process from inside
// whichever call noticed, with no way back to the run loop; left to itself it
// would also leave the audio device open at exit, which the audio library
// treats as a fault. The application's last words run instead: they save what
// can be saved and close the audio device, and the process ends with the
// exit code they give.
//
// The same holds when another client destroys the game's window while the
// connection stays: the window library's default would print the error and
// exit with the device open. A request refused for a window of ours that no
// longer exists ends the game the same way; any other refused request is a
// line in the log and the game goes on.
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
  // system), and `window` (its X id) as one of the game's. Called once each
  // window exists.
  static void watch(unsigned long window);
  // The game closes `window` itself: errors about it are no longer its end.
  static void forget(unsigned long window);

  // The way out when the connection has broken: one line, the last words,
  // the standard streams flushed, then the process ends at once (no exit
  // handlers: they would talk to the broken connection or find the audio
  // library's books half done). A second call from the last words
  // themselves ends the process with 1.
  [[noreturn]] static void connectionLost();
  // The same way out, with its own line, when a window of the game was
  // destroyed by another client.
  [[noreturn]] static void windowDestroyed();

  // What a refused request means: true when it names a window of the game
  // that is gone (the caller ends the game), false when it is only said.
  static bool isWindowGone(unsigned char errorCode, unsigned long resource);

 private:
  [[noreturn]] static void endWith(const char* line);
};

}  // namespace host
}  // namespace vane
