/*
 * Keeps analytics as a tab-separated log file and serves remote parameters read from a
 * property-list file. event and the lifecycle calls write through record only after
 * startWithAppkey has run. Each line is appended with a single write, and a failure that persists
 * is logged once through noteLogFault. updateConfig reads the parameters file at once but queues
 * the result along with its delegate. tick later swaps each readable result into the live
 * parameters and tells its delegate, using liveness watches to skip delegates that were destroyed
 * or withdrawn, and getConfigParams reads from those live parameters.
 */
#include "engine/platform/host/AnalyticsKit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "engine/foundation/DataValue.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/host/PlistIO.h"

namespace vane {
namespace host {

namespace {

// Lifecycle reports go into the same log under this name.
constexpr const char* kSessionEvent = "_session";

// A tab inside an id becomes a backslash followed by t, so each line keeps exactly three
// tab-separated fields. All other bytes pass through unchanged.
std::string escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string nowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

}  // namespace

void AnalyticsKit::TickDelegate::tick(float dt) {
  // Forwards only while _kitAlive reports the kit alive, so a delegate that outlives the kit does
  // nothing.
  if (_kit && _kitAlive.alive()) _kit->tick(dt);
}

AnalyticsKit* AnalyticsKit::shared() {
  // Built on the first call from the state and preferences folders; every later call answers the
  // same object.
  static AnalyticsKit* kit =
      new AnalyticsKit(Paths::fileIn(Paths::stateDir(), "analytics.log"),
                       Paths::fileIn(Paths::preferencesDir(), "remote-parameters.plist"));
  return kit;
}

AnalyticsKit::AnalyticsKit(std::string logFile, std::string parametersFile)
    : _logFile(std::move(logFile)), _parametersFile(std::move(parametersFile)) {}

std::string AnalyticsKit::formatLine(const std::string& time, const std::string& id, const std::string& label) {
  return time + "\t" + escape(id) + "\t" + escape(label);
}

void AnalyticsKit::record(const std::string& id, const std::string& label) {
  const std::string line = formatLine(nowText(), id, label) + "\n";
  // The console line leaves out the time: formatLine with an empty time starts with a tab, and the
  // +1 steps past it.
  if (_logEnabled) vane::log("analytics: %s", formatLine("", id, label).c_str() + 1);
  if (_logFile.empty()) return;  // no folder to keep it in
  // The file is opened and closed for each line and created with mode 0600, so nothing stays open
  // between events.
  const int fd = ::open(_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    noteLogFault(std::string("cannot open ") + _logFile + ": " + std::strerror(errno));
    return;
  }
  // One write per line: with O_APPEND a line is never split by another writer.
  const ssize_t n = ::write(fd, line.data(), line.size());
  // A short write also counts as a failure. A full write clears the remembered fault, so the next
  // failure is reported again.
  if (n != static_cast<ssize_t>(line.size())) {
    noteLogFault(std::string("cannot write ") + _logFile + ": " + (n < 0 ? std::strerror(errno) : "short write"));
  } else {
    _logFault.clear();
  }
  ::close(fd);
}

void AnalyticsKit::noteLogFault(const std::string& fault) {
  // A fault that lasts would otherwise be said with every event.
  if (fault == _logFault) return;
  _logFault = fault;
  vane::log("analytics: %s; events are not kept while this lasts", fault.c_str());
}

void AnalyticsKit::startWithAppkey(const std::string&, const std::string& channel) {
  // Only the first call records the session start, as "start " followed by the channel.
  if (_started) return;
  _started = true;
  record(kSessionEvent, "start " + channel);
}

void AnalyticsKit::tick(float) {
  // Called again from a delegate: the refreshes due are already being told.
  if (_ticking || _pending.empty()) return;
  _ticking = true;
  // A delegate may ask for another refresh while it is told: that one waits
  // for the next tick.
  _due.swap(_pending);
  // A delegate may destroy the kit, after which no member may be touched, so the loop returns at
  // once without resetting _ticking or _due.
  const LivenessToken::Watch watch = _liveness.watch();
  for (size_t i = 0; i < _due.size(); ++i) {
    // An unreadable file's entry leaves the live parameters unchanged, yet its delegate is still
    // told.
    if (_due[i].readable) _parameters.swap(_due[i].parameters);
    // Read afresh: an earlier delegate may have withdrawn or destroyed this one.
    ConfigUpdateDelegate* delegate = _due[i].delegateAlive.alive() ? _due[i].delegate : nullptr;
    if (!delegate) continue;
    delegate->onRemoteParametersUpdated(_parameters, _due[i].tag);
    if (!watch.alive()) return;  // the delegate let go of the kit
  }
  _due.clear();
  _ticking = false;
}

void AnalyticsKit::withdrawConfigDelegate(ConfigUpdateDelegate* delegate) {
  if (!delegate) return;
  // A refresh may still be waiting or may be in delivery. Clearing its pointer in either list
  // makes tick skip it.
  for (std::vector<PendingRefresh>* list : {&_pending, &_due}) {
    for (PendingRefresh& refresh : *list) {
      if (refresh.delegate == delegate) refresh.delegate = nullptr;
    }
  }
}

void AnalyticsKit::onEnterBackground() {
  if (_started) record(kSessionEvent, "background");
}

void AnalyticsKit::onEnterForeground() {
  if (_started) record(kSessionEvent, "foreground");
}

void AnalyticsKit::onTerminate() {
  if (_started) record(kSessionEvent, "terminate");
}

void AnalyticsKit::event(const std::string& id, const std::string& label) {
  // Empty ids, ids longer than kMaxEventIdLength, and every event before start are dropped.
  if (!_started || id.empty() || id.size() > kMaxEventIdLength) return;
  record(id, label);
}

void AnalyticsKit::updateConfig(ConfigUpdateDelegate* delegate, int tag) {
  // The watch is taken now so that tick can tell whether the delegate died before its turn. A null
  // delegate is queued but skipped.
  PendingRefresh refresh{delegate, delegate ? delegate->_liveness.watch() : LivenessToken::Watch(), tag, true, {}};
  struct stat st;
  // A missing file still queues a readable, empty refresh, so the next tick empties the live
  // parameters.
  if (stat(_parametersFile.c_str(), &st) == 0) {
    const DataValue root = PlistIO::readFile(_parametersFile);
    if (root.getType() != DataValue::Type::MAP) {
      vane::log("analytics: %s is not a dictionary; the parameters stay as they were", _parametersFile.c_str());
      refresh.readable = false;
    } else {
      for (const auto& [key, value] : root.asValueMap()) {
        // Only string and integer values are kept, stored as text; other types are dropped.
        if (value.getType() == DataValue::Type::STRING || value.getType() == DataValue::Type::INTEGER) {
          refresh.parameters[key] = value.asString();
        }
      }
    }
  }
  _pending.push_back(std::move(refresh));
}

std::string AnalyticsKit::getConfigParams(const std::string& key) const {
  const auto it = _parameters.find(key);
  // An unknown key answers an empty string, the same as a key whose value is empty.
  return it == _parameters.end() ? std::string() : it->second;
}

}  // namespace host
}  // namespace vane
