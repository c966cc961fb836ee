// The action manager's per-frame work: N nodes, each running a move, a
// sequence of two moves and an eased move, stepped once per frame. The
// s_per_action counter is the time per action per frame (printed in ns).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/foundation/ReleasePool.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Node.h"

namespace {

constexpr int kActionsPerNode = 3;
// Long enough that no action finishes while the benchmark runs.
constexpr float kForever = 1e9f;

void BM_ActionManagerUpdate(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  vane::FrameReleasePool pool("bench actions");
  auto* manager = new vane::ActionManager();
  std::vector<vane::Node*> all;
  all.reserve(nodes);
  for (int i = 0; i < nodes; ++i) {
    vane::Node* node = vane::Node::create();
    node->retain();
    node->setActionManager(manager);
    node->onEnter();
    node->runAction(vane::MoveBy::create(kForever, vane::Vec2(1e6f, 0)));
    node->runAction(vane::Sequence::create(vane::MoveBy::create(kForever, vane::Vec2(0, 1e6f)),
                                           vane::MoveBy::create(kForever, vane::Vec2(0, -1e6f)), nullptr));
    node->runAction(vane::EaseSineIn::create(vane::MoveTo::create(kForever, vane::Vec2(500, 500))));
    all.push_back(node);
  }
  pool.clear();

  for (auto _ : state) {
    manager->update(1.0f / 60);
  }
  benchmark::DoNotOptimize(all.front()->getPosition());
  state.counters["s_per_action"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * nodes * kActionsPerNode,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

  for (vane::Node* node : all) {
    node->cleanup();
    node->release();
  }
  manager->release();
}
BENCHMARK(BM_ActionManagerUpdate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
