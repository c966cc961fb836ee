#pragma once
// A headless stage for the targets that draw what they parse: the director
// with an offscreen view and a running scene, a folder of this run's own for
// the files an input becomes, and frames drawn on demand.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/host/ImageEncoder.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Scene.h"

namespace vane {
namespace fuzz {

// The director on `clock`, drawing into an offscreen `side` x `side` view,
// which is returned retained.
inline GLView* openHeadlessView(host::Clock* clock, int side) {
  host::SurfaceSettings settings;
  settings.backend = host::VideoBackend::Headless;
  VNEAGLView::setSurfaceSettings(settings);
  Director* director = Director::getInstance();
  director->setClock(clock);
  VNEAGLView* eagl = VNEAGLView::viewWithFrame(Rect(0, 0, static_cast<float>(side), static_cast<float>(side)),
                                              kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
  if (!eagl) std::abort();
  GLView* view = GLView::createWithEAGLView(eagl);
  view->retain();
  director->setOpenGLView(view);
  return view;
}

class Stage {
 public:
  static constexpr int kWindow = 128;

  // `name` names the run's folder in /tmp.
  explicit Stage(const char* name) {
    setenv("DOTVANE_VIDEO", "headless", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    std::string pattern = std::string("/tmp/vane-fuzz-") + name + "-XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back(0);
    if (!mkdtemp(dir.data())) std::abort();
    _dir = dir.data();
    setenv("XDG_DATA_HOME", _dir.c_str(), 1);
    _view = openHeadlessView(&_clock, kWindow);
    _director = Director::getInstance();
    _scene = Scene::create();
    _director->runWithScene(_scene);
    frames(2);
  }

  const std::string& dir() const { return _dir; }
  Scene* scene() const { return _scene; }

  // The path of `name` in the run's folder, holding `bytes`.
  std::string write(const std::string& name, const uint8_t* bytes, size_t size) const {
    const std::string path = _dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(bytes, 1, size, f) != size) std::abort();
    std::fclose(f);
    // A file written again under the same name is read afresh.
    FileUtils::getInstance()->purgeCachedEntries();
    return path;
  }

  // A size x size PNG of four coloured quarters, named `name` in the folder.
  std::string writePng(const std::string& name, int size) const {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const bool right = x >= size / 2, low = y >= size / 2;
        rgba.insert(rgba.end(), {uint8_t(right ? 255 : 40), uint8_t(low ? 255 : 40), uint8_t(200), 255});
      }
    }
    const std::string path = _dir + "/" + name;
    std::string error;
    if (!host::ImageEncoder::writePng(path, size, size, rgba.data(), &error)) {
      std::fprintf(stderr, "fuzz stage: %s\n", error.c_str());
      std::abort();
    }
    return path;
  }

  // Draws `count` frames of the running scene.
  void frames(int count) {
    const unsigned start = _director->getTotalFrames();
    for (int i = 0; i < 2 * count + 2 && _director->getTotalFrames() - start < static_cast<unsigned>(count); ++i) {
      _clock.advance(1.0 / 60);
      _view->makeCurrent();
      host::EventSource::shared()->pump();
      _director->mainLoop();
    }
  }

  // What an input left: its nodes off the scene, the pool emptied.
  void clear() {
    _scene->removeAllChildren();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  }

 private:
  std::string _dir;
  Director* _director = nullptr;
  GLView* _view = nullptr;
  Scene* _scene = nullptr;
  host::FixedStepClock _clock{1000.0, 1.0 / 60};
};

}  // namespace fuzz
}  // namespace vane
