#pragma once
// A source of glyphs for the font atlas. Bitmap fonts and character maps fill
// the whole atlas at once from their files; rendered fonts hand out one glyph
// bitmap at a time and the atlas packs them onto its pages.
#include <string>

#include "engine/foundation/Rect.h"
#include "engine/foundation/Ref.h"

namespace vane {

class FontAtlas;

enum class GlyphCollection : int {
  DYNAMIC = 0,
  NEHE = 1,
  ASCII = 2,
  CUSTOM = 3,
};

class Font : public Ref {
 public:
  ~Font() override;

  virtual FontAtlas* createFontAtlas() = 0;
  // One amount per UTF-16 unit, owned by the caller (delete[]); null for an
  // empty text. outNumLetters receives the text length.
  virtual int* getHorizontalKerning(const std::u16string& text, int& outNumLetters) const = 0;
  virtual const char* getGlyphCollectionText() const;
  virtual int getFontMaxHeight() const { return 0; }

  // Rendered fonts only: the atlas opens blank pages for them and asks for a
  // glyph's pixels the first time a label needs it.
  virtual bool isRenderedFont() const { return false; }
  virtual int getFontAscender() const { return 0; }
  virtual int getOutlineSize() const { return 0; }
  virtual bool isDistanceFieldEnabled() const { return false; }
  // The glyph's pixels (one byte per pixel, or two with an outline), rows of
  // outWidth bytes-per-pixel units, valid until the next call; null for a
  // blank glyph or one the font lacks. outRect.origin.y is the glyph's top
  // relative to the baseline (negative upwards).
  virtual const unsigned char* getGlyphBitmap(char16_t code, int& outWidth, int& outHeight, Rect& outRect,
                                              int& outXAdvance) {
    (void)code;
    outWidth = outHeight = outXAdvance = 0;
    outRect = Rect();
    return nullptr;
  }

  void setGlyphCollection(GlyphCollection collection, const char* customText = nullptr);
  GlyphCollection getGlyphCollection() const { return _glyphCollection; }

 protected:
  Font() = default;

 private:
  GlyphCollection _glyphCollection = GlyphCollection::ASCII;
  char* _customGlyphs = nullptr;
};

}  // namespace vane
