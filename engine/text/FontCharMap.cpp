/*
 * Creates character-map fonts from a property list, an image file or a loaded texture. The first
 * two resolve their image through the texture cache and end in the texture overload. That overload
 * makes the final size check and returns an autoreleased font. createFontAtlas cuts the texture
 * into a grid of equal cells and gives each cell the next code, row by row, all on page 0.
 */
#include "engine/text/FontCharMap.h"

#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/TextServices.h"

namespace vane {

namespace {

int intValue(const ValueMap& map, const char* key) {
  auto it = map.find(key);
  // A missing key reads as 0, which the cell-size check refuses; a firstChar of 0 is accepted.
  return it == map.end() ? 0 : it->second.asInt();
}

}  // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile) {
  const std::string path = FileUtils::getInstance()->fullPathForFilename(plistFile);
  const size_t slash = path.find_last_of('/');
  // The image path is taken relative to the list's folder; with no slash the whole path plus a
  // slash serves as the folder.
  const std::string folder = slash == std::string::npos ? path + "/" : path.substr(0, slash + 1);
  const ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(path);
  auto name = dict.find("textureFilename");
  const std::string textureFile = folder + (name == dict.end() ? std::string() : name->second.asString());
  const float scale = TextServices::contentScaleFactor();
  // Checked as numbers before they become cell sizes.
  const float itemWidth = intValue(dict, "itemWidth") / scale;
  const float itemHeight = intValue(dict, "itemHeight") / scale;
  if (!(itemWidth >= 1 && itemHeight >= 1) || !fitsInt(itemWidth) || !fitsInt(itemHeight)) {
    log("character map %s: cell size %gx%g refused", plistFile.c_str(), itemWidth, itemHeight);
    return nullptr;
  }
  // Truncates: 33 at scale 2 is 16.5, kept as 16.
  const int width = static_cast<int>(itemWidth);
  const int height = static_cast<int>(itemHeight);
  const int start = intValue(dict, "firstChar");
  TextureCache* cache = TextureCache::current("character map", textureFile);
  Texture2D* texture = cache ? cache->addImage(textureFile) : nullptr;
  if (!texture) return nullptr;
  return create(texture, width, height, start);
}

FontCharMap* FontCharMap::create(const std::string& imageFile, int itemWidth, int itemHeight, int startChar) {
  if (itemWidth < 1 || itemHeight < 1) {
    log("character map %s: cell size %dx%d refused", imageFile.c_str(), itemWidth, itemHeight);
    return nullptr;
  }
  TextureCache* cache = TextureCache::current("character map", imageFile);
  Texture2D* texture = cache ? cache->addImage(imageFile) : nullptr;
  if (!texture) return nullptr;
  return create(texture, itemWidth, itemHeight, startChar);
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startChar) {
  // A cell of no size would divide by zero when the grid is cut.
  if (!texture || itemWidth < 1 || itemHeight < 1) {
    log("character map: texture %p with cells %dx%d refused", static_cast<void*>(texture), itemWidth, itemHeight);
    return nullptr;
  }
  auto* font = new FontCharMap(texture, itemWidth, itemHeight, startChar);
  font->autorelease();
  return font;
}

int* FontCharMap::getHorizontalKerning(const std::u16string& text, int& outNumLetters) const {
  outNumLetters = static_cast<int>(text.size());
  if (text.empty()) return nullptr;
  // Value-initialised, so every amount is 0.
  return new int[text.size()]();
}

FontAtlas* FontCharMap::createFontAtlas() {
  auto* atlas = new FontAtlas(*this);
  const Size size = _texture->getContentSize();
  // Partial cells at the right or bottom are dropped: a 100-wide texture with 32-wide cells gives
  // 3 columns.
  const int itemsPerColumn = static_cast<int>(size.height / _itemHeight);
  const int itemsPerRow = static_cast<int>(size.width / _itemWidth);
  atlas->setCommonLineHeight(static_cast<float>(_itemHeight));

  FontLetterDefinition definition;
  definition.offsetX = 0;
  definition.offsetY = 0;
  definition.textureID = 0;
  definition.validDefinition = true;
  definition.width = static_cast<float>(_itemWidth);
  definition.height = static_cast<float>(_itemHeight);
  // xAdvance is in pixels, so the cell width is scaled back up; this one definition is copied per
  // cell with only code, U and V changed.
  definition.xAdvance = clampToInt(static_cast<double>(_itemWidth) * TextServices::contentScaleFactor());

  // Codes are UTF-16 units: counted unsigned, so a start near the end of the
  // int range wraps with the units instead of overflowing.
  unsigned int code = static_cast<unsigned int>(_mapStartChar);
  for (int row = 0; row < itemsPerColumn; ++row) {
    for (int col = 0; col < itemsPerRow; ++col) {
      // Past 0xFFFF the code wraps to 0 when cut to 16 bits, and the later cell replaces the
      // earlier definition.
      definition.letterChar = static_cast<uint16_t>(code);
      definition.U = static_cast<float>(col * _itemWidth);
      definition.V = static_cast<float>(row * _itemHeight);
      atlas->addLetterDefinition(definition);
      ++code;
    }
  }
  // The atlas retains the texture, which the font itself does not.
  atlas->addTexture(_texture, 0);
  return atlas;
}

}  // namespace vane
