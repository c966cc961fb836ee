#pragma once
// The backends of GLSurface, one source file each.
#include <memory>
#include <string>

#include "engine/platform/host/GLSurface.h"

namespace vane {
namespace host {

std::unique_ptr<GLSurface> createWindowSurface(const SurfaceSettings& settings, int width, int height,
                                               std::string* error, const SurfaceBuffers& buffers);
std::unique_ptr<GLSurface> createHeadlessSurface(const SurfaceSettings& settings, int width, int height,
                                                 std::string* error, const SurfaceBuffers& buffers);

}  // namespace host
}  // namespace vane
