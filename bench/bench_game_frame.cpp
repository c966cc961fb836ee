// The game's own frames: the real board scene (its 1080x1920 design shown on a
// headless 540x960 view, the size of the game's window),
// stepped at a fixed 60 frames a second, fingers through SDL's event queue as
// on the device. Three runs, each one measured frame per iteration:
//   still - the board waiting for a finger;
//   path  - a finger dragging a path back and forth between two cells;
//   merge - the frames of a merge's hops and new numbers (the board is shown
//           afresh, off the clock, for the next one).
// Two times per frame: the main thread's CPU time (the benchmark's own time:
// the engine's and the game's work and the driver's vertex work; other
// processes on the machine are left out) and the whole process's CPU time,
// which adds what the software rasteriser's threads spend filling pixels.
// After the runs: medians of both, the 99th percentile over the median of
// the main thread's, and still over moving.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/EventSource.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Scene.h"
#include "game/AppDelegate.h"
#include "game/BoardRules.h"
#include "game/GameLayer.h"
#include "game/RandomSource.h"
#include "game/UserDataStore.h"
#include "tests/support/FrameDriver.h"

namespace {

constexpr int kWidth = 1080;  // the design, which touches are given in
constexpr int kHeight = 1920;
constexpr int kViewWidth = 540;
constexpr int kViewHeight = 960;
constexpr float kDelta = 1.0f / 60;

std::map<std::string, std::vector<double>> g_samples;  // main-thread seconds per frame, by run
std::map<std::string, std::vector<double>> g_process;  // whole-process seconds per frame, by run

// CPU time of every thread of the process, in seconds.
double processSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct FrameTime {
  double thread = 0;   // the main thread's CPU seconds
  double process = 0;  // the whole process's CPU seconds
};

// Design coordinates of a cell's centre on the 1080x1920 screen.
vane::Vec2 centreOf(int x, int y) { return vane::Vec2(200.0f + 170.0f * x, 680.0f + 170.0f * y); }

void pushFinger(Uint32 type, const vane::Vec2& design, SDL_FingerID finger = 1) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = finger;
  e.tfinger.x = design.x / kWidth;
  e.tfinger.y = 1.0f - design.y / kHeight;
  SDL_PushEvent(&e);
}

class Board {
 public:
  Board() {
    // A home of its own: the board's preferences, saved round and logs stay
    // out of the caller's folders.
    char dir[] = "/tmp/vane-bench-game-XXXXXX";
    if (mkdtemp(dir)) _home = dir;
    setenv("HOME", _home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_PICTURES_DIR"}) {
      setenv(name, _home.c_str(), 1);
    }
    _driver = new vane::test::FrameDriver(kDelta, kViewWidth, kViewHeight);
    AppDelegate::configureView(_driver->view(), vane::ApplicationProtocol::Platform::IPHONE);
    AppDelegate::addSearchPaths(vane::DisplayLanguage::ENGLISH);
    vane::host::EventSource::shared()->reset();
    std::string error;
    if (!vane::host::EventSource::shared()->start(&error)) std::fprintf(stderr, "events: %s\n", error.c_str());
    setRandomSource(&_random);
  }

  // Shows a played-looking board with a 3 and a 4 side by side at the bottom
  // left (a merge), saved afresh each time.
  bool open() {
    BoardRules::Board board = BoardRules::makeEmptyBoard();
    const int values[][3] = {{0, 0, 3}, {1, 0, 4}, {2, 0, 1}, {3, 1, 2}, {4, 4, 6}, {2, 3, 5},
                             {0, 4, 2}, {1, 2, 7}, {3, 3, 1}, {4, 0, 3}, {2, 2, 2}};
    for (const auto& v : values) board[v[0]][v[1]] = v[2];
    UserDataStore::getInstance()->saveRound(BoardRules::boardToString(board), 120, 3, 10);
    vane::Scene* scene = GameLayer::createScene();
    _layer = static_cast<GameLayer*>(scene->getChildByTag(GameLayer::kSceneTag));
    vane::Director* director = _driver->director();
    if (director->getRunningScene()) {
      director->replaceScene(scene);
    } else {
      director->runWithScene(scene);
    }
    return settle(100000);
  }

  // Frames until the board takes input; frames spent waiting for the loader
  // thread do not count against the limit.
  bool settle(int limit) {
    vane::TextureCache* cache = _driver->director()->getTextureCache();
    for (int i = 0; i < limit;) {
      _driver->runFrames(1);
      if (_layer->isInputEnabled() && !_layer->isApplyingPath()) return true;
      if (cache->getPendingAsyncCount() > 0) {
        std::this_thread::yield();
      } else {
        ++i;
      }
    }
    return false;
  }

  // One drawn frame (finished by the driver before it returns), timed on
  // this thread's and the process's CPU clocks.
  FrameTime frame() {
    const double thread = vane::bench::threadSeconds();
    const double process = processSeconds();
    _driver->runFrames(1);
    return {vane::bench::threadSeconds() - thread, processSeconds() - process};
  }
  void frames(int n) { _driver->runFrames(n); }

  GameLayer* layer() const { return _layer; }

 private:
  std::string _home;
  vane::test::FrameDriver* _driver = nullptr;  // lives as long as the process
  GameLayer* _layer = nullptr;
  SeededRandomSource _random{2026};
};

Board& board() {
  static Board* b = [] {
    auto* made = new Board();
    if (!made->open()) {
      std::fprintf(stderr, "the board never took input\n");
      std::exit(1);
    }
    return made;
  }();
  return *b;
}

void record(benchmark::State& state, const std::string& run, const FrameTime& time) {
  state.SetIterationTime(time.thread);
  g_samples[run].push_back(time.thread);
  g_process[run].push_back(time.process);
}

void BM_GameFrameStill(benchmark::State& state) {
  Board& b = board();
  b.frames(5);
  for (auto _ : state) record(state, "still", b.frame());
}

// Down on the 2 in the middle, then over and back between its empty
// neighbour and itself: the path grows and shrinks every frame.
void BM_GameFramePath(benchmark::State& state) {
  Board& b = board();
  pushFinger(SDL_FINGERDOWN, centreOf(2, 2));
  b.frames(1);
  bool out = false;
  for (auto _ : state) {
    out = !out;
    pushFinger(SDL_FINGERMOTION, out ? centreOf(2, 1) : centreOf(2, 2));
    record(state, "path", b.frame());
  }
  pushFinger(SDL_FINGERUP, centreOf(2, 2));
  b.frames(1);
  if (!b.settle(2000)) state.SkipWithError("the board did not settle after the path");
}

// Merges the 3 into the 4 and times every frame until the board takes input
// again; then the board is shown afresh, off the clock.
void BM_GameFrameMerge(benchmark::State& state) {
  Board& b = board();
  bool animating = false;
  int merges = 0;
  for (auto _ : state) {
    if (!animating) {
      state.PauseTiming();
      pushFinger(SDL_FINGERDOWN, centreOf(0, 0));
      b.frames(1);
      pushFinger(SDL_FINGERMOTION, centreOf(1, 0));
      b.frames(1);
      pushFinger(SDL_FINGERUP, centreOf(1, 0));
      animating = true;
      state.ResumeTiming();
    }
    record(state, "merge", b.frame());
    if (b.layer()->isInputEnabled() && !b.layer()->isApplyingPath()) {
      state.PauseTiming();
      animating = false;
      ++merges;
      // The same board again for the next merge.
      if (!b.open()) state.SkipWithError("the board did not come back");
      state.ResumeTiming();
    }
  }
  // A path the board did not take would end after one frame each time.
  state.counters["frames_per_merge"] = merges ? static_cast<double>(state.iterations()) / merges : 0.0;
}

BENCHMARK(BM_GameFrameStill)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFramePath)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrameMerge)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\ngame_frame: CPU us per frame of the main thread [of the whole process], %dx%d headless,"
              " fixed 1/60 s steps\n", kViewWidth, kViewHeight);
  std::vector<std::pair<std::string, double>> values;
  std::map<std::string, double> medians;
  for (const char* run : {"still", "path", "merge"}) {
    const std::vector<double>& s = g_samples[run];
    const double med = vane::bench::median(s);
    const double p99 = vane::bench::quantile(s, 0.99);
    const double process = vane::bench::median(g_process[run]);
    medians[run] = med;
    std::printf("%-6s frames %4zu  median %8.1f [%8.1f]  p99 %8.1f  p99/median %5.2f (goal <= 1.5)\n", run,
                s.size(), med * 1e6, process * 1e6, p99 * 1e6, med > 0 ? p99 / med : 0.0);
    values.push_back({std::string(run) + "_median_us", med * 1e6});
    values.push_back({std::string(run) + "_process_median_us", process * 1e6});
    values.push_back({std::string(run) + "_p99_over_median", med > 0 ? p99 / med : 0.0});
  }
  const double moving = std::min(medians["path"], medians["merge"]);
  const double ratio = moving > 0 ? medians["still"] / moving : 0.0;
  std::printf("still/moving %.2f (goal < 0.5; moving = the cheaper of path and merge)\n", ratio);
  values.push_back({"still_over_moving", ratio});
  vane::bench::summary("game_frame", values);
  return 0;
}
