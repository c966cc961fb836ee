/*
 * Counts display refreshes for one callback: a run loop calls refresh on each link it holds, and
 * every frameInterval-th call fires it. addToRunLoop and invalidate keep _loop and the loop's list
 * in step.
 */
#include "engine/platform/host/DisplayLink.h"

#include "engine/foundation/CallAsCopy.h"
#include "engine/platform/host/RunLoop.h"

namespace vane {
namespace host {

int DisplayLink::frameIntervalFor(double seconds) {
  // The small bias keeps 1/30 s from truncating to 1 through rounding.
  const double refreshes = seconds * kRefreshRate + 1e-9;
  // Example: 1/30 s gives about 2.000000001, so 2; 0.01 s gives 0.6, so 1.
  if (!(refreshes >= 1.0)) return 1;  // also catches NaN
  if (refreshes > 1e6) return 1000000;
  return static_cast<int>(refreshes);
}

DisplayLink::DisplayLink(Callback callback) : _callback(std::move(callback)) {}

DisplayLink::~DisplayLink() { invalidate(); }

void DisplayLink::setFrameInterval(int interval) { _frameInterval = interval < 1 ? 1 : interval; }

void DisplayLink::addToRunLoop(RunLoop* loop) {
  if (_loop == loop) return;
  invalidate();
  _loop = loop;
  _refreshes = 0;
  if (_loop) _loop->addDisplayLink(this);
}

void DisplayLink::invalidate() {
  if (!_loop) return;
  RunLoop* loop = _loop;
  // Cleared before the loop is told, so any invalidate reached during the removal returns at once.
  _loop = nullptr;
  loop->removeDisplayLink(this);
}

bool DisplayLink::refresh() {
  if (!_loop) return false;
  if (++_refreshes < _frameInterval) return false;
  _refreshes = 0;
  callAsCopy(_callback);  // it may replace itself
  return true;
}

}  // namespace host
}  // namespace vane
