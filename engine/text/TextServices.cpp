#include "engine/text/TextServices.h"

#include "engine/rendering/TextureCache.h"

namespace vane {

TextureCache* TextServices::textureCache() {
  // Synchronous loads need no scheduler; one cache for the whole process.
  static TextureCache* cache = new TextureCache();
  return cache;
}

float TextServices::contentScaleFactor() { return 1.0f; }

}  // namespace vane
