#include "support/WindowChecks.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/ScopedEnv.h"
#include "support/XvfbDisplay.h"

extern char** environ;

namespace vane {
namespace test {

namespace {
// Set in the child: it runs the checks themselves.
const char* kChildMark = "VANE_WINDOW_CHECKS_CHILD";
}  // namespace

void checkOnVirtualDisplay(const std::function<void()>& checks, const std::string& screen) {
  if (std::getenv(kChildMark)) {
    checks();
    return;
  }
  if (!XvfbDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the window backend is untested";
  XvfbDisplay display;
  std::string error;
  ASSERT_TRUE(display.start(&error, screen)) << error;
  ScopedEnv env;
  env.set("DISPLAY", display.name().c_str());
  env.set("WAYLAND_DISPLAY", nullptr);
  env.set("SDL_VIDEODRIVER", "x11");
  env.set(kChildMark, "1");
  // What SDL's and the X libraries' exit leaves is theirs, not the checks'.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
  env.set("ASAN_OPTIONS", asanOptions.c_str());
  // The test program started afresh with only this test, not forked: a
  // fork keeps the GL driver's state of earlier tests without its worker
  // threads, and a headless context made there would wait on them forever.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string exe = "/proc/self/exe";
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  char* argv[] = {exe.data(), filter.data(), nullptr};
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window checks failed:\n" << output;
}

}  // namespace test
}  // namespace vane
