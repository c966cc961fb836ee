// The dotvane program. Until the frame loop exists it only checks that an
// OpenGL ES 2.0 context can be made, headless or not.
#include <cstdio>
#include <string>

#include "engine/platform/host/HeadlessGL.h"

int main() {
  vane::host::HeadlessGL gl;
  std::string error;
  if (!gl.create(540, 960, &error)) {
    std::fprintf(stderr, "dotvane: %s\n", error.c_str());
    return 1;
  }
  std::printf("dotvane: OpenGL ES context ready (540x960)\n");
  return 0;
}
