/*
 * Forks a child that opens the folder, takes flock LOCK_EX, reports the outcome as one byte over a
 * pipe and stops itself with SIGSTOP. The parent reads that byte, then waits with WUNTRACED to see
 * the stop. kill() sends SIGKILL, which ends even a stopped child, and reaps it.
 */
#include "support/StoppedLockHolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vane {
namespace test {

StoppedLockHolder::StoppedLockHolder(const std::string& folder) {
  int ready[2];
  // Without a pipe, _pid stays -1 and both flags stay false.
  if (pipe(ready) != 0) return;
  _pid = fork();
  if (_pid == 0) {
    // Only calls that are safe in the child of a threaded process.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    raise(SIGSTOP);
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  _locked = _pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
  close(ready[0]);
  int status = 0;
  _stopped = _locked && waitpid(_pid, &status, WUNTRACED) == _pid && WIFSTOPPED(status);
}

StoppedLockHolder::~StoppedLockHolder() { kill(); }

void StoppedLockHolder::kill() {
  if (_pid <= 0) return;
  ::kill(_pid, SIGKILL);
  waitpid(_pid, nullptr, 0);
  _pid = -1;
}

}  // namespace test
}  // namespace vane
