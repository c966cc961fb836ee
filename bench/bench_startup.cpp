// Start-up: from starting the program to its first frame, headless. Each run
// starts this program again as a child that does what the game's main does
// (surface, view, application delegate, first scene) and steps the main loop
// itself, reporting on a pipe, by the system-wide monotonic clock:
//   launched - the delegate has set up the game and made the first scene
//              (whose resources then load on the loader thread);
//   first    - the first frame was drawn;
//   ready    - the first frame drawn after the first screen's resources are
//              in (the launch screen's brand, or the board's sheets).
// The parent takes the time just before the spawn as the start. Reported:
// medians over the runs of the time to the first frame and to the ready
// frame, and the share of the time to the ready frame spent loading those
// resources (from "launched" until they are in). Wall time, so a busy
// machine adds to it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/foundation/Director.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Scene.h"
#include "game/AppDelegate.h"
#include "game/GameLayer.h"
#include "game/LaunchLayer.h"

extern char** environ;

namespace {

struct Marks {
  double launched = 0;
  double first = 0;
  double ready = 0;
};

// Whether the running scene's screen has its resources in.
bool firstScreenReady(vane::Scene* scene) {
  if (!scene) return false;
  if (auto* launch = dynamic_cast<LaunchLayer*>(scene->getChildByTag(LaunchLayer::kSceneTag))) {
    return launch->getStage() != LaunchLayer::Stage::Loading;
  }
  if (auto* board = dynamic_cast<GameLayer*>(scene->getChildByTag(GameLayer::kSceneTag))) {
    return board->resourcesLoaded();
  }
  return false;
}

// The child: the game's start, stepped here so the marks can be taken.
int runChild(int fd) {
  vane::host::SurfaceSettings settings;
  std::string error;
  if (!vane::host::GLSurface::settingsFromEnvironment(&settings, &error)) {
    std::fprintf(stderr, "start-up child: %s\n", error.c_str());
    return 1;
  }
  vane::VNEAGLView::setSurfaceSettings(settings);
  AppDelegate app;
  vane::VNEAGLView* eagl = vane::VNEAGLView::viewWithFrame(
      vane::GLView::mainScreenBounds(), vane::kEAGLColorFormatRGBA8, vane::kDepthFormat24Stencil8);
  vane::Director* director = vane::Director::getInstance();
  director->setOpenGLView(vane::GLView::createWithEAGLView(eagl));
  if (!app.applicationDidFinishLaunching()) return 1;
  Marks marks;
  marks.launched = vane::bench::monotonicSeconds();
  // A frame every millisecond or so until the first screen is whole; ten seconds at most.
  const double deadline = marks.launched + 10.0;
  while (vane::bench::monotonicSeconds() < deadline) {
    const unsigned before = director->getTotalFrames();
    director->mainLoop();
    const bool drew = director->getTotalFrames() != before;
    const double now = vane::bench::monotonicSeconds();
    if (drew && marks.first == 0) marks.first = now;
    if (drew && firstScreenReady(director->getRunningScene())) {
      marks.ready = now;
      break;
    }
    usleep(1000);
  }
  char line[128];
  const int n = std::snprintf(line, sizeof line, "%.9f %.9f %.9f\n", marks.launched, marks.first, marks.ready);
  if (write(fd, line, static_cast<size_t>(n)) != n) return 1;
  close(fd);
  // Leave at once: tearing down is not part of starting.
  _exit(0);
}

std::vector<double> g_first, g_ready, g_loadingShare;

// One child run; false when it did not report.
bool runOnce(Marks* marks, double* start) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  char self[] = "/proc/self/exe";
  char child[] = "--startup-child";
  std::vector<char*> argv = {self, child, const_cast<char*>(fd.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  *start = vane::bench::monotonicSeconds();
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  std::string out;
  char buffer[256];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return std::sscanf(out.c_str(), "%lf %lf %lf", &marks->launched, &marks->first, &marks->ready) == 3 &&
         marks->first > 0;
}

void BM_StartUp(benchmark::State& state) {
  // Preferences, caches, data and logs of the runs go to a home of their own.
  char dir[] = "/tmp/vane-bench-startup-XXXXXX";
  if (mkdtemp(dir)) {
    setenv("HOME", dir, 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_PICTURES_DIR"}) {
      setenv(name, dir, 1);
    }
  }
  for (auto _ : state) {
    Marks marks;
    double start = 0;
    if (!runOnce(&marks, &start)) {
      state.SkipWithError("the start-up child did not report a frame");
      return;
    }
    state.SetIterationTime(marks.first - start);
    g_first.push_back(marks.first - start);
    if (marks.ready > 0) {
      g_ready.push_back(marks.ready - start);
      g_loadingShare.push_back((marks.ready - marks.launched) / (marks.ready - start));
    }
  }
}
BENCHMARK(BM_StartUp)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--startup-child") == 0) return runChild(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double first = vane::bench::median(g_first);
  const double ready = vane::bench::median(g_ready);
  const double share = vane::bench::median(g_loadingShare);
  std::printf("\nstartup: wall ms from spawn, median of %zu runs, headless\n", g_first.size());
  std::printf("first frame %8.1f ms (goal < 500)\nfirst screen whole %8.1f ms (%zu runs), of which loading its"
              " resources %4.0f%%\n",
              first * 1e3, ready * 1e3, g_ready.size(), share * 100);
  vane::bench::summary("startup", {{"first_frame_ms", first * 1e3},
                                   {"ready_frame_ms", ready * 1e3},
                                   {"loading_share", share},
                                   {"runs", static_cast<double>(g_first.size())}});
  return 0;
}
