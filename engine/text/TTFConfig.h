#pragma once
// How a label asks for a TrueType font: file, size, glyph set and effects.
#include <string>

#include "engine/text/Font.h"

namespace vane {

struct TTFConfig {
  std::string fontFilePath;
  int fontSize = 12;
  GlyphCollection glyphs = GlyphCollection::DYNAMIC;
  const char* customGlyphs = nullptr;
  bool distanceFieldEnabled = false;
  int outlineSize = 0;

  TTFConfig() = default;
  TTFConfig(const std::string& path, int size = 12, GlyphCollection collection = GlyphCollection::DYNAMIC,
            const char* custom = nullptr, bool distanceField = false, int outline = 0)
      : fontFilePath(path),
        fontSize(size),
        glyphs(collection),
        customGlyphs(custom),
        distanceFieldEnabled(distanceField),
        outlineSize(outline) {}
};

}  // namespace vane
