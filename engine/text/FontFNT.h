#pragma once
// The font behind bitmap-font labels: one configuration, its page image as the
// atlas's only page, and the file's kerning pairs.
#include <string>

#include "engine/foundation/Vec2.h"
#include "engine/text/Font.h"

namespace vane {

class BMFontConfiguration;

class FontFNT : public Font {
 public:
  // Autoreleased, or null when the file does not read (or is empty) or its
  // page image does not load (the configuration then leaves the cache).
  static FontFNT* create(const std::string& fntFile, const Vec2& imageOffset = Vec2(0, 0));
  // Releases every cached configuration (the director's purge).
  static void purgeCachedData();

  ~FontFNT() override;

  FontAtlas* createFontAtlas() override;
  // Element i + 1 holds the amount of the pair (i, i + 1), so the kerning moves
  // the second letter; element 0 is 0.
  int* getHorizontalKerning(const std::u16string& text, int& outNumLetters) const override;
  int getKerningAmount(int first, int second) const;

  BMFontConfiguration* getConfiguration() const { return _configuration; }
  const Vec2& getImageOffset() const { return _imageOffset; }

 private:
  FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset);

  BMFontConfiguration* _configuration;
  Vec2 _imageOffset;
};

}  // namespace vane
