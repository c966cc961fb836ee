#pragma once
// Usage analytics and remote parameters, kept on this machine: each event
// (time, name, label) is appended as one line to a log in the state folder,
// and the remote parameters are read from a property list in the
// preferences folder. Refresh results reach their delegate from the kit's
// per-frame tick, on the main thread, as a networked kit's would.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/LivenessToken.h"
#include "engine/foundation/Ref.h"

namespace vane {
namespace host {

class AnalyticsKit {
 public:
  using Parameters = std::map<std::string, std::string>;

  // Told when a parameter refresh has finished. A kit holds its delegates
  // weakly: one destroyed before its refresh is due is not told.
  class ConfigUpdateDelegate {
   public:
    ConfigUpdateDelegate() = default;
    // A copy is a delegate of its own, with no refresh asked.
    ConfigUpdateDelegate(const ConfigUpdateDelegate&) {}
    ConfigUpdateDelegate& operator=(const ConfigUpdateDelegate&) { return *this; }
    virtual ~ConfigUpdateDelegate() = default;
    // `parameters`: the set now in force; `tag`: the number given to the refresh.
    virtual void onRemoteParametersUpdated(const Parameters& parameters, int tag) = 0;

   private:
    friend class AnalyticsKit;
    LivenessToken _liveness;  // a copy gets a token of its own
  };

  // The object whose tick the game schedules every frame. Once its kit is
  // gone it ticks nothing.
  class TickDelegate : public Ref {
   public:
    explicit TickDelegate(AnalyticsKit* kit)
        : _kit(kit), _kitAlive(kit ? kit->_liveness.watch() : LivenessToken::Watch()) {}
    void tick(float dt);

   private:
    AnalyticsKit* _kit;
    LivenessToken::Watch _kitAlive;
  };

  // Event names longer than this are ignored, as are empty ones.
  static constexpr size_t kMaxEventIdLength = 128;

  // The shared kit: its log is "analytics.log" in the state folder, its
  // parameters "remote-parameters.plist" in the preferences folder (a
  // dictionary of texts or integers).
  static AnalyticsKit* shared();

  AnalyticsKit(std::string logFile, std::string parametersFile);

  // When on, every recorded line is also written to the engine log.
  void setLogEnabled(bool enabled) { _logEnabled = enabled; }
  // Events are recorded from here on. The local kit needs no key; an empty
  // one is fine.
  void startWithAppkey(const std::string& appKey, const std::string& channel);
  bool isStarted() const { return _started; }

  void tick(float dt);
  void onEnterBackground();
  void onEnterForeground();
  void onTerminate();

  // Records `id` with `label` (empty when none). Ignored before the start,
  // and for an empty id or one longer than kMaxEventIdLength.
  void event(const std::string& id, const std::string& label = std::string());

  // Reads the parameters file now; at the next tick the result comes into
  // force and `delegate` is told. An unreadable file keeps the parameters in force (logged); a
  // missing one is an empty set.
  void updateConfig(ConfigUpdateDelegate* delegate, int tag);
  // `delegate` is told of none of the refreshes it asked for (those under
  // way at this tick included); the parameters still come into force.
  void withdrawConfigDelegate(ConfigUpdateDelegate* delegate);
  // The parameter's text, or empty when the key has none.
  std::string getConfigParams(const std::string& key) const;

  // One line of the log, without its newline: time, name and label joined
  // by tabs; tabs, newlines and backslashes in a name or label are escaped.
  static std::string formatLine(const std::string& time, const std::string& id, const std::string& label);

  const std::string& logFile() const { return _logFile; }
  const std::string& parametersFile() const { return _parametersFile; }

 private:
  void record(const std::string& id, const std::string& label);
  // Says a failure to keep events, unless it is the one said last.
  void noteLogFault(const std::string& fault);

  struct PendingRefresh {
    ConfigUpdateDelegate* delegate;
    LivenessToken::Watch delegateAlive;  // of the delegate's own token; none for no delegate
    int tag;
    bool readable;         // false: the parameters in force stay
    Parameters parameters;  // the set read, put in force at the tick
  };

  std::string _logFile;
  std::string _parametersFile;
  bool _logEnabled = true;
  bool _started = false;
  // The last failure to keep an event, said once until the log works again.
  std::string _logFault;
  Parameters _parameters;
  std::vector<PendingRefresh> _pending;
  // The refreshes the tick tells now, walked by index: a delegate may
  // withdraw itself or another, or ask for a refresh (due at the next tick).
  std::vector<PendingRefresh> _due;
  bool _ticking = false;
  // A delegate may let go of the kit while it is told.
  LivenessToken _liveness;
};

}  // namespace host
}  // namespace vane
