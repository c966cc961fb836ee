/*
 * Gives each font its glyph collection as text. The built-in collections are built once into
 * static strings. A DYNAMIC or CUSTOM text passed to setGlyphCollection is copied into a buffer
 * the font owns, and that copy is freed when it is replaced or the font is destroyed.
 */
#include "engine/text/Font.h"

#include <cstring>

namespace vane {

namespace {

// Every printable ASCII character from 0x21 to 0x7E in order, then a space.
std::string buildNeheGlyphs() {
  std::string text;
  for (int c = 0x21; c <= 0x7E; ++c) text.push_back(static_cast<char>(c));
  text.push_back(' ');
  return text;
}

// One byte below 0x80, else two bytes, e.g. 0xE9 gives 0xC3 0xA9; two bytes cover every code
// passed here (at most 0xFE).
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Quote and exclamation mark first, then 0x23 to 0x7E, then 0xA1 to 0xFE as two-byte UTF-8, then a
// space.
std::string buildAsciiGlyphs() {
  std::string text = "\"!";
  for (unsigned c = 0x23; c <= 0x7E; ++c) appendUtf8(text, c);
  for (unsigned c = 0xA1; c <= 0xFE; ++c) appendUtf8(text, c);
  text.push_back(' ');
  return text;
}

}  // namespace

Font::~Font() { delete[] _customGlyphs; }

const char* Font::getGlyphCollectionText() const {
  static const std::string nehe = buildNeheGlyphs();
  static const std::string ascii = buildAsciiGlyphs();
  // A stored copy wins over the collection; it exists only for DYNAMIC or CUSTOM with a non-null
  // text.
  if (_customGlyphs) return _customGlyphs;
  switch (_glyphCollection) {
    case GlyphCollection::NEHE:
      return nehe.c_str();
    case GlyphCollection::ASCII:
      return ascii.c_str();
    default:
      return nullptr;
  }
}

void Font::setGlyphCollection(GlyphCollection collection, const char* customText) {
  // The old copy is freed first, so switching to a built-in collection drops any custom text.
  delete[] _customGlyphs;
  _customGlyphs = nullptr;
  if ((collection == GlyphCollection::DYNAMIC || collection == GlyphCollection::CUSTOM) && customText) {
    size_t length = std::strlen(customText);
    _customGlyphs = new char[length + 2];
    std::memcpy(_customGlyphs, customText, length);
    _customGlyphs[length] = 0;
    _customGlyphs[length + 1] = 0;
  }
  _glyphCollection = collection;
}

}  // namespace vane
