#pragma once
// Named notifications on the main thread: observers register for a name and
// are called synchronously, in the order they registered, with the poster's
// user info. Names match byte for byte; nothing is queued for a later
// observer.
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/DataValue.h"
#include "engine/foundation/LivenessToken.h"

namespace vane {
namespace host {

struct Notification {
  std::string name;
  ValueMap userInfo;  // empty when the poster passed none
};

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  // The process-wide centre, created on first use.
  static NotificationCenter* defaultCenter();

  NotificationCenter() = default;
  // The observers leave the list before their functions are destroyed:
  // a capture may remove other observers as it goes.
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Returns a token for removeObserver; never 0.
  int addObserver(const std::string& name, Observer observer);
  // Unknown tokens are ignored. An observer removed while a notification is
  // being delivered is not called for the rest of that delivery. What the
  // observer captured goes once it is out of the list: a destructor there
  // may add or remove observers.
  void removeObserver(int token);
  // Calls every observer of `name`; the number called. An observer that
  // deletes the centre (or its owner) ends the delivery there.
  int post(const std::string& name, const ValueMap& userInfo = ValueMap());

  size_t observerCount(const std::string& name) const;

 private:
  struct Entry {
    int token;
    std::string name;
    Observer observer;
  };
  std::vector<Entry> _entries;
  int _nextToken = 1;
  LivenessToken _liveness;  // read after each observer
};

}  // namespace host
}  // namespace vane
