#include "engine/rendering/TextureCache.h"

namespace vane {

TextureCache::~TextureCache() { waitForQuit(); }

void TextureCache::waitForQuit() {
  _needQuit = true;
  if (_loadingThread.joinable()) _loadingThread.join();
}

}  // namespace vane
