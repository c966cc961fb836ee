// Runs the dotvane program itself, headless, the way a user starts it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/linux/UserDefault.h"
#include "game/UserDataStore.h"
#include "game/platform/AppController.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"
#include "support/StoppedLockHolder.h"
#include "support/XvfbDisplay.h"

// Last: its macros (None, Status) would clash with names above.
#include <X11/Xlib.h>

extern char** environ;

namespace {

constexpr int kExitNotSaved = AppController::kExitNotSaved;

struct Outcome {
  int exitCode = -1;
  std::string errors;
};

// Starts the program with the environment of the tests plus `overrides`
// ("" unsets); its standard error (and standard output too when
// `withOutput`) goes to the pipe whose reading end `*output` receives.
pid_t startProgram(const std::map<std::string, std::string>& overrides, bool withOutput, int* output) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (overrides.count(name) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : overrides) {
    if (!value.empty()) env.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  if (withOutput) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string exe = DOTVANE_EXECUTABLE;
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  *output = pipeFds[0];
  return spawned == 0 ? pid : -1;
}

// The program with the environment of the tests plus `overrides` ("" unsets);
// `errors` holds its standard error, and its standard output too with
// `withOutput`.
Outcome runProgram(const std::map<std::string, std::string>& overrides, bool withOutput = false) {
  int output = -1;
  const pid_t pid = startProgram(overrides, withOutput, &output);
  Outcome outcome;
  if (output < 0) return outcome;
  char buffer[4096];
  ssize_t n;
  while ((n = read(output, buffer, sizeof buffer)) > 0) outcome.errors.append(buffer, static_cast<size_t>(n));
  close(output);
  if (pid < 0) return outcome;
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// Every test runs in a home of its own (tests/CMakeLists.txt): a folder the
// environment leaves to the caller would let the program write into the
// user's own files.
TEST(TestHome, EveryFolderTheProgramMayWriteToIsInsideIt) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_NE(std::string(home).find("/testhome/"), std::string::npos) << home;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_PICTURES_DIR"}) {
    const char* value = std::getenv(name);
    ASSERT_NE(value, nullptr) << name;
    EXPECT_EQ(std::string(value).rfind(std::string(home) + "/", 0), 0u) << name << "=" << value;
  }
}

// Bad places for the program's files: one line that names the place, and a
// failure exit, before anything is drawn.
TEST(Program, BadFoldersStopItAtStartWithOneLine) {
  vane::test::ScratchDir scratch;
  const std::string empty = scratch.mkdir("empty");
  struct Case {
    const char* label;
    std::map<std::string, std::string> env;
    std::string named;
  } cases[] = {
      {"missing resources", {{"DOTVANE_RESOURCES", "/no/such/dotvane/resources"}}, "/no/such/dotvane/resources"},
      {"empty resources", {{"DOTVANE_RESOURCES", empty}}, empty},
      {"screen in a missing folder", {{"DOTVANE_SCREEN", "/no/such/dotvane/shots/a.png"}}, "/no/such/dotvane/shots"},
      {"screen is a folder", {{"DOTVANE_SCREEN", empty}}, empty},
      // A name with a terminal escape and a newline is quoted with both escaped.
      {"resources named with control bytes", {{"DOTVANE_RESOURCES", "/no/such/\x1b[2J\ndotvane"}},
       "/no/such/\\x1b[2J\\x0adotvane"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.env["DOTVANE_VIDEO"] = "headless";
    c.env["DOTVANE_FRAMES"] = "2";
    const Outcome run = runProgram(c.env);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.rfind("dotvane: ", 0), 0u) << run.errors;
    EXPECT_EQ(run.errors.find('\x1b'), std::string::npos) << run.errors;
  }
}

TEST(Program, AGoodStartRunsItsFramesAndWritesTheScreen) {
  vane::test::ScratchDir scratch;
  const std::string screen = scratch.at("screen.png");
  const Outcome run = runProgram({{"DOTVANE_VIDEO", "headless"}, {"DOTVANE_FRAMES", "3"}, {"DOTVANE_SCREEN", screen}});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(access(screen.c_str(), R_OK), 0);
}

// Another copy of the game, stopped while it holds the preferences lock,
// does not freeze this one: its first save gives up after a bounded wait
// (saying so once) and a termination signal still ends it promptly, with
// the code that says the preferences were not saved.
TEST(Program, ATerminationSignalEndsItPromptlyWhileAStoppedProcessHoldsThePreferencesLock) {
  vane::test::ScratchDir scratch;
  scratch.mkdir("config");
  const std::string prefs = scratch.mkdir("config/dotvane");
  vane::test::StoppedLockHolder holder(prefs);
  ASSERT_TRUE(holder.holdsTheLockStopped());
  int output = -1;
  const pid_t pid = startProgram({{"DOTVANE_VIDEO", "headless"},
                                  {"DOTVANE_FRAMES", "1000000"},
                                  {"XDG_CONFIG_HOME", scratch.at("config")},
                                  {"XDG_DATA_HOME", scratch.mkdir("data")},
                                  {"XDG_CACHE_HOME", scratch.mkdir("cache")},
                                  {"XDG_STATE_HOME", scratch.mkdir("state")}},
                                 true, &output);
  ASSERT_GT(pid, 0);
  // Whatever fails below, the program does not outlive the test.
  struct Reaper {
    pid_t pid;
    bool ended = false;
    ~Reaper() {
      if (ended) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{pid};
  const std::string locked = "is locked by another process";
  std::string text;
  auto readFor = [&](double seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      pollfd p{output, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(output, buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
    }
  };
  // The launch writes the install date: the first save meets the lock.
  readFor(30, [&] { return text.find(locked) != std::string::npos; });
  ASSERT_NE(text.find(locked), std::string::npos) << text;

  kill(pid, SIGTERM);
  const auto signalled = std::chrono::steady_clock::now();
  int status = 0;
  pid_t ended = 0;
  readFor(60, [&] { return (ended = waitpid(pid, &status, WNOHANG)) == pid; });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  close(output);
  ASSERT_EQ(ended, pid) << "still running 60 s after SIGTERM:\n" << text;
  reaper.ended = true;
  // Far from the second or so that ending takes under the sanitizers on a
  // busy machine: this guards against a program that does not end (a save
  // waiting for the lock again is the preferences store's own test).
  EXPECT_LT(seconds, 15.0);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), kExitNotSaved) << "the changes were never written:\n" << text;
  size_t lines = 0;
  for (size_t at = text.find(locked); at != std::string::npos; at = text.find(locked, at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << "one line while the lock stays taken:\n" << text;
}

// A run ends its audio on the way out: no complaint about a device left
// open (the recording's header is checked by the game_recording test). A
// run too short to set up its sound does not open the device at exit just
// to ask whether music plays: nothing is recorded.
TEST(Program, AudioIsClosedOnTheWayOut) {
  struct Case {
    const char* frames;
    bool recorded;
  } cases[] = {{"3", false}, {"240", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    vane::test::ScratchDir scratch;
    const std::string recording = scratch.at("recording.wav");
    const std::string conf =
        scratch.write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + recording + "\n");
    const Outcome run = runProgram({{"DOTVANE_VIDEO", "headless"}, {"DOTVANE_FRAMES", c.frames},
                                    {"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf}});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("AL lib"), std::string::npos) << run.errors;
    EXPECT_EQ(access(recording.c_str(), F_OK) == 0, c.recorded);
  }
}

// A machine without a sound device (here: the sound system configured with
// none): the audio libraries' own complaints are held back, the music that
// cannot start (the start screen's, by frame ~320) says nothing more, and
// the one line about it is the program's.
TEST(Program, WithoutASoundDeviceOneLineSaysSo) {
  vane::test::ScratchDir scratch;
  const std::string noDevices = scratch.write("asound.conf", "");
  const Outcome run = runProgram({{"DOTVANE_VIDEO", "headless"},
                                  {"DOTVANE_FRAMES", "360"},
                                  {"ALSOFT_DRIVERS", "alsa"},
                                  {"ALSA_CONFIG_PATH", noDevices}},
                                 true);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  std::vector<std::string> aboutAudio;
  std::istringstream lines(run.errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("audio") != std::string::npos || line.find("sound") != std::string::npos ||
        line.find("AL") != std::string::npos) {
      aboutAudio.push_back(line);
    }
  }
  ASSERT_EQ(aboutAudio.size(), 1u) << run.errors;
  EXPECT_EQ(aboutAudio[0], "vane: no audio output device; the game runs silent");
}

// A user the password database does not know, with no HOME and no XDG
// folders (as in some containers): the game runs but keeps nothing, and
// never puts its files in the folder it was started from.
TEST(Program, WithoutAHomeNothingIsWrittenWhereItWasStarted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to run as a user without a home";
  uid_t stranger = 54321;
  while (getpwuid(stranger)) ++stranger;
  vane::test::ScratchDir scratch;
  const std::string cwd = scratch.mkdir("started-here");
  chmod(scratch.path().c_str(), 0755);
  chmod(cwd.c_str(), 0777);
  const std::string exe = DOTVANE_EXECUTABLE;
  std::vector<std::string> env = {"DOTVANE_VIDEO=headless", "ALSOFT_DRIVERS=null", "DOTVANE_FRAMES=3", "PATH=/usr/bin:/bin"};
  // The driver settings every test gets (tests/CMakeLists.txt) come along:
  // without them the rasteriser's threads are still at work at exit, where
  // the leak checker's tracer has crashed on a 2-core machine.
  for (const char* keep : {"DOTVANE_RESOURCES", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "LP_NUM_THREADS",
                           "MESA_SHADER_CACHE_DISABLE"}) {
    if (const char* value = getenv(keep)) env.push_back(std::string(keep) + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    if (chdir(cwd.c_str()) == 0 && setgid(stranger) == 0 && setuid(stranger) == 0) execve(exe.c_str(), argv, envp.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitNotSaved) << "nothing could be kept";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(cwd)) left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// The program started headless (unless the overrides say otherwise) for a long run, its standard output and
// error gathered; killed at the end of the scope unless it ended.
class RunningProgram {
 public:
  explicit RunningProgram(std::map<std::string, std::string> overrides) {
    overrides.emplace("DOTVANE_VIDEO", "headless");
    overrides.emplace("DOTVANE_FRAMES", "1000000");
    _pid = startProgram(overrides, true, &_output);
  }
  ~RunningProgram() {
    if (_output >= 0) close(_output);
    if (_pid <= 0 || _ended) return;
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return _pid; }
  const std::string& text() const { return _text; }

  // Gathers output until `done` or, as a guard against a hang only, until
  // `seconds` have passed; whether `done` held.
  bool readUntil(const std::function<bool()>& done, double seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      pollfd p{_output, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(_output, buffer, sizeof buffer);
      if (n > 0) _text.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  bool says(const std::string& what) {
    return readUntil([&] { return _text.find(what) != std::string::npos; });
  }
  // The signal mask of `field` ("SigCgt", "SigIgn") in the process's status.
  unsigned long long signalMask(const char* field) const {
    std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
      if (line.compare(0, key.size(), key) == 0) return std::stoull(line.substr(key.size()), nullptr, 16);
    }
    return 0;
  }
  static unsigned long long bit(int signal) { return 1ull << (signal - 1); }
  // Whether a library whose name holds one of `names` is loaded.
  bool loads(std::initializer_list<const char*> names) const {
    std::ifstream maps("/proc/" + std::to_string(_pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
      for (const char* name : names) {
        if (line.find(name) != std::string::npos) return true;
      }
    }
    return false;
  }
  bool catches(int signal) const { return (signalMask("SigCgt") & bit(signal)) != 0; }

  // Waits for the end (sending `signal` every few milliseconds meanwhile
  // when it is not 0); the exit code, or 128 + the signal that ended it,
  // or -1 when it did not end within the guard of `seconds`.
  int exitCode(int signal = 0, double seconds = 60) {
    int status = 0;
    const bool ended = readUntil(
        [&] {
          if (waitpid(_pid, &status, WNOHANG) == _pid) return true;
          if (signal != 0) kill(_pid, signal);
          return false;
        },
        seconds);
    if (!ended) return -1;
    _ended = true;
    readUntil([] { return false; }, 0.2);  // what was still in the pipe
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t _pid = -1;
  int _output = -1;
  bool _ended = false;
  std::string _text;
};

// The signals are caught from the start of main: one that comes while the
// game is still starting (here: while the GL driver loads, as its view is
// being made) closes it as one during play does, with the line that says so
// and exit code 0.
TEST(ProgramSignals, ATerminationSignalDuringTheStartClosesItWithItsLine) {
  RunningProgram program({});
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(program.readUntil([&] { return program.loads({"libEGL_mesa", "_dri.so", "libgallium"}); }))
      << "the GL driver was never seen loading:\n" << program.text();
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.exitCode(), 0) << program.text();
  EXPECT_NE(program.text().find("SIGTERM: the game closes"), std::string::npos) << program.text();
}

// A touch script named by the environment that is a FIFO nobody writes to:
// the start does not wait on it. It is refused with one line and the run
// stops before it starts, as for any script that cannot be played. (Sound
// time: a second or two; the guard is a minute.)
TEST(Program, ATouchScriptThatIsNoRegularFileIsRefusedAtOnce) {
  vane::test::ScratchDir dir;
  const std::string fifo = dir.at("touches.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  RunningProgram program({{"DOTVANE_TOUCH_SCRIPT", fifo}});
  ASSERT_GT(program.pid(), 0);
  EXPECT_EQ(program.exitCode(), 1) << program.text();
  const std::string line = "cannot read the touch script " + fifo + ": it is a FIFO, not a regular file";
  const size_t at = program.text().find(line);
  EXPECT_NE(at, std::string::npos) << program.text();
  EXPECT_EQ(program.text().find(line, at + 1), std::string::npos) << "said once: " << program.text();
}

// Signals that go on coming while the game closes (an impatient Ctrl-C
// after a SIGTERM) do not cut the saving short: the exit code is still the
// one of a closed game.
TEST(ProgramSignals, MoreSignalsWhileItClosesDoNotEndItEarly) {
  RunningProgram program({});
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(program.readUntil([&] { return program.catches(SIGTERM); })) << program.text();
  kill(program.pid(), SIGTERM);
  ASSERT_TRUE(program.says("SIGTERM: the game closes")) << program.text();
  EXPECT_EQ(program.exitCode(SIGINT), 0) << program.text();
}

// Started under nohup (SIGHUP ignored), the game keeps ignoring it: the
// terminal closing does not end it, a SIGTERM later still does.
TEST(ProgramSignals, StartedIgnoringTheHangUpItKeepsIgnoringIt) {
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
  RunningProgram program({});
  sigaction(SIGHUP, &before, nullptr);
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(program.readUntil([&] { return program.catches(SIGTERM); })) << program.text();
  EXPECT_FALSE(program.catches(SIGHUP));
  EXPECT_NE(program.signalMask("SigIgn") & RunningProgram::bit(SIGHUP), 0u);
  kill(program.pid(), SIGHUP);
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.exitCode(), 0) << program.text();
  EXPECT_NE(program.text().find("SIGTERM: the game closes"), std::string::npos) << program.text();
  EXPECT_EQ(program.text().find("SIGHUP"), std::string::npos) << program.text();
}

// The id ("0x...") of the game's window on `display`, empty while there is none.
std::string gameWindowOn(const std::string& display) {
  std::string window;
  FILE* tree = popen(("xwininfo -display " + display + " -root -tree 2>/dev/null").c_str(), "r");
  if (!tree) return window;
  char line[512];
  while (window.empty() && std::fgets(line, sizeof line, tree)) {
    const std::string text = line;
    const size_t id = text.find("0x");
    if (text.find("\"Dotvane\"") != std::string::npos && id != std::string::npos) {
      window = text.substr(id, text.find(' ', id) - id);
    }
  }
  pclose(tree);
  return window;
}

// The game's window on a virtual X display, killed by the server (as a
// user's xkill does): the connection breaks under the game, which closes as
// when its window is closed, with the audio device closed first, and ends
// with 0, never in the audio library's complaint or abort. (Sound time: a
// few seconds, some 25 under the sanitizers, where the window's shaders are
// compiled afresh; each wait's guard is three minutes.)
TEST(Program, AWindowKilledByTheServerClosesTheGameWithItsAudio) {
  constexpr double kStartGuardSeconds = 180;
  if (!vane::test::XvfbDisplay::available() || access("/usr/bin/xkill", X_OK) != 0 ||
      access("/usr/bin/xwininfo", X_OK) != 0) {
    GTEST_SKIP() << "needs Xvfb, xkill and xwininfo";
  }
  vane::test::XvfbDisplay display;
  std::string error;
  ASSERT_TRUE(display.start(&error)) << error;
  RunningProgram program({{"DOTVANE_VIDEO", "window"}, {"DISPLAY", display.name()}});
  ASSERT_GT(program.pid(), 0);
  std::string window;
  ASSERT_TRUE(program.readUntil(
      [&] {
        window = gameWindowOn(display.name());
        if (!window.empty()) return true;
        usleep(100000);
        return false;
      },
      kStartGuardSeconds))
      << "no window came:\n" << program.text();
  // The device is opened before the sound server is looked for (and the
  // tests' server is never there): once that is said, the device is open.
  ASSERT_TRUE(program.readUntil([&] { return program.text().find("no sound server reachable") != std::string::npos; },
                                kStartGuardSeconds))
      << program.text();
  ASSERT_EQ(std::system(("xkill -display " + display.name() + " -id " + window + " >/dev/null 2>&1").c_str()), 0);
  // The loss is noticed at the game's next call to the window system, which
  // may come only after the rest of its start: the same guard as the start's.
  EXPECT_EQ(program.exitCode(0, kStartGuardSeconds), 0) << program.text();
  EXPECT_NE(program.text().find("the connection to the window system was lost: the game closes"), std::string::npos)
      << program.text();
  EXPECT_EQ(program.text().find("not closed"), std::string::npos) << program.text();
}

// The game's window destroyed by another program while the connection stays
// (a window manager's kill): the refused requests that follow end the game
// as a closed window does, the round on the board saved and the audio
// closed, with 0, not in the window library's default "BadWindow" exit and
// the audio library's abort. (Sound time: some seconds, 30 or more under the
// sanitizers; each wait's guard is three minutes.)
TEST(Program, AWindowDestroyedByAnotherProgramClosesTheGameWithTheRoundSaved) {
  constexpr double kGuardSeconds = 180;
  if (!vane::test::XvfbDisplay::available() || access("/usr/bin/xwininfo", X_OK) != 0) {
    GTEST_SKIP() << "needs Xvfb and xwininfo";
  }
  vane::test::XvfbDisplay display;
  std::string error;
  ASSERT_TRUE(display.start(&error)) << error;
  vane::test::ScratchDir home;
  {
    // The guide seen: play goes straight to the board.
    vane::test::ScopedEnv config("XDG_CONFIG_HOME", home.at("config").c_str());
    vane::UserDefault::destroyInstance();
    UserDataStore::getInstance()->setWatchGuide(true);
    vane::UserDefault::destroyInstance();
  }
  // A tap on play once the start screen has grown its button (frame ~440):
  // a new round on the board.
  const std::string script = home.at("touches.txt");
  std::ofstream(script) << "470 down 1 200 590\n473 up 1 200 590\n";
  RunningProgram program({{"DOTVANE_VIDEO", "window"},
                          {"DISPLAY", display.name()},
                          {"DOTVANE_TOUCH_SCRIPT", script},
                          {"XDG_CONFIG_HOME", home.at("config")},
                          {"XDG_STATE_HOME", home.at("state")}});
  ASSERT_GT(program.pid(), 0);
  const std::string analytics = home.at("state/dotvane/analytics.log");
  ASSERT_TRUE(program.readUntil(
      [&] {
        std::ifstream log(analytics);
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (text.find("game_newround") != std::string::npos) return true;
        usleep(100000);
        return false;
      },
      kGuardSeconds))
      << "no round started:\n" << program.text();
  // The board's transition over (a second at most).
  program.readUntil([] { return false; }, 3);
  const std::string window = gameWindowOn(display.name());
  ASSERT_FALSE(window.empty()) << program.text();
  Display* other = XOpenDisplay(display.name().c_str());
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, static_cast<Window>(std::stoul(window, nullptr, 16)));
  XSync(other, False);
  XCloseDisplay(other);
  EXPECT_EQ(program.exitCode(0, kGuardSeconds), 0) << program.text();
  const std::string line = "the game's window was destroyed by another program: the game closes";
  const size_t at = program.text().find(line);
  EXPECT_NE(at, std::string::npos) << program.text();
  EXPECT_EQ(program.text().find(line, at + 1), std::string::npos) << "said once: " << program.text();
  EXPECT_EQ(program.text().find("not closed"), std::string::npos) << program.text();
  // The round the game was playing, in the preferences it left.
  vane::test::ScopedEnv config("XDG_CONFIG_HOME", home.at("config").c_str());
  vane::UserDefault::destroyInstance();
  const std::string saved = UserDataStore::getInstance()->getRoundMapString();
  vane::UserDefault::destroyInstance();
  EXPECT_FALSE(saved.empty()) << "no round saved:\n" << program.text();
}

// A screen of 16 bits, where no RGBA8 visual exists: the game draws in a
// visual that screen has and runs to its end.
TEST(Program, AScreenOfSixteenBitsIsDrawnOn) {
  if (!vane::test::XvfbDisplay::available()) GTEST_SKIP() << "needs Xvfb";
  vane::test::XvfbDisplay display;
  std::string error;
  ASSERT_TRUE(display.start(&error, "540x960x16")) << error;
  // The GL driver keeps a little of the window surface it refused (in a
  // module unloaded at exit, where no suppression can name it): not the
  // game's to check here.
  const Outcome outcome = runProgram(
      {{"DOTVANE_VIDEO", "window"}, {"DISPLAY", display.name()}, {"DOTVANE_FRAMES", "20"}, {"ASAN_OPTIONS", "detect_leaks=0"}},
      true);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
}

// A disk too full for the preferences (here: a file size limit no
// preferences file fits under, which fails every write the way a full disk
// does): the run ends with the code that says the preferences were not
// saved, and one line at exit says so.
TEST(Program, AFailedFinalSaveEndsWithTheNotSavedCode) {
  // Both are inherited by the program started meanwhile: the limit, and
  // the ignored signal, so that a write past the limit fails instead.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit tiny = before;
  tiny.rlim_cur = 64;
  struct sigaction ignore {}, xfsz {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &xfsz), 0);
  // Preferences of its own: the launch has a first install date to save.
  vane::test::ScratchDir scratch;
  const std::string config = scratch.mkdir("config");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  RunningProgram program({{"DOTVANE_FRAMES", "3"}, {"XDG_CONFIG_HOME", config}});
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &xfsz, nullptr);
  ASSERT_GT(program.pid(), 0);
  EXPECT_EQ(program.exitCode(), kExitNotSaved) << program.text();
  const std::string& text = program.text();
  EXPECT_NE(text.find("could not all be written at exit"), std::string::npos) << text;
}

}  // namespace
