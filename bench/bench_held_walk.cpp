// What walking a batch's children over a held copy costs a still frame: the
// batch's own walk (a copy of its child list, each child retained for the
// walk) against the same updates called straight over the sprites.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchContext.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"

namespace {

// Builds a batch of `count` sprites that all share one 1x1 white texture, in a 64x64 headless
// context so the texture can be uploaded.
struct StillBatch {
  vane::SpriteBatchNode* batch = nullptr;
  std::vector<vane::Sprite*> sprites;

  explicit StillBatch(int count) {
    vane::bench::headlessContext(64, 64);
    auto* texture = new vane::Texture2D();
    const unsigned char pixel[4] = {255, 255, 255, 255};
    texture->initWithData(pixel, sizeof pixel, vane::Texture2D::PixelFormat::RGBA8888, 1, 1, vane::Size(1, 1));
    batch = vane::SpriteBatchNode::createWithTexture(texture, count);
    batch->retain();
    texture->release();
    for (int i = 0; i < count; ++i) {
      vane::Sprite* sprite = vane::Sprite::createWithTexture(texture);
      // Sprites are laid out in rows of 64: sprite 130 sits at (2, 2).
      sprite->setPosition(static_cast<float>(i % 64), static_cast<float>(i / 64));
      batch->addChild(sprite);
      sprites.push_back(sprite);
    }
    // Clearing the pool before timing drops the references that `create` calls left in it, so they
    // do not pile up and are not freed during a timed loop.
    vane::ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    // One untimed walk first, so the timed frames are still frames with no pending first-draw
    // work.
    batch->draw(nullptr, vane::Mat4::IDENTITY, 0);
  }
  ~StillBatch() { batch->release(); }
};

void BM_BatchWalkHeld(benchmark::State& state) {
  StillBatch still(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A null renderer: only the batch's walk over its children is measured, with no command
    // submission.
    still.batch->draw(nullptr, vane::Mat4::IDENTITY, 0);
    benchmark::ClobberMemory();
  }
  // kIsIterationInvariantRate multiplies by the iteration count and kInvert turns the rate into
  // time per sprite. For example, 10000 sprites at 1 ms per iteration gives 100 ns per sprite.
  state.counters["ns_per_sprite"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_BatchWalkStraight(benchmark::State& state) {
  StillBatch still(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Walks the same sprite pointers directly, with no copy of the child list and no retain or
    // release per child. The gap against BM_BatchWalkHeld is the cost of the held copy.
    for (vane::Sprite* sprite : still.sprites) sprite->updateTransform();
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_sprite"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

BENCHMARK(BM_BatchWalkHeld)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BatchWalkStraight)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
