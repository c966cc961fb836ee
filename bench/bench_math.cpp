// The per-node, per-frame matrix work of the renderer: composing a node's
// transform with its parent's and moving its quad's corners.
#include <benchmark/benchmark.h>

#include "engine/foundation/Mat4.h"

namespace {

// A fixed parent with rotation, translation and scale, so the benchmarks never work on an identity
// matrix.
vane::Mat4 parentTransform() {
  vane::Mat4 m;
  vane::Mat4::createRotationZ(0.3f, &m);
  m.translate(540, 960, 0);
  m.scale(1.5f, 1.5f, 1);
  return m;
}

void BM_Mat4Multiply(benchmark::State& state) {
  const vane::Mat4 parent = parentTransform();
  vane::Mat4 local;
  local.translate(12, 34, 0);
  for (auto _ : state) {
    vane::Mat4 world;
    vane::Mat4::multiply(parent, local, &world);
    benchmark::DoNotOptimize(world);
    // Changing an input every iteration keeps the compiler from computing the product once outside
    // the loop.
    local.m[12] += 1e-3f;
  }
}
BENCHMARK(BM_Mat4Multiply);

void BM_Mat4TransformQuad(benchmark::State& state) {
  const vane::Mat4 world = parentTransform();
  vane::Vec3 corners[4] = {{0, 0, 0}, {0, 64, 0}, {64, 0, 0}, {64, 64, 0}};
  for (auto _ : state) {
    vane::Vec3 out[4];
    for (int i = 0; i < 4; ++i) world.transformPoint(corners[i], &out[i]);
    benchmark::DoNotOptimize(out);
    // Makes the four stores into out count as visible memory writes every iteration, so they are
    // not dropped.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Mat4TransformQuad);

void BM_Mat4Inverse(benchmark::State& state) {
  const vane::Mat4 world = parentTransform();
  for (auto _ : state) {
    // Each iteration starts from a fresh copy of world, so any change inverse() makes to inv never
    // carries into the next one.
    vane::Mat4 inv = world;
    benchmark::DoNotOptimize(inv.inverse());
    benchmark::DoNotOptimize(inv);
  }
}
BENCHMARK(BM_Mat4Inverse);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
