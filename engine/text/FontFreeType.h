#pragma once
// The font of a TrueType or OpenType file, rendered glyph by glyph through
// FreeType for the font atlas: plain coverage, coverage with an outline
// around it (two bytes a pixel), or a distance field. A file's bytes are read
// once and shared by every font made from it.
#include <string>
#include <vector>

#include "engine/text/Font.h"

namespace vane {

class FontFreeType : public Font {
 public:
  static constexpr int kDistanceMapSpread = 3;

  // One reference for the caller, or null when the file cannot be read,
  // parsed or sized (logged).
  static FontFreeType* create(const std::string& fontFile, int fontSize, GlyphCollection glyphs,
                              const char* customGlyphs, bool distanceField, int outline);
  // Ends the FreeType library when no font uses it any more; true when it
  // was ended (or never started).
  static bool shutdownFreeType();
  // How many fonts are alive, and whether a file's bytes are held.
  static int liveFontCount();
  static bool isFontDataCached(const std::string& fontFile);

  ~FontFreeType() override;

  FontAtlas* createFontAtlas() override;
  int* getHorizontalKerning(const std::u16string& text, int& outNumLetters) const override;
  int getFontMaxHeight() const override;
  int getFontAscender() const override;
  bool isRenderedFont() const override { return true; }
  int getOutlineSize() const override { return static_cast<int>(_outlineSize); }
  bool isDistanceFieldEnabled() const override { return _distanceFieldEnabled; }
  const unsigned char* getGlyphBitmap(char16_t code, int& outWidth, int& outHeight, Rect& outRect,
                                      int& outXAdvance) override;

  int getHorizontalKerningForChars(char16_t first, char16_t second) const;
  const std::string& getFontName() const { return _fontName; }
  float getOutlineWidth() const { return _outlineSize; }

  // A (w + 6) x (h + 6) map of an 8-bit coverage bitmap: 128 on the edge,
  // 16 more per pixel inside and 16 less per pixel outside.
  static std::vector<unsigned char> makeDistanceMap(const unsigned char* bitmap, int width, int height);

 private:
  FontFreeType(bool distanceField, int outline);
  bool createFontObject(const std::string& fontFile, int fontSize);
  // The stroked border of a glyph as 8-bit coverage, or why there is none.
  enum class Outline { kDrawn, kLargerThanAPage, kNone };
  Outline renderOutline(unsigned glyphIndex, std::vector<unsigned char>& out, long box[4]);

  void* _face = nullptr;     // FT_Face
  void* _stroker = nullptr;  // FT_Stroker
  std::string _fontName;
  bool _distanceFieldEnabled = false;
  float _outlineSize = 0;
  bool _holdsData = false;
  std::vector<unsigned char> _glyph;  // the last answer of getGlyphBitmap
};

}  // namespace vane
