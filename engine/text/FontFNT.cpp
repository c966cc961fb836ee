/*
 * A bitmap font built on a shared BMFontConfiguration that it retains for its lifetime. create
 * loads or reuses the configuration. It then checks that the page image loads before it makes an
 * autoreleased font. createFontAtlas turns each character definition into a letter definition on
 * page 0. getHorizontalKerning reads pair kerning from the configuration.
 */
#include "engine/text/FontFNT.h"

#include "engine/foundation/Log.h"
#include "engine/rendering/TextureCache.h"
#include "engine/text/BMFontConfiguration.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/TextServices.h"

namespace vane {

FontFNT* FontFNT::create(const std::string& fntFile, const Vec2& imageOffset) {
  BMFontConfiguration* configuration = BMFontConfiguration::getOrLoad(fntFile);
  if (!configuration) return nullptr;
  TextureCache* cache = TextureCache::current("bitmap font", configuration->getAtlasName());
  if (!cache) return nullptr;
  // A page image that fails to load also removes the configuration from its cache.
  if (!cache->addImage(configuration->getAtlasName())) {
    log("bitmap font %s: page image \"%s\" does not load", fntFile.c_str(), configuration->getAtlasName().c_str());
    BMFontConfiguration::removeFromCache(fntFile);
    return nullptr;
  }
  auto* font = new FontFNT(configuration, imageOffset);
  font->autorelease();
  return font;
}

void FontFNT::purgeCachedData() { BMFontConfiguration::purgeCache(); }

FontFNT::FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset)
    : _configuration(configuration) {
  _configuration->retain();
  const float scale = TextServices::contentScaleFactor();
  // The offset, given in pixels, is divided by the scale to match U and V below.
  _imageOffset = Vec2(imageOffset.x / scale, imageOffset.y / scale);
}

FontFNT::~FontFNT() { _configuration->release(); }

int FontFNT::getKerningAmount(int first, int second) const {
  return _configuration->getKerningAmount(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
}

int* FontFNT::getHorizontalKerning(const std::u16string& text, int& outNumLetters) const {
  outNumLetters = static_cast<int>(text.size());
  if (text.empty()) return nullptr;
  int* kernings = new int[text.size()];
  // The first unit has nothing before it; entry i holds the kerning between units i-1 and i.
  kernings[0] = 0;
  for (size_t i = 1; i < text.size(); ++i) kernings[i] = getKerningAmount(text[i - 1], text[i]);
  return kernings;
}

FontAtlas* FontFNT::createFontAtlas() {
  // No atlas without characters or without a line height; a height below 0
  // would be cast to an unsigned text height by the layout.
  const std::set<uint32_t>* characters = _configuration->getCharacterSet();
  if (!characters || characters->empty() || _configuration->getCommonHeight() <= 0) return nullptr;

  auto* atlas = new FontAtlas(*this);
  const float lineHeight = static_cast<float>(_configuration->getCommonHeight());
  atlas->setCommonLineHeight(lineHeight);
  if (atlas->getCommonLineHeight() != lineHeight) {  // refused, and said so
    atlas->release();
    return nullptr;
  }
  const float scale = TextServices::contentScaleFactor();
  // Labels look letters up by UTF-16 unit: an id above 0xFFFF has no unit of
  // its own, and cut to 16 bits it would replace another letter.
  size_t beyondUnits = 0;
  for (const BMFontDef& def : _configuration->getFontDefinitions()) {
    if (def.charID > 0xFFFF) {
      ++beyondUnits;
      continue;
    }
    FontLetterDefinition letter;
    letter.letterChar = static_cast<uint16_t>(def.charID);
    // U and V are scaled like width and height and then shifted by the offset; offsets and
    // xAdvance are kept as given.
    letter.U = def.rect.origin.x / scale + _imageOffset.x;
    letter.V = def.rect.origin.y / scale + _imageOffset.y;
    letter.width = def.rect.size.width / scale;
    letter.height = def.rect.size.height / scale;
    letter.offsetX = def.xOffset;
    letter.offsetY = def.yOffset;
    letter.textureID = 0;
    letter.validDefinition = true;
    letter.xAdvance = def.xAdvance;
    atlas->addLetterDefinition(letter);
  }
  if (beyondUnits > 0) {
    log("bitmap font of page %s: %zu characters with ids above 0xFFFF left out",
        _configuration->getAtlasName().c_str(), beyondUnits);
  }

  // The page is looked up again here. On failure, releasing the atlas also drops the reference it
  // holds on this font.
  TextureCache* cache = TextureCache::current("bitmap font", _configuration->getAtlasName());
  Texture2D* page = cache ? cache->addImage(_configuration->getAtlasName()) : nullptr;
  if (!page) {
    atlas->release();
    return nullptr;
  }
  atlas->addTexture(page, 0);
  return atlas;
}

}  // namespace vane
