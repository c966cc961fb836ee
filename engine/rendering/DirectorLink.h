#pragma once
// What rendering reads from the director: the tops of its matrix stacks, the
// window size, the frame clock, the renderer it owns, and the stack reset the
// state tracker asks for. Rendering sits below the director, so the director
// fills these in when it starts (and clears them when it goes); until then the
// defaults below apply (identity matrices, empty window, no renderer).
#include <functional>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Size.h"

namespace vane {

class Renderer;

class DirectorLink {
 public:
  std::function<Mat4()> projectionMatrix;
  std::function<Mat4()> modelViewMatrix;
  std::function<Size()> winSize;
  std::function<unsigned()> totalFrames;
  std::function<double()> animationInterval;
  std::function<Renderer*()> renderer;
  std::function<void()> resetMatrixStacks;

  static DirectorLink& get();
  // Back to the defaults (the director calls it when it is purged).
  static void reset();

  Mat4 getProjection() const { return projectionMatrix ? projectionMatrix() : Mat4::IDENTITY; }
  Mat4 getModelView() const { return modelViewMatrix ? modelViewMatrix() : Mat4::IDENTITY; }
  Size getWinSize() const { return winSize ? winSize() : Size(0, 0); }
  unsigned getTotalFrames() const { return totalFrames ? totalFrames() : 0u; }
  double getAnimationInterval() const { return animationInterval ? animationInterval() : 1.0 / 60; }
  Renderer* getRenderer() const { return renderer ? renderer() : nullptr; }
  void resetStacks() const {
    if (resetMatrixStacks) resetMatrixStacks();
  }
};

}  // namespace vane
