#pragma once
// Shares font atlases between labels under a name built from everything that
// makes two atlases differ. Every answer carries one reference for its user;
// users give it back through releaseFontAtlas, and the entry goes with the last.
#include <string>

#include "engine/foundation/Vec2.h"
#include "engine/text/Font.h"
#include "engine/text/TTFConfig.h"

namespace vane {

class FontAtlas;
class Texture2D;

class FontAtlasRegistry {
 public:
  static std::string generateFontName(const std::string& fontFile, int size, GlyphCollection collection,
                                      bool distanceField);

  static FontAtlas* getFontAtlasTTF(const TTFConfig& config);
  static FontAtlas* getFontAtlasFNT(const std::string& fntFile, const Vec2& imageOffset = Vec2(0, 0));
  static FontAtlas* getFontAtlasCharMapPlist(const std::string& plistFile);
  static FontAtlas* getFontAtlasCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight, int startChar);
  static FontAtlas* getFontAtlasCharMapFile(const std::string& imageFile, int itemWidth, int itemHeight,
                                            int startChar);

  // False for null or an atlas the registry does not hold.
  static bool releaseFontAtlas(FontAtlas* atlas);

  static size_t getAtlasCount();
  // The name an atlas is kept under; empty when it is not kept.
  static std::string nameOf(const FontAtlas* atlas);
};

}  // namespace vane
