#pragma once
// What rendering reads from the director: the tops of its matrix stacks, the
// window size, the frame clock, the renderer it owns, the stack reset the state
// tracker asks for, the scheduler that runs the texture cache's async pump and
// the content scale text textures are drawn at. The director's header lives in
// foundation, but the director itself is the one knot above rendering (it owns
// the renderer and the texture cache, cmake/layers.txt): rendering never calls
// it, it reads these, which the director fills in when it starts (and clears
// when it goes). Until then the defaults below apply (identity matrices, empty
// window, no renderer, no scheduler, a scale of 1), and rendering works, and is
// tested, without a director.
#include <functional>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Size.h"

namespace vane {

class Renderer;
class Scheduler;
class TextureCache;

class DirectorLink {
 public:
  std::function<Mat4()> projectionMatrix;
  std::function<Mat4()> modelViewMatrix;
  std::function<Size()> winSize;
  std::function<unsigned()> totalFrames;
  std::function<double()> animationInterval;
  std::function<Renderer*()> renderer;
  std::function<void()> resetMatrixStacks;
  std::function<Scheduler*()> scheduler;
  std::function<float()> contentScaleFactor;
  std::function<TextureCache*()> textureCache;

  static DirectorLink& get();
  // Back to the defaults (the director calls it when it is purged).
  static void reset();

  Mat4 getProjection() const { return projectionMatrix ? projectionMatrix() : Mat4::IDENTITY; }
  Mat4 getModelView() const { return modelViewMatrix ? modelViewMatrix() : Mat4::IDENTITY; }
  Size getWinSize() const { return winSize ? winSize() : Size(0, 0); }
  unsigned getTotalFrames() const { return totalFrames ? totalFrames() : 0u; }
  double getAnimationInterval() const { return animationInterval ? animationInterval() : 1.0 / 60; }
  Renderer* getRenderer() const { return renderer ? renderer() : nullptr; }
  Scheduler* getScheduler() const { return scheduler ? scheduler() : nullptr; }
  float getContentScaleFactor() const { return contentScaleFactor ? contentScaleFactor() : 1.0f; }
  TextureCache* getTextureCache() const { return textureCache ? textureCache() : nullptr; }
  void resetStacks() const {
    if (resetMatrixStacks) resetMatrixStacks();
  }
};

}  // namespace vane
