#pragma once
// Touches from the platform. SDL's event queue is drained here (and only
// here): the mouse with its left button held is one touch, each finger of a
// touch device another, all positions in drawable pixels; the finger events
// of one drain are handed over together, one batch per run of the same
// phase; every live touch is cancelled when the window loses focus or is
// minimised. Keys do not reach the engine; while text input is on, typed
// text, the text an input method is composing, backspace and return are
// gathered as text input. Window events are kept for the run loop.
//
// Headless runs play the touchscreen from a script, DOTVANE_TOUCH_SCRIPT,
// one event a line, "FRAME down|move|up|cancel ID X Y" (window pixels;
// FRAME counts drawn frames from 0; blank lines and lines starting with #
// are skipped). Its events come out through the same batches as SDL's, at
// the start of their frame. Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/platform/host/GLSurface.h"

namespace vane {
namespace host {

enum class TouchPhase { Down, Move, Up, Cancel };

struct TouchPoint {
  intptr_t id;  // unique to one press
  float x;      // drawable pixels, origin top left
  float y;
};

struct TouchBatch {
  TouchPhase phase;
  std::vector<TouchPoint> points;
};

struct TextInput {
  enum class Kind { Insert, Compose, DeleteBackward };
  Kind kind;
  std::string text;  // UTF-8; the composition so far for Compose
};

struct ScriptedTouch {
  unsigned long long frame;
  TouchPhase phase;
  long long id;
  float x;
  float y;
};

class EventSource {
 public:
  // The process's source (SDL's queue is process-wide too).
  static EventSource* shared();

  EventSource() = default;
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  // Starts SDL's event queue (no display needed). Idempotent.
  bool start(std::string* error);
  // Keeps SDL from mirroring touches as mouse events and back; set before
  // the video starts.
  static void applyInputHints();

  // The window's size in screen coordinates and its drawable's in pixels;
  // mouse and script positions scale by their ratio, fingers by the
  // drawable. Set by the surface backends.
  void setGeometry(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);

  // Reads a touch script: a regular file of at most kMaxScriptBytes (a
  // folder, a FIFO, a device or a socket is refused at once, without
  // waiting). A malformed line fails with a message naming the file and
  // the line; nothing of the script is kept then.
  static constexpr size_t kMaxScriptBytes = 64u << 20;
  bool loadScript(const std::string& path, std::string* error);
  // The script named by DOTVANE_TOUCH_SCRIPT, if any.
  bool loadScriptFromEnvironment(std::string* error);
  static bool parseScript(const std::string& text, const std::string& name, std::vector<ScriptedTouch>* out,
                          std::string* error);

  // Drains SDL's queue into touch batches and window events. Given a window
  // (SDL's id of the one the game shows), another window's pointer, window
  // and typing events are left out: an old window a holder keeps open is not
  // the game's (closing it does not end the game). When the window shown
  // changes, the mouse and fingers down on the one before are cancelled:
  // their ends would come from a window left out.
  void pump(uint32_t shownWindow = 0);
  // The window events gathered so far, oldest first.
  std::vector<WindowEvent> takeWindowEvents();
  // The touch batches gathered so far, then the script's events due by
  // `frame` (a frame that was skipped delivers late rather than never).
  std::vector<TouchBatch> takeTouches(unsigned long long frame);

  // Typed text is gathered only while text input is on.
  void startTextInput();
  void stopTextInput();
  bool isTextInputActive() const { return _textInputActive; }
  // The text input gathered so far, oldest first.
  std::vector<TextInput> takeTextInput();

  size_t liveTouchCount() const { return _live.size(); }
  // Forgets live touches, gathered batches and events, and the script.
  void reset();

 private:
  enum class Origin { Mouse, Finger, Script };
  using Key = std::tuple<Origin, long long, long long>;
  struct Live {
    intptr_t id;
    float x;
    float y;
  };

  void press(std::vector<TouchBatch>* out, const Key& key, float x, float y);
  void motion(std::vector<TouchBatch>* out, const Key& key, float x, float y, TouchPhase phase);
  // Cancels the touches under way; the script's only when `scriptToo`.
  void cancelAll(std::vector<TouchBatch>* out, bool scriptToo = true);
  static void append(std::vector<TouchBatch>* out, TouchPhase phase, const TouchPoint& point);
  float windowToDrawableX(float x) const;
  float windowToDrawableY(float y) const;

  bool _started = false;
  int _windowWidth = 0;
  int _windowHeight = 0;
  int _drawableWidth = 0;
  int _drawableHeight = 0;
  intptr_t _nextId = 1;
  std::map<Key, Live> _live;
  uint32_t _pumpedWindow = 0;  // the shown window of the last pump, 0 for none
  std::vector<TouchBatch> _batches;
  std::vector<WindowEvent> _windowEvents;
  std::vector<TextInput> _textInput;
  bool _textInputActive = false;
  std::vector<ScriptedTouch> _script;
  size_t _scriptPos = 0;
};

}  // namespace host
}  // namespace vane
