#pragma once
// What the text layer takes from the director: its content scale factor
// (pixels per point). Textures come through TextureCache::current, which
// refuses once the cache has been destroyed.
namespace vane {

class TextServices {
 public:
  static float contentScaleFactor();
};

}  // namespace vane
