/*
 * Keeps a libpulse mainloop and context, turns the context's state changes and sink-input events
 * into full listings of the server's streams, and reduces each complete listing to two answers.
 * start() creates both objects, connects without spawning a server, and runs the loop in short
 * slices until the first list is in, the server is found gone, or the time is up; after that,
 * poll() runs only the messages already waiting. Every libpulse callback gets `this` and calls
 * back into the private members, all on the calling thread. settle() is the only place the answers
 * change and onChange is called.
 */
#include "engine/platform/host/SoundServerWatch.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "engine/foundation/Log.h"

namespace vane {
namespace host {

struct SoundServerWatch::Callbacks {
  static void state(pa_context*, void* self) { static_cast<SoundServerWatch*>(self)->contextStateChanged(); }
  static void event(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
    // Any sink-input event (a new stream, a change or a removal) leads to a fresh full list rather
    // than a patch of the last one.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
      static_cast<SoundServerWatch*>(self)->requestList();
    }
  }
  static void listed(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    static_cast<SoundServerWatch*>(self)->streamListed(info, eol);
  }
};

SoundServerWatch::~SoundServerWatch() { disconnect(); }

void SoundServerWatch::disconnect() {
  if (_context) {
    // The callbacks are cleared first, so the disconnect's own state change does not reach a watch
    // that is being torn down.
    pa_context_set_state_callback(_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(_context, nullptr, nullptr);
    pa_context_disconnect(_context);
    pa_context_unref(_context);
    _context = nullptr;
  }
  if (_loop) {
    pa_mainloop_free(_loop);
    _loop = nullptr;
  }
}

bool SoundServerWatch::start(double firstAnswerSeconds) {
  // A second start() does not reconnect: it tells whether the first still has or may yet get a
  // server (Connecting and Ready give true, Gone false).
  if (_state != State::Idle) return _state != State::Gone;
  // Compared as text with each stream's process-id property, so that the game's own streams are
  // left out.
  _ourPid = std::to_string(getpid());
  _state = State::Connecting;
  _loop = pa_mainloop_new();
  _context = _loop ? pa_context_new(pa_mainloop_get_api(_loop), "vane") : nullptr;
  if (!_context) {
    vane::log("no sound server reachable (its client library failed); other applications' audio is not known");
    _state = State::Gone;
    disconnect();
    return false;
  }
  pa_context_set_state_callback(_context, Callbacks::state, this);
  // Never start a server of our own: only one the desktop runs counts.
  if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    // A failed connect may already have put the context in FAILED: contextStateChanged() then logs
    // and marks Gone, and the check below logs only when it has not.
    contextStateChanged();
    if (_state != State::Gone) {
      vane::log("no sound server reachable (%s); other applications' audio is not known",
                pa_strerror(pa_context_errno(_context)));
      _state = State::Gone;
    }
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(firstAnswerSeconds > 0 ? firstAnswerSeconds : 0);
  // The loop ends at the first complete list, when the server is gone, or at the deadline; a zero
  // or negative wait ends it at its first check.
  while (!_answered && _state != State::Gone) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Short slices, so a wait never overshoots its bound by much.
    iterate(static_cast<int>(std::min<long long>(left.count(), 20000)));
  }
  return _state != State::Gone;
}

void SoundServerWatch::iterate(int microseconds) {
  if (!_loop) return;
  // Prepare, poll and dispatch are one libpulse iteration; a failing step only skips the rest of
  // it, and the caller's deadline still ends the wait.
  if (pa_mainloop_prepare(_loop, microseconds) < 0) return;
  if (pa_mainloop_poll(_loop) < 0) return;
  pa_mainloop_dispatch(_loop);
}

void SoundServerWatch::poll() {
  if (!_loop || _state == State::Gone) return;
  // Everything ready now, and no more: a burst of messages is bounded.
  for (int i = 0; i < 64; ++i) {
    // A timeout of 0 never blocks; 0 or less means nothing was dispatched or the loop failed.
    // Anything past 64 iterations waits for the next poll.
    if (pa_mainloop_iterate(_loop, 0, nullptr) <= 0) break;
  }
}

void SoundServerWatch::contextStateChanged() {
  switch (pa_context_get_state(_context)) {
    case PA_CONTEXT_READY: {
      _state = State::Ready;
      pa_context_set_subscribe_callback(_context, Callbacks::event, this);
      // The subscription and the first list are asked for only once the context is ready; start()
      // waits for that list. The operation is released at once, since its result is not followed.
      if (pa_operation* op = pa_context_subscribe(_context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr)) {
        pa_operation_unref(op);
      }
      requestList();
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
      // Read before the state is overwritten, to pick the log line; a second FAILED or TERMINATED
      // after Gone logs nothing.
      const bool wasReady = _state == State::Ready;
      if (_state == State::Gone) return;
      _state = State::Gone;
      if (wasReady) {
        vane::log("the sound server went away; other applications' audio is no longer known");
      } else {
        vane::log("no sound server reachable (%s); other applications' audio is not known",
                  pa_strerror(pa_context_errno(_context)));
      }
      // Nothing plays through a server that is gone, and no call holds the
      // game's sound any more.
      settle(false, false);
      break;
    }
    default:
      break;
  }
}

void SoundServerWatch::requestList() {
  if (_state != State::Ready) return;
  // One list at a time, since the _seen flags collect a single listing: an event during it sets
  // _listAgain, and the end of the list starts a fresh one.
  if (_listing) {
    _listAgain = true;
    return;
  }
  _seenOther = false;
  _seenPhone = false;
  pa_operation* op = pa_context_get_sink_input_info_list(_context, Callbacks::listed, this);
  // If the request cannot be sent, _listing stays false and the next event tries again.
  if (!op) return;
  pa_operation_unref(op);
  _listing = true;
}

void SoundServerWatch::streamListed(const pa_sink_input_info* info, int eol) {
  // A nonzero eol ends the list (positive) or reports a failure (negative); info only counts while
  // eol is 0.
  if (eol != 0) {
    _listing = false;
    // A list ending after the server went away is dropped, so it cannot undo the settle(false,
    // false) of the state change.
    if (_state != State::Ready) return;
    if (eol < 0) {
      // The server answered, with a failure: the start waits no longer, and
      // what was last known stands.
      _answered = true;
      return;
    }
    if (_listAgain) {
      // What was collected may be stale already: ask for the whole list again.
      _listAgain = false;
      requestList();
      return;
    }
    _answered = true;
    // For example, another process's playing music stream plus a corked phone-role stream give
    // settle(true, true).
    settle(_seenOther, _seenPhone);
    return;
  }
  if (!info) return;
  const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  if (pid && _ourPid == pid) return;  // the game's own streams
  const char* role = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_ROLE);
  if (role && std::strcmp(role, "phone") == 0) _seenPhone = true;
  // A phone-role stream counts even when corked; other audio needs a stream that is not corked.
  if (!info->corked) _seenOther = true;
}

void SoundServerWatch::settle(bool otherAudio, bool phone) {
  // onChange is called only on a change: identical lists in a row stay silent.
  if (otherAudio == _otherAudio && phone == _phone) return;
  _otherAudio = otherAudio;
  _phone = phone;
  if (!onChange) return;
  const auto handler = onChange;  // a copy: it may replace itself
  handler();
}

}  // namespace host
}  // namespace vane
