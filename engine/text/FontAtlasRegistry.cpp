#include "engine/text/FontAtlasRegistry.h"

#include <unordered_map>

#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFNT.h"

namespace vane {

namespace {

std::unordered_map<std::string, FontAtlas*>& atlases() {
  static auto* map = [] {
    auto* m = new std::unordered_map<std::string, FontAtlas*>();
    m->max_load_factor(1.0f);
    return m;
  }();
  return *map;
}

FontAtlas* findShared(const std::string& name) {
  auto it = atlases().find(name);
  if (it == atlases().end()) return nullptr;
  it->second->retain();
  return it->second;
}

const char* collectionTag(GlyphCollection collection) {
  switch (collection) {
    case GlyphCollection::DYNAMIC:
      return "_DYNAMIC_";
    case GlyphCollection::NEHE:
      return "_NEHE_";
    case GlyphCollection::ASCII:
      return "_ASCII_";
    default:
      return "_CUSTOM_";
  }
}

// Exact text of a float, so two different offsets never share a name.
std::string exact(float value) { return formatText("%.9g", static_cast<double>(value)); }

}  // namespace

std::string FontAtlasRegistry::generateFontName(const std::string& fontFile, int size, GlyphCollection collection,
                                                bool distanceField) {
  std::string name = fontFile;
  name += collectionTag(collection);
  if (distanceField) name += "df";
  name += std::to_string(size);
  return name;
}

FontAtlas* FontAtlasRegistry::getFontAtlasTTF(const TTFConfig& config) {
  log("font atlas: TrueType fonts are not available (%s)", config.fontFilePath.c_str());
  return nullptr;
}

FontAtlas* FontAtlasRegistry::getFontAtlasFNT(const std::string& fntFile, const Vec2& imageOffset) {
  std::string name = generateFontName(fntFile, 0, GlyphCollection::CUSTOM, false);
  if (!imageOffset.isZero()) name += "_offset_" + exact(imageOffset.x) + "_" + exact(imageOffset.y);
  if (FontAtlas* shared = findShared(name)) return shared;

  FontFNT* font = FontFNT::create(fntFile, imageOffset);
  if (!font) return nullptr;
  FontAtlas* atlas = font->createFontAtlas();
  if (!atlas) return nullptr;
  atlases()[name] = atlas;
  return atlas;
}

FontAtlas* FontAtlasRegistry::getFontAtlasCharMapPlist(const std::string& plistFile) {
  log("font atlas: character maps are not available (%s)", plistFile.c_str());
  return nullptr;
}

FontAtlas* FontAtlasRegistry::getFontAtlasCharMapTexture(Texture2D*, int, int, int) {
  log("font atlas: character maps are not available (texture)");
  return nullptr;
}

FontAtlas* FontAtlasRegistry::getFontAtlasCharMapFile(const std::string& imageFile, int, int, int) {
  log("font atlas: character maps are not available (%s)", imageFile.c_str());
  return nullptr;
}

bool FontAtlasRegistry::releaseFontAtlas(FontAtlas* atlas) {
  if (!atlas) return false;
  for (auto it = atlases().begin(); it != atlases().end(); ++it) {
    if (it->second != atlas) continue;
    if (atlas->getReferenceCount() == 1) atlases().erase(it);
    atlas->release();
    return true;
  }
  return false;
}

size_t FontAtlasRegistry::getAtlasCount() { return atlases().size(); }

std::string FontAtlasRegistry::nameOf(const FontAtlas* atlas) {
  for (const auto& entry : atlases()) {
    if (entry.second == atlas) return entry.first;
  }
  return std::string();
}

}  // namespace vane
