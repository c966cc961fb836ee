#pragma once
// Page textures plus one letter definition per character. Bitmap fonts fill
// an atlas at once; rendered fonts start with one blank 512 x 512 page and
// pack each glyph the first time a label needs it.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/foundation/Ref.h"

namespace vane {

class Font;
class Texture2D;

struct FontLetterDefinition {
  uint16_t letterChar = 0;
  float U = 0;
  float V = 0;
  float width = 0;
  float height = 0;
  float offsetX = 0;  // pixels, right of the pen
  float offsetY = 0;  // pixels, down from the line's top
  int textureID = 0;  // page
  bool validDefinition = false;
  int xAdvance = 0;  // pixels
};

class FontAtlas : public Ref {
 public:
  static constexpr int kPageSize = 512;

  explicit FontAtlas(Font& font);
  ~FontAtlas() override;

  // Retains the texture; a texture already under that page is not released.
  void addTexture(Texture2D* texture, int page);
  Texture2D* getTexture(int page) const;
  int getPageCount() const { return static_cast<int>(_atlasTextures.size()); }

  void addLetterDefinition(const FontLetterDefinition& definition);
  // False (with out.validDefinition false, nothing else touched) when missing.
  bool getLetterDefinitionForChar(char16_t code, FontLetterDefinition& out) const;
  size_t getLetterDefinitionCount() const { return _letterDefinitions.size(); }

  float getCommonLineHeight() const { return _commonLineHeight; }
  // A height that is not a number >= 0 within the range of an int is refused
  // with one line and the atlas keeps its height: the layout and the page
  // rows turn it into integers.
  void setCommonLineHeight(float height);
  Font* getFont() const { return _font; }

  // Rendered fonts only (false otherwise): packs every glyph of the text that
  // has no definition yet and uploads the touched rows once.
  bool prepareLetterDefinitions(const std::u16string& text);

  float getPenX() const { return _currentPageOrigX; }
  float getPenY() const { return _currentPageOrigY; }
  int getCurrentPage() const { return _currentPage; }

 private:
  void uploadRows(int fromRow, int rowCount);
  bool openPage();

  std::unordered_map<ssize_t, Texture2D*> _atlasTextures;
  std::unordered_map<char16_t, FontLetterDefinition> _letterDefinitions;
  float _commonLineHeight = 0;
  Font* _font = nullptr;

  int _currentPage = 0;
  unsigned char* _currentPageData = nullptr;
  int _currentPageDataSize = 0;
  int _bytesPerPixel = 1;
  float _currentPageOrigX = 0;
  float _currentPageOrigY = 0;
  float _letterPadding = 0;
  int _fontAscender = 0;
};

}  // namespace vane
