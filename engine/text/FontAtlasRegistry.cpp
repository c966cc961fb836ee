/*
 * Keeps one atlas per name in a process-wide map. Each getter builds a name from every input that
 * changes the atlas. If the name is already stored, it returns that atlas with one more reference.
 * Otherwise it creates the font, makes its atlas, stores it and returns the creation reference.
 * releaseFontAtlas drops one reference and erases the entry when that was the last.
 */
#include "engine/text/FontAtlasRegistry.h"

#include <unordered_map>

#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/text/FontAtlas.h"
#include "engine/rendering/Texture2D.h"
#include "engine/text/FontCharMap.h"
#include "engine/text/FontFNT.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/TextServices.h"

namespace vane {

namespace {

std::unordered_map<std::string, FontAtlas*>& atlases() {
  // Allocated once and never freed, so the map stays usable during static destruction.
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
  // Each hit adds a reference for its new user; the map holds none of its own.
  it->second->retain();
  return it->second;
}

FontAtlas* keep(const std::string& name, FontAtlas* atlas) {
  // A null atlas is not stored, so a failed creation leaves no entry.
  if (atlas) atlases()[name] = atlas;
  return atlas;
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
  // For example "a.ttf", 24, DYNAMIC with a distance field gives "a.ttf_DYNAMIC_df24".
  std::string name = fontFile;
  name += collectionTag(collection);
  if (distanceField) name += "df";
  name += std::to_string(size);
  return name;
}

FontAtlas* FontAtlasRegistry::getFontAtlasTTF(const TTFConfig& config) {
  // A distance field applies only without an outline, and then one fixed size is used: 50 divided
  // by the content scale factor, e.g. 25 at scale 2, so every requested size shares one atlas.
  const bool distanceField = config.distanceFieldEnabled && config.outlineSize <= 0;
  const int size = distanceField ? static_cast<int>(50 / TextServices::contentScaleFactor()) : config.fontSize;
  const std::string name = generateFontName(config.fontFilePath, size, GlyphCollection::DYNAMIC, distanceField) +
                           "_outline_" + std::to_string(config.outlineSize);
  if (FontAtlas* shared = findShared(name)) return shared;

  FontFreeType* font = FontFreeType::create(config.fontFilePath, size, config.glyphs, config.customGlyphs,
                                            distanceField, config.outlineSize);
  if (!font) return nullptr;
  return keep(name, font->createFontAtlas());
}

FontAtlas* FontAtlasRegistry::getFontAtlasFNT(const std::string& fntFile, const Vec2& imageOffset) {
  std::string name = generateFontName(fntFile, 0, GlyphCollection::CUSTOM, false);
  // The offset is appended only when non-zero, so a zero offset shares the plain name.
  if (!imageOffset.isZero()) name += "_offset_" + exact(imageOffset.x) + "_" + exact(imageOffset.y);
  if (FontAtlas* shared = findShared(name)) return shared;

  FontFNT* font = FontFNT::create(fntFile, imageOffset);
  if (!font) return nullptr;
  // The atlas retains the autoreleased font, keeping it alive as long as the atlas.
  return keep(name, font->createFontAtlas());
}

FontAtlas* FontAtlasRegistry::getFontAtlasCharMapPlist(const std::string& plistFile) {
  const std::string name = generateFontName(plistFile, 0, GlyphCollection::CUSTOM, false);
  if (FontAtlas* shared = findShared(name)) return shared;
  FontCharMap* font = FontCharMap::create(plistFile);
  return font ? keep(name, font->createFontAtlas()) : nullptr;
}

FontAtlas* FontAtlasRegistry::getFontAtlasCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight,
                                                         int startChar) {
  if (!texture) return nullptr;
  // With no file, the texture is named by its name number plus the cell layout.
  const std::string name =
      generateFontName(formatText("name:%u_%d_%d_%d", texture->getName(), itemWidth, itemHeight, startChar), 0,
                       GlyphCollection::CUSTOM, false);
  if (FontAtlas* shared = findShared(name)) return shared;
  FontCharMap* font = FontCharMap::create(texture, itemWidth, itemHeight, startChar);
  return font ? keep(name, font->createFontAtlas()) : nullptr;
}

FontAtlas* FontAtlasRegistry::getFontAtlasCharMapFile(const std::string& imageFile, int itemWidth, int itemHeight,
                                                      int startChar) {
  // The cell layout is part of the name: the same image cut differently is
  // another font.
  const std::string name =
      generateFontName(formatText("%s_%d_%d_%d", imageFile.c_str(), itemWidth, itemHeight, startChar), 0,
                       GlyphCollection::CUSTOM, false);
  if (FontAtlas* shared = findShared(name)) return shared;
  FontCharMap* font = FontCharMap::create(imageFile, itemWidth, itemHeight, startChar);
  return font ? keep(name, font->createFontAtlas()) : nullptr;
}

bool FontAtlasRegistry::releaseFontAtlas(FontAtlas* atlas) {
  if (!atlas) return false;
  for (auto it = atlases().begin(); it != atlases().end(); ++it) {
    if (it->second != atlas) continue;
    // A count of 1 means the caller holds the last reference: the entry is erased before the
    // release can free the atlas, and the loop ends at once.
    if (atlas->getReferenceCount() == 1) atlases().erase(it);
    atlas->release();
    return true;
  }
  return false;
}

size_t FontAtlasRegistry::getAtlasCount() { return atlases().size(); }

std::string FontAtlasRegistry::nameOf(const FontAtlas* atlas) {
  // Linear scan over all entries.
  for (const auto& entry : atlases()) {
    if (entry.second == atlas) return entry.first;
  }
  return std::string();
}

}  // namespace vane
