#pragma once
// The textures shared by name, and the thread that loads images for them in
// the background. The director owns the cache and, before anything the
// loader reads through is torn down, waits for the thread to end.
#include <atomic>
#include <thread>

#include "engine/foundation/Ref.h"

namespace vane {

class TextureCache : public Ref {
 public:
  TextureCache() = default;
  ~TextureCache() override;

  // Asks the loader thread to stop and waits for it; harmless when it never ran.
  void waitForQuit();
  bool isLoaderRunning() const { return _loadingThread.joinable(); }

 private:
  std::thread _loadingThread;
  std::atomic<bool> _needQuit{false};
};

}  // namespace vane
