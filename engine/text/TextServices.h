#pragma once
// What the text layer takes from the director: its texture cache and its
// content scale factor (pixels per point).
namespace vane {

class TextureCache;

class TextServices {
 public:
  static TextureCache* textureCache();
  static float contentScaleFactor();
};

}  // namespace vane
