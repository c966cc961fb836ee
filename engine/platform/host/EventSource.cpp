/*
 * Turns SDL's event queue and an optional touch script into touch batches, window events and text
 * input for the engine. pump drains SDL, mapping the left mouse button, each finger and each
 * scripted id to a Key in _live, which gives every press a fresh id; press and motion feed append,
 * which groups points into batches of one phase. takeTouches hands over what pump gathered, then
 * plays the script's entries due by the frame through the same press and motion. setGeometry's
 * sizes scale mouse and script positions to drawable pixels; reset drops everything but the id
 * counter.
 */
#include "engine/platform/host/EventSource.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "engine/platform/host/FileIO.h"
#include "engine/platform/host/HostError.h"

namespace vane {
namespace host {

namespace {

// Digits only, so a sign or leading space that strtoull would accept is refused; errno catches a
// value past unsigned long long.
bool parseWhole(const std::string& token, unsigned long long* out) {
  if (token.empty() || token.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  *out = std::strtoull(token.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// Negative and fractional values pass; trailing text, ERANGE and a non-finite result such as "inf"
// or "nan" are refused.
bool parseCoordinate(const std::string& token, float* out) {
  errno = 0;
  char* end = nullptr;
  *out = std::strtof(token.c_str(), &end);
  return !token.empty() && errno == 0 && *end == '\0' && std::isfinite(*out);
}

bool parsePhase(const std::string& token, TouchPhase* out) {
  if (token == "down") *out = TouchPhase::Down;
  else if (token == "move") *out = TouchPhase::Move;
  else if (token == "up") *out = TouchPhase::Up;
  else if (token == "cancel") *out = TouchPhase::Cancel;
  else return false;
  return true;
}

}  // namespace

EventSource* EventSource::shared() {
  static EventSource* source = new EventSource();  // lives as long as the process
  return source;
}

void EventSource::applyInputHints() {
  // Touches and the mouse are each read on their own here.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

// A failed start leaves _started false, so the next pump or startTextInput tries again.
bool EventSource::start(std::string* error) {
  if (_started) return true;
  applyInputHints();
  // Without a window, Ctrl-C keeps ending the program (the window turns it
  // into a close request of its own).
  if (!SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    return fail(error, std::string("cannot start the event queue: ") + SDL_GetError());
  }
  _started = true;
  return true;
}

void EventSource::setGeometry(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
  _windowWidth = windowWidth;
  _windowHeight = windowHeight;
  _drawableWidth = drawableWidth;
  _drawableHeight = drawableHeight;
}

float EventSource::windowToDrawableX(float x) const {
  // Example: an 800-wide window with a 1600-wide drawable maps x 100 to 200; while either width is
  // 0 the value passes unscaled.
  return _windowWidth > 0 && _drawableWidth > 0 ? x * _drawableWidth / _windowWidth : x;
}

float EventSource::windowToDrawableY(float y) const {
  return _windowHeight > 0 && _drawableHeight > 0 ? y * _drawableHeight / _windowHeight : y;
}

// Script ------------------------------------------------------------------------

bool EventSource::parseScript(const std::string& text, const std::string& name, std::vector<ScriptedTouch>* out,
                              std::string* error) {
  // Events collect here and reach *out only when every line is good, so a failure leaves *out as
  // it was. live holds the ids down so far: a script must press before it moves, lifts or cancels,
  // and cannot press twice.
  std::vector<ScriptedTouch> events;
  std::set<long long> live;
  unsigned long long lastFrame = 0;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // A CRLF line loses its carriage return so the last field still parses.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    auto bad = [&](const std::string& why) {
      return fail(error, "touch script " + name + " line " + std::to_string(number) + ": " + why + ": \"" + line +
                             "\" (expected FRAME down|move|up|cancel ID X Y)");
    };
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string word; words >> word;) tokens.push_back(word);
    if (tokens.size() != 5) return bad("five fields needed, " + std::to_string(tokens.size()) + " found");
    ScriptedTouch event{};
    unsigned long long id = 0;
    if (!parseWhole(tokens[0], &event.frame)) return bad("the frame is not a whole number");
    if (!parsePhase(tokens[1], &event.phase)) return bad("unknown action \"" + tokens[1] + "\"");
    // Ids above 1000000000 are refused, so the cast to long long below cannot overflow.
    if (!parseWhole(tokens[2], &id) || id > 1000000000ULL) return bad("the touch id is not a whole number");
    if (!parseCoordinate(tokens[3], &event.x) || !parseCoordinate(tokens[4], &event.y)) {
      return bad("a position is not a number");
    }
    event.id = static_cast<long long>(id);
    // Frames may repeat, several events in one frame, but never decrease: 3 then 3 passes, 3 then
    // 2 fails.
    if (event.frame < lastFrame) return bad("the frame goes back");
    lastFrame = event.frame;
    const bool isLive = live.count(event.id) != 0;
    if (event.phase == TouchPhase::Down) {
      if (isLive) return bad("touch " + tokens[2] + " is already down");
      live.insert(event.id);
    } else {
      if (!isLive) return bad("touch " + tokens[2] + " is not down");
      // Up and cancel end the touch, so its id may be pressed again later; a move keeps it down.
      if (event.phase != TouchPhase::Move) live.erase(event.id);
    }
    events.push_back(event);
  }
  *out = std::move(events);
  return true;
}

bool EventSource::loadScript(const std::string& path, std::string* error) {
  // Only a regular file: a folder would read as an empty script, and a FIFO
  // with no writer would hold the start up for good.
  std::string text;
  bool more = false;
  int why = 0;
  const char* kind = "";
  // At most kMaxScriptBytes are read; more tells of further bytes, and such a file is refused
  // rather than played cut short.
  switch (FileIO::readFilePrefix(path, kMaxScriptBytes, &text, &more, &why, &kind)) {
    case FileIO::ReadResult::OK: break;
    case FileIO::ReadResult::NOT_A_FILE:
      return fail(error, "cannot read the touch script " + path + ": it is " + kind + ", not a regular file");
    default:
      return fail(error, "cannot read the touch script " + path + ": " + std::strerror(why));
  }
  if (more) {
    return fail(error, "cannot read the touch script " + path + ": it is larger than " +
                           std::to_string(kMaxScriptBytes) + " bytes");
  }
  std::vector<ScriptedTouch> events;
  if (!parseScript(text, path, &events, error)) return false;
  // The old script is replaced only once the new one has parsed.
  _script = std::move(events);
  _scriptPos = 0;
  return true;
}

bool EventSource::loadScriptFromEnvironment(std::string* error) {
  const char* path = std::getenv("DOTVANE_TOUCH_SCRIPT");
  // Unset or empty means no script, which is not an error.
  if (!path || !*path) return true;
  return loadScript(path, error);
}

// Batches -------------------------------------------------------------------------

void EventSource::append(std::vector<TouchBatch>* out, TouchPhase phase, const TouchPoint& point) {
  // A point joins the last batch only when that batch has the same phase and does not yet hold its
  // id; otherwise a new batch starts, keeping order. Example: down A, down B, move A gives [Down
  // A, B] then [Move A].
  if (!out->empty() && out->back().phase == phase) {
    std::vector<TouchPoint>& points = out->back().points;
    auto same = std::find_if(points.begin(), points.end(), [&](const TouchPoint& p) { return p.id == point.id; });
    if (same == points.end()) {
      points.push_back(point);
      return;
    }
    if (phase == TouchPhase::Move) {
      *same = point;  // only the latest position of a drain matters
      return;
    }
  }
  out->push_back(TouchBatch{phase, {point}});
}

void EventSource::press(std::vector<TouchBatch>* out, const Key& key, float x, float y) {
  // A press on a key already down is ignored, so the first touch keeps its id.
  if (_live.count(key) != 0) return;
  // Ids only grow for the life of the source (reset keeps _nextId), so no two presses share one.
  const intptr_t id = _nextId++;
  _live[key] = Live{id, x, y};
  append(out, TouchPhase::Down, TouchPoint{id, x, y});
}

void EventSource::motion(std::vector<TouchBatch>* out, const Key& key, float x, float y, TouchPhase phase) {
  auto it = _live.find(key);
  if (it == _live.end()) return;  // not down (the mouse moving freely, or cancelled)
  it->second.x = x;
  it->second.y = y;
  append(out, phase, TouchPoint{it->second.id, x, y});
  // Up and cancel end the touch; while it stays live the stored position is what cancelAll
  // reports.
  if (phase != TouchPhase::Move) _live.erase(it);
}

void EventSource::cancelAll(std::vector<TouchBatch>* out, bool scriptToo) {
  std::vector<TouchPoint> points;
  for (auto it = _live.begin(); it != _live.end();) {
    // Leaving a window spares script touches, which belong to no window.
    if (!scriptToo && std::get<0>(it->first) == Origin::Script) {
      ++it;
      continue;
    }
    points.push_back(TouchPoint{it->second.id, it->second.x, it->second.y});
    it = _live.erase(it);
  }
  if (points.empty()) return;
  // Sorted by id so the cancel batch lists touches in press order rather than the map's key order.
  std::sort(points.begin(), points.end(), [](const TouchPoint& a, const TouchPoint& b) { return a.id < b.id; });
  out->push_back(TouchBatch{TouchPhase::Cancel, points});
}

namespace {
// The window an event belongs to, 0 for none (quit, keys without focus).
uint32_t windowOf(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: return event.tfinger.windowID;
    case SDL_WINDOWEVENT: return event.window.windowID;
    // Typing goes to the window with the keyboard focus: typed into an old
    // window, it is not for the field the shown view edits.
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_TEXTEDITING: return event.edit.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    default: return 0;
  }
}
}  // namespace

void EventSource::pump(uint32_t shownWindow) {
  if (!_started && !start(nullptr)) return;
  std::vector<TouchBatch> drained;
  if (shownWindow != 0) {
    // Touches begun on the window shown before are cancelled ahead of this drain's events.
    if (_pumpedWindow != 0 && _pumpedWindow != shownWindow) cancelAll(&drained, false);
    _pumpedWindow = shownWindow;
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    const uint32_t window = windowOf(event);
    // Another window's events are dropped; events with no window, such as quit, always pass.
    if (shownWindow != 0 && window != 0 && window != shownWindow) continue;
    switch (event.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // Mouse events SDL made from touches are skipped (fingers arrive on their own), and only
        // the left button makes a touch.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
        const Key key{Origin::Mouse, 0, 0};
        const float x = windowToDrawableX(static_cast<float>(event.button.x));
        const float y = windowToDrawableY(static_cast<float>(event.button.y));
        if (event.type == SDL_MOUSEBUTTONDOWN) press(&drained, key, x, y);
        else motion(&drained, key, x, y, TouchPhase::Up);
        break;
      }
      case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;
        motion(&drained, Key{Origin::Mouse, 0, 0}, windowToDrawableX(static_cast<float>(event.motion.x)),
               windowToDrawableY(static_cast<float>(event.motion.y)), TouchPhase::Move);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Finger events SDL made from the mouse are skipped for the same reason.
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        // Device and finger both form the key, so finger 0 on two devices are separate touches.
        const Key key{Origin::Finger, static_cast<long long>(event.tfinger.touchId),
                      static_cast<long long>(event.tfinger.fingerId)};
        // Finger positions come normalised to the window.
        const float x = event.tfinger.x * static_cast<float>(_drawableWidth);
        const float y = event.tfinger.y * static_cast<float>(_drawableHeight);
        if (event.type == SDL_FINGERDOWN) press(&drained, key, x, y);
        else motion(&drained, key, x, y, event.type == SDL_FINGERUP ? TouchPhase::Up : TouchPhase::Move);
        break;
      }
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // Every live touch is cancelled, the script's included, before the event is queued.
            cancelAll(&drained);
            _windowEvents.push_back(WindowEvent::FocusLost);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            _windowEvents.push_back(WindowEvent::FocusGained);
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            cancelAll(&drained);
            _windowEvents.push_back(WindowEvent::Minimized);
            break;
          case SDL_WINDOWEVENT_RESTORED:
            _windowEvents.push_back(WindowEvent::Restored);
            break;
          case SDL_WINDOWEVENT_CLOSE:
            _windowEvents.push_back(WindowEvent::CloseRequested);
            break;
          default:
            break;
        }
        break;
      case SDL_QUIT:
        _windowEvents.push_back(WindowEvent::CloseRequested);
        break;
      case SDL_TEXTINPUT:
        // Text arriving while text input is off is dropped.
        if (_textInputActive) _textInput.push_back(TextInput{TextInput::Kind::Insert, event.text.text});
        break;
      case SDL_TEXTEDITING:
        if (_textInputActive) _textInput.push_back(TextInput{TextInput::Kind::Compose, event.edit.text});
        break;
      case SDL_KEYDOWN:
        // Only the keys that edit text, and only while text is typed.
        if (!_textInputActive) break;
        if (event.key.keysym.sym == SDLK_BACKSPACE) {
          _textInput.push_back(TextInput{TextInput::Kind::DeleteBackward, ""});
        } else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
          _textInput.push_back(TextInput{TextInput::Kind::Insert, "\n"});
        }
        break;
      default:
        break;  // other keys: nothing reaches the engine
    }
  }
  // Batches join _batches only after the whole drain, so append merges within one drain and never
  // with batches of an earlier pump.
  _batches.insert(_batches.end(), drained.begin(), drained.end());
}

void EventSource::startTextInput() {
  if (!_started && !start(nullptr)) return;
  SDL_StartTextInput();
  _textInputActive = true;
}

void EventSource::stopTextInput() {
  if (_started) SDL_StopTextInput();
  _textInputActive = false;
}

std::vector<TextInput> EventSource::takeTextInput() {
  std::vector<TextInput> input;
  // Swapping hands the input over and leaves the queue empty for the next pump.
  input.swap(_textInput);
  return input;
}

std::vector<WindowEvent> EventSource::takeWindowEvents() {
  std::vector<WindowEvent> events;
  events.swap(_windowEvents);
  return events;
}

std::vector<TouchBatch> EventSource::takeTouches(unsigned long long frame) {
  std::vector<TouchBatch> batches;
  batches.swap(_batches);
  // The script's events of one frame form one drain.
  while (_scriptPos < _script.size() && _script[_scriptPos].frame <= frame) {
    const unsigned long long due = _script[_scriptPos].frame;
    std::vector<TouchBatch> drained;
    for (; _scriptPos < _script.size() && _script[_scriptPos].frame == due; ++_scriptPos) {
      const ScriptedTouch& step = _script[_scriptPos];
      // Script keys carry Origin::Script, so a script id never meets a mouse or finger key; the
      // touch id handed out is still fresh.
      const Key key{Origin::Script, step.id, 0};
      const float x = windowToDrawableX(step.x);
      const float y = windowToDrawableY(step.y);
      if (step.phase == TouchPhase::Down) press(&drained, key, x, y);
      else motion(&drained, key, x, y, step.phase);
    }
    batches.insert(batches.end(), drained.begin(), drained.end());
  }
  return batches;
}

void EventSource::reset() {
  // Pending SDL events are discarded too, so nothing queued before the reset reaches the next
  // pump.
  if (_started) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  _live.clear();
  _pumpedWindow = 0;
  _batches.clear();
  _windowEvents.clear();
  _textInput.clear();
  // stopTextInput tells SDL and clears the flag.
  if (_textInputActive) stopTextInput();
  _script.clear();
  _scriptPos = 0;
}

}  // namespace host
}  // namespace vane
