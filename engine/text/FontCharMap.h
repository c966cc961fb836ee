#pragma once
// The font of a character map: one image cut into equal cells that hold
// consecutive character codes, row by row, from a start character.
#include <string>

#include "engine/text/Font.h"

namespace vane {

class Texture2D;

class FontCharMap : public Font {
 public:
  // Autoreleased, or null when the list or its image does not load or a cell
  // size is below 1.
  static FontCharMap* create(const std::string& plistFile);
  static FontCharMap* create(const std::string& imageFile, int itemWidth, int itemHeight, int startChar);
  // Null for a null texture or a cell size below 1.
  static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startChar);

  FontAtlas* createFontAtlas() override;
  // All zeros: cells are laid side by side.
  int* getHorizontalKerning(const std::u16string& text, int& outNumLetters) const override;

  Texture2D* getTexture() const { return _texture; }
  int getItemWidth() const { return _itemWidth; }
  int getItemHeight() const { return _itemHeight; }
  int getStartChar() const { return _mapStartChar; }

 private:
  FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
      : _texture(texture), _mapStartChar(startChar), _itemWidth(itemWidth), _itemHeight(itemHeight) {}

  Texture2D* _texture;  // not retained: the atlas retains it
  int _mapStartChar;
  int _itemWidth;
  int _itemHeight;
};

}  // namespace vane
