/*
 * Drives the shared host event source from fuzz bytes: call starts the source, then either queues
 * one synthetic SDL event, drains the queue through the source, or loads a touch script. The
 * constructor writes each entry of kScripts to a numbered file in a fresh temporary folder, beside
 * an empty subfolder, so that script can compare loading file i with parsing the same text
 * directly. _cancelsAll links push to drain: push sets it when the last queued event is a focus
 * loss or minimise for window id 0, and drain demands no live touch after such an event and then
 * clears it.
 */
#include "ShellEvents.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/host/EventSource.h"

using namespace vane;

namespace {

// Scripts: well formed (several touches, a frame shared, comments, CRLF), and
// each way one is refused.
const char* const kScripts[] = {
    "# taps\n0 down 1 10 10\n0 down 2 20 20\n1 move 1 12 11\n2 up 1 12 11\n3 cancel 2 0 0\n",
    "0 down 7 1e9 -5\r\n\n   \t\n5 up 7 nan 0\n",
    "0 down 1 1 1\n0 down 1 2 2\n",
    "0 up 3 1 1\n",
    "2 down 1 1 1\n1 up 1 1 1\n",
    "0 tap 1 1 1\n",
    "x down 1 1 1\n",
    "0 down 1 1\n",
    "0 down 99999999999 1 1\n",
    "0 down 1 1 y\n",
    "0 down -1 1 1\n",
    ""};
// The count includes the empty last entry, so c % kScriptCount reaches index 11, an empty file and
// empty text.
constexpr size_t kScriptCount = sizeof kScripts / sizeof *kScripts;

// Indexed by c % 6 in push; only FOCUS_LOST and MINIMIZED here can set _cancelsAll.
const uint8_t kWindowEvents[] = {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MINIMIZED,
                                 SDL_WINDOWEVENT_RESTORED,   SDL_WINDOWEVENT_CLOSE,        SDL_WINDOWEVENT_MOVED};

}  // namespace

ShellEvents::ShellEvents(std::function<void(const char*)> fail, std::function<void(host::WindowEvent)> windowEvent)
    : _fail(std::move(fail)), _windowEvent(std::move(windowEvent)) {
  // mkdtemp rewrites the X's in place, so the name must be a writable array; failure aborts
  // because every script path depends on this folder.
  char dir[] = "/tmp/vane-fuzz-shell-events-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  _folder = dir;
  // File i holds exactly kScripts[i], which is what lets script require the loaded file and the
  // parsed text to agree; fputs of the empty entry leaves a zero-byte file.
  for (size_t i = 0; i < kScriptCount; ++i) {
    const std::string path = _folder + "/" + std::to_string(i);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fputs(kScripts[i], file);
    std::fclose(file);
  }
  ::mkdir((_folder + "/folder").c_str(), 0700);
}

void ShellEvents::call(uint8_t b, uint8_t c) {
  host::EventSource* source = host::EventSource::shared();
  // When the source cannot start, the byte pair is spent doing nothing: no event, no drain, no
  // check.
  if (!source->start(nullptr)) return;
  // Cases 0 and 1 both push, so pushes are twice as likely; b / 4 (0 to 63) becomes the kind,
  // folded again by kind % 10.
  switch (b % 4) {
    case 0:
    case 1: push(b / 4, c); break;
    case 2: drain(c); break;
    default: script(c); break;
  }
}

void ShellEvents::push(uint8_t kind, uint8_t c) {
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  // x runs from -5 to 94 and y from -5 to 122, so some positions fall left of or above the window;
  // for example c = 200 gives x = -5, y = 95.
  const int x = c % 100 - 5, y = c / 2 % 170 - 5;
  // Reset first so that only the most recently pushed event decides what drain expects.
  _cancelsAll = false;
  switch (kind % 10) {
    case 0:
    case 1:
      event.type = kind % 10 == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      event.button.button = c & 0x80 ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
      event.button.which = c & 0x40 ? SDL_TOUCH_MOUSEID : 0;
      event.button.x = x;
      event.button.y = y;
      break;
    case 2:
      event.type = SDL_MOUSEMOTION;
      event.motion.which = c & 0x40 ? SDL_TOUCH_MOUSEID : 0;
      event.motion.x = x;
      event.motion.y = y;
      break;
    case 3:
    case 4:
    case 5:
      event.type = kind % 10 == 3 ? SDL_FINGERDOWN : kind % 10 == 4 ? SDL_FINGERMOTION : SDL_FINGERUP;
      event.tfinger.touchId = c & 0x80 ? SDL_MOUSE_TOUCHID : 1;
      event.tfinger.fingerId = c % 3;
      // Normalised positions in steps of one tenth and one sixth; for example c = 13 gives finger
      // 1 at (0.2, 1.0).
      event.tfinger.x = static_cast<float>(c % 11) / 10;
      event.tfinger.y = static_cast<float>(c % 7) / 6;
      break;
    case 6:
      event.type = SDL_WINDOWEVENT;
      event.window.event = kWindowEvents[c % 6];
      // Only window id 0 can end every touch; for example c = 0x80 picks MINIMIZED with the other
      // id, so _cancelsAll stays false.
      event.window.windowID = c & 0x80 ? 77 : 0;
      _cancelsAll = event.window.windowID == 0 && (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                                                   event.window.event == SDL_WINDOWEVENT_MINIMIZED);
      break;
    case 7:
      event.type = SDL_TEXTINPUT;
      // Copying at most size - 1 bytes leaves the last byte as the zero from memset, so the text
      // stays terminated.
      std::strncpy(event.text.text, c & 1 ? "\xe4\xbd\xa0" : "ab", sizeof event.text.text - 1);
      break;
    case 8:
      event.type = SDL_TEXTEDITING;
      std::strncpy(event.edit.text, c & 1 ? "k" : "", sizeof event.edit.text - 1);
      break;
    default:
      // Even c queues SDL_QUIT; the keysym is written into the union either way.
      event.type = c & 1 ? SDL_KEYDOWN : SDL_QUIT;
      event.key.keysym.sym = c & 2 ? SDLK_BACKSPACE : c & 4 ? SDLK_RETURN : SDLK_a;
      break;
  }
  // The push result is not checked, so an event SDL declines simply never reaches drain.
  SDL_PushEvent(&event);
}

void ShellEvents::drain(uint8_t c) {
  host::EventSource* source = host::EventSource::shared();
  // Window and drawable sizes at other ratios: positions scale by them.
  const int sizes[] = {90, 180, 45, 0};
  // The first two values come from sizes and the last two stay 90 and 160; for example c = 5
  // passes (180, 180, 90, 160), and zero sizes are included.
  source->setGeometry(sizes[c % 4], sizes[c / 4 % 4], 90, 160);
  // Bit 0x10 picks which of the two window ids push gives window events.
  source->pump(c & 0x10 ? 77 : 0);
  // A peek with no array counts queued events without removing them; any left after pump breaks
  // the book.
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    _fail("the event source left events queued");
  }
  if (_cancelsAll && source->liveTouchCount() != 0) _fail("a touch is still down after the window lost focus");
  _cancelsAll = false;
  // Window events reach the callback only after both checks, in the order the source returns them.
  for (host::WindowEvent event : source->takeWindowEvents()) _windowEvent(event);
}

void ShellEvents::script(uint8_t c) {
  host::EventSource* source = host::EventSource::shared();
  std::string error;
  std::string path = _folder + "/" + std::to_string(c % kScriptCount);
  // Not files: a folder, a device, nothing there.
  if (c & 0x80) path = c & 0x40 ? _folder + "/folder" : c & 0x20 ? "/dev/null" : _folder + "/missing";
  const bool loaded = source->loadScript(path, &error);
  // A refusal must carry a message whatever the path was.
  if (!loaded && error.empty()) _fail("a script was refused without a reason");
  std::vector<host::ScriptedTouch> parsed;
  const bool parses = host::EventSource::parseScript(kScripts[c % kScriptCount], "s", &parsed, &error);
  // Agreement is demanded only for real script files; the folder, device and missing paths say
  // nothing about the text.
  if (!(c & 0x80) && loaded != parses) _fail("a script file reads otherwise than its text");
  // parseScript must leave its output empty when it refuses, not a partial list.
  if (!parses && !parsed.empty()) _fail("a refused script left touches behind");
}

// Only the shared source is reset; the script files and folder stay for later inputs.
void ShellEvents::clear() { host::EventSource::shared()->reset(); }
