#include "engine/platform/host/OpenALExitGate.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace vane {
namespace host {
namespace {

std::atomic<bool> g_closed{false};
std::atomic<int> g_openSpans{0};
// The spans this thread holds: an exit called from inside one (a handler
// told during a load calls exit()) cannot wait for its own.
thread_local int t_heldSpans = 0;

void closeAtExit() {
  g_closed = true;
  // A span is a few OpenAL calls, and at most one decoded file's upload.
  while (g_openSpans.load() > t_heldSpans) std::this_thread::yield();
}

}  // namespace

OpenALExitGate::Span::Span() {
  // Registered once OpenAL is in use, after the library's own start, so
  // that it runs before the library's end.
  static const bool registered = std::atexit(closeAtExit) == 0;
  (void)registered;
  ++g_openSpans;
  if (g_closed) {
    --g_openSpans;
    return;
  }
  ++t_heldSpans;
  _open = true;
}

OpenALExitGate::Span::~Span() {
  if (!_open) return;
  --t_heldSpans;
  --g_openSpans;
}

bool OpenALExitGate::closed() { return g_closed; }

}  // namespace host
}  // namespace vane
