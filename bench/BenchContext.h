#pragma once
// The one headless GL context a benchmark program draws into, made on first
// use at the given size; each call makes it current with its framebuffer and
// viewport and tells the state tracker to forget what it believed bound.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/foundation/Configuration.h"
#include "engine/gl/GLExtensions.h"
#include "engine/platform/host/HeadlessGL.h"
#include "engine/rendering/GLStateTracker.h"

namespace vane {
namespace bench {

inline host::HeadlessGL& headlessContext(int width, int height) {
  static host::HeadlessGL* gl = nullptr;
  if (!gl) {
    gl = new host::HeadlessGL();
    std::string error;
    if (!gl->create(width, height, &error)) {
      std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
      std::exit(1);
    }
    Configuration::getInstance()->gatherGPUInfo();
  }
  gl->makeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, gl->framebuffer());
  glViewport(0, 0, width, height);
  GLStateTracker::invalidate();
  return *gl;
}

}  // namespace bench
}  // namespace vane
