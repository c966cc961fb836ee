#include "engine/platform/host/OpenALSpan.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace vane {
namespace host {
namespace {

std::atomic<bool> g_exiting{false};
std::atomic<int> g_openSpans{0};

void closeSpansAtExit() {
  g_exiting = true;
  // A span is a few OpenAL calls, under a lock that waits for nothing else.
  // One the exiting thread itself holds (exit() called from inside a span)
  // would never end: the caller is expected not to exit from there.
  while (g_openSpans.load() > 0) std::this_thread::yield();
}

}  // namespace

OpenALSpan::OpenALSpan() {
  // Registered once OpenAL is in use, after the library's own start, so
  // that it runs before the library's end.
  static const bool registered = std::atexit(closeSpansAtExit) == 0;
  (void)registered;
  ++g_openSpans;
  if (g_exiting) {
    --g_openSpans;
    return;
  }
  _open = true;
}

OpenALSpan::~OpenALSpan() {
  if (_open) --g_openSpans;
}

}  // namespace host
}  // namespace vane
