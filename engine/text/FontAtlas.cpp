/*
 * Builds and fills a font's atlas. For rendered fonts, the constructor allocates a CPU copy of the
 * current page, sized by bytes per pixel, and opens its texture. prepareLetterDefinitions then
 * asks the font for each missing glyph and copies its pixels into that copy at the pen. It moves
 * to a new row or page when the current one is full, and uploads only the rows it touched. Letter
 * definitions map a UTF-16 unit to its page, position and metrics. Pages stay retained by page
 * number until the destructor.
 */
#include "engine/text/FontAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/text/TextServices.h"

namespace vane {

namespace {
// Padding per side for distance-field glyphs, so each glyph's cell grows by twice this (6 pixels).
constexpr float kDistanceFieldSpread = 3.0f;
}

FontAtlas::FontAtlas(Font& font) : _font(&font) {
  _atlasTextures.max_load_factor(1.0f);
  _letterDefinitions.max_load_factor(1.0f);
  _font->retain();
  // Other fonts fill the atlas themselves through addTexture and addLetterDefinition, so no page
  // buffer is made.
  if (!_font->isRenderedFont()) return;

  _commonLineHeight = static_cast<float>(_font->getFontMaxHeight());
  _fontAscender = _font->getFontAscender();
  if (_font->isDistanceFieldEnabled()) _letterPadding = 2 * kDistanceFieldSpread;
  // An outline doubles the page buffer: 512*512*2 = 524288 bytes instead of 262144.
  _bytesPerPixel = _font->getOutlineSize() > 0 ? 2 : 1;
  _currentPageDataSize = kPageSize * kPageSize * _bytesPerPixel;
  _currentPageData = new unsigned char[_currentPageDataSize];
  std::memset(_currentPageData, 0, _currentPageDataSize);
  openPage();
}

FontAtlas::~FontAtlas() {
  _font->release();
  for (auto& page : _atlasTextures) safeRelease(page.second);
  _atlasTextures.clear();
  delete[] _currentPageData;
}

// Makes the texture for _currentPage from the current buffer; anti-aliased parameters are set only
// on pages after the first.
bool FontAtlas::openPage() {
  auto* texture = new Texture2D();
  Texture2D::PixelFormat format = _bytesPerPixel == 2 ? Texture2D::PixelFormat::AI88 : Texture2D::PixelFormat::A8;
  if (_currentPage > 0) texture->setAntiAliasTexParameters();
  bool ok = texture->initWithData(_currentPageData, _currentPageDataSize, format, kPageSize, kPageSize,
                                  Size(kPageSize, kPageSize));
  if (ok) addTexture(texture, _currentPage);
  // addTexture took its own reference, so the creating one is dropped; on failure this frees the
  // texture.
  texture->release();
  return ok;
}

void FontAtlas::setCommonLineHeight(float height) {
  // The negated comparison also refuses NaN, since NaN >= 0 is false.
  if (!(height >= 0) || !fitsInt(height)) {
    log("font atlas: line height %g refused; it stays %g", height, _commonLineHeight);
    return;
  }
  _commonLineHeight = height;
}

void FontAtlas::addTexture(Texture2D* texture, int page) {
  if (!texture) return;
  texture->retain();
  _atlasTextures[page] = texture;
}

Texture2D* FontAtlas::getTexture(int page) const {
  auto it = _atlasTextures.find(page);
  return it == _atlasTextures.end() ? nullptr : it->second;
}

void FontAtlas::addLetterDefinition(const FontLetterDefinition& definition) {
  _letterDefinitions[definition.letterChar] = definition;
}

bool FontAtlas::getLetterDefinitionForChar(char16_t code, FontLetterDefinition& out) const {
  auto it = _letterDefinitions.find(code);
  if (it == _letterDefinitions.end()) {
    out.validDefinition = false;
    return false;
  }
  out = it->second;
  return true;
}

void FontAtlas::uploadRows(int fromRow, int rowCount) {
  // Rows past the page bottom are dropped: fromRow 500 with 20 rows uploads 12.
  rowCount = std::min(rowCount, kPageSize - fromRow);
  Texture2D* page = getTexture(_currentPage);
  if (!page || rowCount <= 0 || fromRow < 0) return;
  page->updateWithData(_currentPageData + static_cast<size_t>(fromRow) * kPageSize * _bytesPerPixel, 0, fromRow,
                       kPageSize, rowCount);
}

bool FontAtlas::prepareLetterDefinitions(const std::u16string& text) {
  if (!_font->isRenderedFont()) return false;
  if (text.empty()) return true;

  const float halfPadding = _letterPadding / 2;
  const float scale = TextServices::contentScaleFactor();
  int startRowY = static_cast<int>(_currentPageOrigY);
  bool rendered = false;
  int touchedBottom = startRowY;

  for (char16_t code : text) {
    // Any earlier definition, valid or not, means the font is not asked again.
    if (_letterDefinitions.count(code)) continue;
    int bitmapWidth = 0, bitmapHeight = 0, xAdvance = 0;
    Rect rect;
    const unsigned char* bitmap = _font->getGlyphBitmap(code, bitmapWidth, bitmapHeight, rect, xAdvance);

    FontLetterDefinition definition;
    definition.letterChar = code;
    definition.xAdvance = xAdvance;
    if (!bitmap) {
      // A glyph without pixels is valid only if it advances; it still moves the pen one pixel.
      definition.validDefinition = xAdvance != 0;
      _currentPageOrigX += 1;
      _letterDefinitions[code] = definition;
      continue;
    }

    const float width = rect.size.width + _letterPadding;
    const float height = rect.size.height + _letterPadding;
    if (width > kPageSize || height > kPageSize) {
      // Stored as not valid, so the layout skips it and it is not asked for again.
      log("font atlas: glyph %u of %gx%g pixels is larger than a page", static_cast<unsigned>(code), width, height);
      _letterDefinitions[code] = definition;
      continue;
    }
    definition.validDefinition = true;
    definition.width = width;
    definition.height = height;
    // Offsets move by half the padding so the padded cell lines up with the glyph; the ascender
    // turns the baseline-relative top into a distance below the line's top, e.g. ascender 20 and
    // top -15 give 5 minus the half padding.
    definition.offsetX = rect.origin.x + halfPadding;
    definition.offsetY = _fontAscender + rect.origin.y - halfPadding;

    // A glyph crossing the right edge starts a new row one common line height lower.
    if (_currentPageOrigX + width > kPageSize) {
      _currentPageOrigY += _commonLineHeight;
      _currentPageOrigX = 0;
    }
    // Both the row and the glyph itself must end inside the page.
    bool rowFull = _currentPageOrigY + _commonLineHeight >= kPageSize || _currentPageOrigY + height > kPageSize;
    // At the page top a new page would be no roomier, so the glyph stays; otherwise the rest of
    // the page is uploaded, the buffer cleared and the next page opened.
    if (rowFull && _currentPageOrigY > 0) {
      uploadRows(startRowY, kPageSize - startRowY);
      _currentPageOrigY = 0;
      _currentPageOrigX = 0;
      startRowY = 0;
      touchedBottom = 0;
      std::memset(_currentPageData, 0, _currentPageDataSize);
      ++_currentPage;
      if (!openPage()) {
        log("font atlas: cannot open page %d", _currentPage);
        // The page number goes back to the last page that exists; this glyph gets no definition
        // and the rest of the text is not packed.
        --_currentPage;
        return false;
      }
    }

    const int penX = static_cast<int>(_currentPageOrigX);
    const int penY = static_cast<int>(_currentPageOrigY);
    // A bitmap larger than the slot it was measured for is clipped to the
    // slot: anything more would overwrite the next glyph.
    const int copyWidth = std::max(0, std::min({bitmapWidth, static_cast<int>(width), kPageSize - penX}));
    const int copyRows = std::max(0, std::min({bitmapHeight, static_cast<int>(height), kPageSize - penY}));
    for (int row = 0; row < copyRows; ++row) {
      // Source rows are bitmapWidth units apart even when fewer are copied.
      std::memcpy(_currentPageData + (static_cast<size_t>(penY + row) * kPageSize + penX) * _bytesPerPixel,
                  bitmap + static_cast<size_t>(row) * bitmapWidth * _bytesPerPixel,
                  static_cast<size_t>(copyWidth) * _bytesPerPixel);
    }
    // The row counts as touched down to a full line height, capped at the page, even for a shorter
    // glyph.
    const int rowHeight = clampToInt(std::min(std::ceil(_commonLineHeight), static_cast<float>(kPageSize)));
    touchedBottom = std::max(touchedBottom, penY + std::max(copyRows, rowHeight));
    // Position and size are divided by the content scale factor while offsets and xAdvance stay in
    // pixels; at scale 2 a pen at 100 gives U 50.
    definition.U = _currentPageOrigX / scale;
    definition.V = _currentPageOrigY / scale;
    definition.textureID = _currentPage;
    definition.width /= scale;
    definition.height /= scale;
    // One pixel gap between glyphs.
    _currentPageOrigX += width + 1;
    _letterDefinitions[code] = definition;
    rendered = true;
  }

  // One upload covers every row touched since the call began or since the latest page opened.
  if (rendered) {
    uploadRows(startRowY, touchedBottom - startRowY);
  }
  return true;
}

}  // namespace vane
