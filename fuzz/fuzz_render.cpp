// Rendering and the director's core under the callbacks they run: each input
// is a sequence of calls on a texture cache of the input's own (synchronous
// and asynchronous loads, unbinds, removals, the loader stopped, the cache
// itself let go), textures, program states of the input's own (uniform
// values and callbacks, the program given again), mesh commands drawn by
// hand or queued in the renderer with any state, texture and buffers, the
// renderer's own frames and the director's, and the foundation around them:
// the director's timing and pause, its view's design size and scissor,
// timers, touches, dispatcher listeners, a script engine whose node events
// and a text delegate whose notices run calls. Every callback's body is
// calls of the whole table, on any object the input holds: an async
// completion that removes or reloads textures or lets go of the cache, a
// uniform callback that gives its own state another program, a script
// engine removed from inside its own event.
//
// After each top-level call the books are checked: every async request is
// answered once (never after it was unbound or its cache let go), with a
// texture exactly when its file decodes; the cache counts at least the
// requests still due; states keep live programs; the renderer is between
// frames with no group open; a node runs exactly while under the running
// scene; the script engine is the one set. At the end every request due is
// answered and no node outlives the input. A broken book aborts.
//
// Input: 4-byte calls (opcode, a, b, c); the table is in render/RenderCalls.cpp
// and render/FoundationCalls.cpp. A call that installs a callback takes the
// next 1-4 calls of its own sequence as the callback's body.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/ImageEncoder.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/scene/Scene.h"
#include "render/RenderWorld.h"

using namespace vane;
using namespace vane::fuzzrender;

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libSDL2\nleak:libEGL\nleak:libGLX\nleak:libglapi\nleak:swrast_dri\n"
         "leak:libgallium\nleak:libLLVM\nleak:libX11\nleak:libfontconfig\n";
}

extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

namespace {

std::string writePng(const std::string& path, int side, uint8_t shade) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < side * side; ++i) rgba.insert(rgba.end(), {shade, 0, 255, 255});
  std::string error;
  if (!host::ImageEncoder::writePng(path, side, side, rgba.data(), &error)) {
    std::fprintf(stderr, "fuzz_render: %s\n", error.c_str());
    std::abort();
  }
  return path;
}

std::string writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// Each reading a frame later than the last: every frame asked for runs.
class SteppingClock : public host::Clock {
 public:
  double now() const override { return _now += 1.0 / 60; }

 private:
  mutable double _now = 1000.0;
};

SteppingClock g_clock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("DOTVANE_VIDEO", "headless", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  g_fix = new Fixtures();
  char dir[] = "/tmp/vane-fuzz-render-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_fix->dir = dir;
  setenv("MESA_SHADER_CACHE_DISABLE", "false", 0);
  setenv("MESA_SHADER_CACHE_DIR", (g_fix->dir + "/shader-cache").c_str(), 0);
  setenv("XDG_DATA_HOME", dir, 1);

  host::SurfaceSettings settings;
  settings.backend = host::VideoBackend::Headless;
  VNEAGLView::setSurfaceSettings(settings);
  Director* director = Director::getInstance();
  director->setClock(&g_clock);
  // Multisampled, so that each frame presented is resolved first.
  VNEAGLView* eagl = VNEAGLView::viewWithFrame(Rect(0, 0, 48, 48), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8,
                                               false, nullptr, true, 4);
  director->setOpenGLView(GLView::createWithEAGLView(eagl));
  g_fix->scene = Scene::create();
  g_fix->scene->retain();
  director->runWithScene(g_fix->scene);
  // The first frame only starts the clock.
  director->drawScene();
  director->drawScene();
  if (!g_fix->scene->isRunning()) std::abort();

  // Files that decode first (g_fix->goodFiles of them), then ones that do not.
  g_fix->files = {writePng(g_fix->dir + "/a.png", 4, 10), writePng(g_fix->dir + "/b.png", 8, 200),
                  writeFile(g_fix->dir + "/bad.png", std::string("\x89PNG\r\n\x1a\nbroken", 14)),
                  g_fix->dir + "/missing.png"};
  g_fix->goodFiles = 2;

  // One quad: position (3 floats) and colour (4 bytes) per vertex.
  struct Vertex {
    float x, y, z;
    uint8_t r, g, b, a;
  };
  const Vertex vertices[4] = {{-1, -1, 0, 255, 0, 0, 255}, {1, -1, 0, 0, 255, 0, 255},
                              {1, 1, 0, 0, 0, 255, 255},   {-1, 1, 0, 255, 255, 255, 255}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  glGenBuffers(1, &g_fix->vertexBuffer);
  glGenBuffers(1, &g_fix->indexBuffer);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, g_fix->vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_fix->indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  {
    World world(data, size);
    world.run();
  }
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  return 0;
}
