#include "support/XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace vane {
namespace test {

namespace {
const char* kXvfb = "/usr/bin/Xvfb";
}

bool XvfbDisplay::available() { return access(kXvfb, X_OK) == 0; }

bool XvfbDisplay::start(std::string* error, const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) {
    *error = "pipe failed";
    return false;
  }
  // Xvfb picks a free display and writes its number to descriptor 3. It
  // gets no other descriptor of ours: a server holding a test's pipe open
  // would keep that test waiting for it.
  // -noreset: the server would otherwise reset when its last client leaves,
  // and a test opening the display again during that reset is refused.
  std::vector<std::string> args = {kXvfb,           "-displayfd", "3",       "-screen", "0",
                                   screen,          "-nolisten",  "tcp",     "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  // Nor our output: a caller reading it through a pipe would wait for the server.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(&_pid, kXvfb, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    _pid = -1;
    *error = std::string("cannot start Xvfb: ") + std::strerror(rc);
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    *error = "Xvfb did not report a display";
    return false;
  }
  _name = ":" + number;
  return true;
}

XvfbDisplay::~XvfbDisplay() {
  if (_pid > 0) {
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
  }
}

}  // namespace test
}  // namespace vane
