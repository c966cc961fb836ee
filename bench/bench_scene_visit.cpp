// Visiting static trees of nodes against the same trees with the root moved
// every frame. A still frame recomputes no matrix, so it must cost well under
// half of a frame where everything moved; the "still/moved" counter of the
// ratio benchmarks reports that fraction.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/foundation/ReleasePool.h"
#include "engine/scene/Node.h"

namespace {

// A tree of `count` nodes, eight children per node, each slightly moved and
// turned so that their matrices are not trivial.
vane::Node* buildTree(int count) {
  vane::Node* root = vane::Node::create();
  root->retain();
  std::vector<vane::Node*> open{root};
  int made = 1;
  for (size_t i = 0; made < count; ++i) {
    vane::Node* parent = open[i];
    for (int c = 0; c < 8 && made < count; ++c, ++made) {
      vane::Node* child = vane::Node::create();
      child->setContentSize(vane::Size(20, 20));
      child->setAnchorPoint(vane::Vec2(0.5f, 0.5f));
      child->setPosition(static_cast<float>(c * 3), static_cast<float>(made % 7));
      child->setRotation(static_cast<float>(made % 5));
      parent->addChild(child, c % 3 - 1);
      open.push_back(child);
    }
  }
  vane::ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  root->visit(nullptr, vane::Mat4::IDENTITY, 0);
  return root;
}

void visitTree(benchmark::State& state, bool moveRoot) {
  const int count = static_cast<int>(state.range(0));
  vane::Node* root = buildTree(count);
  float x = 0;
  for (auto _ : state) {
    if (moveRoot) root->setPositionX(x += 1.0f);
    root->visit(nullptr, vane::Mat4::IDENTITY, 0);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  root->release();
}

void BM_VisitStill(benchmark::State& state) { visitTree(state, false); }
void BM_VisitMoved(benchmark::State& state) { visitTree(state, true); }
BENCHMARK(BM_VisitStill)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_VisitMoved)->Arg(100)->Arg(1000)->Arg(10000);

// Both kinds of frame measured in the same run, alternating, so the ratio
// does not depend on the machine's load.
void BM_VisitStillOverMoved(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  vane::Node* root = buildTree(count);
  using Clock = std::chrono::steady_clock;
  Clock::duration still{}, moved{};
  float x = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    root->visit(nullptr, vane::Mat4::IDENTITY, 0);
    auto t1 = Clock::now();
    root->setPositionX(x += 1.0f);
    root->visit(nullptr, vane::Mat4::IDENTITY, 0);
    auto t2 = Clock::now();
    still += t1 - t0;
    moved += t2 - t1;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["still_ns_per_node"] =
      std::chrono::duration<double, std::nano>(still).count() / iterations / count;
  state.counters["moved_ns_per_node"] =
      std::chrono::duration<double, std::nano>(moved).count() / iterations / count;
  state.counters["still/moved"] = static_cast<double>(still.count()) / static_cast<double>(moved.count());
  root->release();
}
BENCHMARK(BM_VisitStillOverMoved)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
