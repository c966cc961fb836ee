#pragma once
// Drawing text in a system font (or a font file the application names) into
// an RGBA bitmap: fonts are found through fontconfig and drawn with
// FreeType. Lines break at line feeds and, within a width, between words
// (a word wider than the width breaks between letters). Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vane {
namespace host {

enum class TextAlign { Left, Center, Right };

struct TextFont {
  // A family name, or a font file: a path to an existing file is used as it
  // is; otherwise a folder and an extension are dropped and the bare name
  // is looked up (fontconfig substitutes the closest font it has).
  std::string name;
  float pixelSize = 12;
};

struct TextPen {
  uint8_t red = 255, green = 255, blue = 255;
  // Outline drawn under the fill, `strokeWidth` pixels wide (0: none).
  float strokeWidth = 0;
  uint8_t strokeRed = 0, strokeGreen = 0, strokeBlue = 0;
};

class TextRasterizer {
 public:
  static TextRasterizer* shared();
  ~TextRasterizer();

  // The font file `font` resolves to; false when no font can be had.
  bool resolve(const TextFont& font, std::string* file, std::string* error);

  // The size of `text` laid out within maxWidth x maxHeight (0 or less: no
  // limit), rounded up to whole pixels; lines that do not fit the height
  // are left out (the first always counts). In doubles: tens of thousands
  // of lines at the largest font size measure past any int.
  bool measure(const std::string& text, const TextFont& font, float maxWidth, float maxHeight, double* width,
               double* height, std::string* error);

  // Draws `text` into the premultiplied RGBA `pixels` (width x height, rows
  // top first), laid out within the box at (boxX, boxY) of boxWidth x
  // boxHeight pixels from the top left, each line aligned in the box. A
  // glyph larger than the bitmap with an em to spare on each side is refused
  // before it is rendered: false, and the pixels are not to be used.
  bool draw(const std::string& text, const TextFont& font, const TextPen& pen, TextAlign align, float boxX,
            float boxY, float boxWidth, float boxHeight, uint8_t* pixels, int width, int height,
            std::string* error);

 private:
  TextRasterizer();
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace host
}  // namespace vane
