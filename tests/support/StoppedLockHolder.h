#pragma once
// A child process that takes the exclusive lock (flock) of a folder and then
// stops itself, as another copy of the game stopped with Ctrl-Z while it
// writes its preferences. It is killed when the object goes.
#include <sys/types.h>

#include <string>

namespace vane {
namespace test {

class StoppedLockHolder {
 public:
  explicit StoppedLockHolder(const std::string& folder);
  ~StoppedLockHolder();
  StoppedLockHolder(const StoppedLockHolder&) = delete;
  StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

  // The child holds the lock and is stopped.
  bool holdsTheLockStopped() const { return _locked && _stopped; }
  // Ends the child, which lets the lock go.
  void kill();

 private:
  pid_t _pid = -1;
  bool _locked = false;
  bool _stopped = false;
};

}  // namespace test
}  // namespace vane
