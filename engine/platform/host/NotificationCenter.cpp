#include "engine/platform/host/NotificationCenter.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/DeferredRelease.h"

namespace vane {
namespace host {

NotificationCenter* NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter();  // lives as long as the process
  return center;
}

NotificationCenter::~NotificationCenter() {
  _liveness.end();  // a delivery under way stops here
  std::vector<Entry> entries;
  entries.swap(_entries);
}

int NotificationCenter::addObserver(const std::string& name, Observer observer) {
  const int token = _nextToken++;
  _entries.push_back(Entry{token, name, std::move(observer)});
  return token;
}

void NotificationCenter::removeObserver(int token) {
  // The observer's captures may remove other observers when they go: the
  // entry leaves the list first, and its function is destroyed once this
  // call is done with the list.
  DeferredRelease::Guard deferring;
  auto it = std::find_if(_entries.begin(), _entries.end(), [token](const Entry& e) { return e.token == token; });
  if (it == _entries.end()) return;
  Observer observer = std::move(it->observer);
  _entries.erase(it);
  DeferredRelease::destroy(std::move(observer));
}

int NotificationCenter::post(const std::string& name, const ValueMap& userInfo) {
  const Notification notification{name, userInfo};
  // Observers may add or remove observers while being called: walk the
  // tokens taken before the first call and look each one up again.
  std::vector<int> tokens;
  for (const Entry& e : _entries) {
    if (e.name == name) tokens.push_back(e.token);
  }
  int called = 0;
  const LivenessToken::Watch watch = _liveness.watch();
  for (int token : tokens) {
    auto it = std::find_if(_entries.begin(), _entries.end(), [token](const Entry& e) { return e.token == token; });
    if (it == _entries.end()) continue;
    // The entry may go while it runs, or the centre with it.
    callAsCopy(it->observer, notification);
    ++called;
    if (!watch.alive()) break;
  }
  return called;
}

size_t NotificationCenter::observerCount(const std::string& name) const {
  return static_cast<size_t>(
      std::count_if(_entries.begin(), _entries.end(), [&name](const Entry& e) { return e.name == name; }));
}

}  // namespace host
}  // namespace vane
