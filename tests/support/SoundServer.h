#pragma once
// A private sound server for a test, in a folder of its own, and the other
// "applications" that play on it: child processes the test starts and ends.
// Each dies with the test process too, so a failing or crashing test leaves
// no server or player running.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vane {
namespace test {

// A started program; ended (terminated, then killed) when the object goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { end(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `args` (args[0] a path) with `env` added to ours (NAME=value),
  // its output into `logFile` (or nowhere); with `withInput` the test
  // writes its standard input through send().
  bool start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
             const std::string& logFile = "", bool withInput = false);
  bool running();
  bool send(const std::string& text);
  void closeInput();
  // Terminates it and waits (killing it when it does not go in time).
  void end();
  pid_t pid() const { return _pid; }

 private:
  pid_t _pid = -1;
  int _input = -1;
};

class PrivateSoundServer {
 public:
  static bool available();
  // Starts the server with its runtime folder, home and socket in `folder`;
  // false with a reason when it does not take connections in time.
  bool start(const std::string& folder, std::string* error);
  // "unix:<socket>", for PULSE_SERVER.
  std::string address() const { return "unix:" + _socket; }
  void stop() { _process.end(); }

 private:
  ChildProcess _process;
  std::string _socket;
};

}  // namespace test
}  // namespace vane
