/*
 * Keeps one shared animation cache, created on first use and released by a teardown hook at the
 * animations stage.
 */
#include "engine/scene/AnimationCache.h"
#include "engine/foundation/TeardownHooks.h"

namespace vane {

AnimationCache* AnimationCache::s_instance = nullptr;

AnimationCache* AnimationCache::getInstance() {
  // After destroyInstance, the next call creates a fresh, empty cache.
  if (!s_instance) s_instance = new AnimationCache();
  return s_instance;
}

namespace {
// Dropped when the director is purged.
const TeardownHook kTeardown(TeardownStage::kAnimations, [] { AnimationCache::destroyInstance(); });
}  // namespace

void AnimationCache::destroyInstance() {
  safeRelease(s_instance);
  s_instance = nullptr;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
  // A null animation is ignored.
  if (animation) _animations.insert(name, animation);
}

void AnimationCache::removeAnimation(const std::string& name) { _animations.erase(name); }

}  // namespace vane
