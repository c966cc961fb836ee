/*
 * ChildProcess starts programs with fork and execve, wiring standard input to a pipe or /dev/null
 * and output to a log opened for appending. It keeps the pid so running() can reap the child and
 * end() can send SIGTERM, escalating to SIGKILL after 10 s. PrivateSoundServer builds on it: it
 * makes run and home folders and launches PulseAudio with no configuration, a null sink and an
 * anonymous unix socket. It then polls that socket until it accepts, the server exits, or 30 s
 * pass.
 */
#include "support/SoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace vane {
namespace test {

namespace {

// Fixed absolute paths; available() requires both to be executable.
const char* const kServer = "/usr/bin/pulseaudio";
const char* const kPlayer = "/usr/bin/paplay";

// Far beyond a server's start on a busy machine; only a hang reaches it.
constexpr auto kStartBound = std::chrono::seconds(30);

// A successful connect is the readiness test; the socket is closed at once.
bool accepts(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // address is zeroed and the copy stops one byte short, so a long path is cut off but stays
  // terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool ChildProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& logFile, bool withInput) {
  // Ending any earlier child first means one object tracks at most one process.
  end();
  int pipeFds[2] = {-1, -1};
  // O_CLOEXEC keeps both ends out of other children; the dup2 copy made in this child does not
  // carry the flag.
  if (withInput && pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  // Everything the child needs is made before the fork: after it only
  // calls safe in a child of a threaded process.
  std::vector<std::string> strings = args;
  std::vector<char*> argv;
  for (std::string& a : strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  // The extra variables are appended after the inherited ones, not merged into them.
  for (const std::string& e : env) envStrings.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  // An empty logFile sends the child's output to /dev/null.
  const std::string out = logFile.empty() ? "/dev/null" : logFile;
  // Taken before the fork so the child can compare against it below.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The child goes when the test process goes, however it goes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl ran, the death signal was never armed; a changed parent pid
    // catches that and the child exits.
    if (getppid() != parent) _exit(127);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(withInput ? pipeFds[0] : devnull, 0);
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(log, 1);
    dup2(log, 2);
    // execve returns only on failure, and the child then exits with 127.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  _pid = pid;
  // The parent keeps only the write end and closes the read end it handed to the child.
  if (withInput) {
    close(pipeFds[0]);
    _input = pipeFds[1];
  }
  return true;
}

bool ChildProcess::running() {
  if (_pid <= 0) return false;
  // WNOHANG returns the pid only once the child has exited, reaping it, and 0 while it still runs.
  if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
    _pid = -1;
    return false;
  }
  return true;
}

bool ChildProcess::send(const std::string& text) {
  // A partial write counts as failure, as does a missing input pipe.
  return _input >= 0 && write(_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::closeInput() {
  if (_input >= 0) close(_input);
  // Reset to -1 so a second call, or end() after it, does nothing.
  _input = -1;
}

void ChildProcess::end() {
  closeInput();
  if (_pid <= 0) return;
  kill(_pid, SIGTERM);
  // After SIGTERM it polls every 10 ms for up to 10 s, then sends SIGKILL and waits, so no zombie
  // is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(_pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  _pid = -1;
}

bool PrivateSoundServer::available() { return access(kServer, X_OK) == 0 && access(kPlayer, X_OK) == 0; }

bool PrivateSoundServer::start(const std::string& folder, std::string* error) {
  const std::string run = folder + "/run", home = folder + "/home";
  // Results are ignored; an existing folder is fine, and any other failure shows up as the server
  // not coming up.
  mkdir(run.c_str(), 0700);
  mkdir(home.c_str(), 0700);
  _socket = run + "/native";
  // No configuration read, no device opened: one silent sink, one socket
  // that any client may use.
  const std::vector<std::string> args = {kServer,
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--use-pid-file=no",
                                         "--realtime=no",
                                         "--high-priority=no",
                                         "--log-target=stderr",
                                         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + _socket,
                                         "--load=module-null-sink"};
  // HOME, the runtime paths and the config folder all point into the test folder, away from the
  // user's own.
  const std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + run, "PULSE_RUNTIME_PATH=" + run,
                                        "XDG_CONFIG_HOME=" + home + "/config"};
  if (!_process.start(args, env, folder + "/server.log")) {
    *error = "cannot start the sound server";
    return false;
  }
  // Each pass tries the socket first, then checks whether the server exited or the 30 s bound
  // passed; either way the child is ended and the error names the log.
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  while (!accepts(_socket)) {
    if (!_process.running() || std::chrono::steady_clock::now() > deadline) {
      _process.end();
      *error = "the sound server did not come up; see " + folder + "/server.log";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace test
}  // namespace vane
