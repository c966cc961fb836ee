/*
 * Finds a font file for a name (an existing path as given, otherwise through fontconfig), loads
 * and sizes a FreeType face from it, breaks UTF-8 text into lines within a width, and then either
 * measures those lines or renders them glyph by glyph into the caller's RGBA buffer. Impl owns the
 * FreeType library and caches name-to-file and file-to-face lookups for as long as the shared
 * instance lives, so each file is opened once and only resized on later uses. measure() and draw()
 * take the same resolve, face and layout steps, so for the same text, font and width their lines
 * agree. draw() runs an optional outline pass before the fill and refuses oversized glyphs before
 * they are rendered.
 */
#include "engine/platform/host/TextRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "engine/platform/host/HostError.h"

namespace vane {
namespace host {

namespace {

std::u32string decodeUtf8(const std::string& text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the count of continuation bytes: ASCII 0, 110xxxxx 1, 1110xxxx 2,
    // 11110xxx 3; a stray continuation byte or 0xF8 and up gets -1.
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // The mask keeps the lead byte's payload bits: 0x3F >> 1 = 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t code = extra <= 0 ? c : c & (0x3F >> extra);
    // The whole sequence must lie within the string: a lone 0xC3 as the last byte fails here and
    // becomes U+FFFD.
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // A broken sequence shows as one replacement mark.
    out.push_back(ok ? code : 0xFFFD);
    // Only one byte is skipped after a failure, so a good sequence right behind a broken lead byte
    // still decodes: 0xE2 followed by 'A' gives U+FFFD then 'A'.
    i += ok ? static_cast<size_t>(extra) + 1 : 1;
  }
  return out;
}

bool isFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string bareName(const std::string& name) {
  // "fonts/Foo.ttf" gives "Foo"; with dot > 0, a name like ".hidden" is kept whole.
  std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

struct Line {
  std::u32string text;
  float width = 0;
};

}  // namespace

struct TextRasterizer::Impl {
  FT_Library library = nullptr;
  bool fontconfigReady = false;
  std::map<std::string, std::string> resolved;  // font name -> file
  std::map<std::string, FT_Face> faces;         // file -> face

  // Faces are released before the library they were created from.
  ~Impl() {
    for (auto& entry : faces) FT_Done_Face(entry.second);
    if (library) FT_Done_FreeType(library);
  }

  // FreeType starts on first use. A face is cached per file and kept until Impl goes; a failed
  // load is not cached, so it is tried again next time. The size is set on every call because one
  // face serves every pixel size.
  FT_Face face(const std::string& file, float pixelSize, std::string* error) {
    // Reset to null on failure so that the next call tries to start FreeType again.
    if (!library && FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      fail(error, "cannot start FreeType");
      return nullptr;
    }
    auto it = faces.find(file);
    if (it == faces.end()) {
      FT_Face loaded = nullptr;
      if (FT_New_Face(library, file.c_str(), 0, &loaded) != 0) {
        fail(error, "cannot read the font " + file);
        return nullptr;
      }
      it = faces.emplace(file, loaded).first;
    }
    // Rounded and at least 1: 0.3 gives 1, 12.6 gives 13.
    const FT_UInt size = static_cast<FT_UInt>(std::max(1.0f, std::round(pixelSize)));
    if (FT_Set_Pixel_Sizes(it->second, 0, size) != 0) {
      fail(error, "the font " + file + " has no size " + std::to_string(size));
      return nullptr;
    }
    return it->second;
  }

  // Kerning between the previous and the current letter comes before the letter's own advance;
  // FreeType gives both in 26.6 fixed point, hence the division by 64. A glyph that fails to load
  // adds only its kerning.
  float advance(FT_Face f, char32_t previous, char32_t code) {
    const FT_UInt index = FT_Get_Char_Index(f, code);
    float kerning = 0;
    if (previous && FT_HAS_KERNING(f)) {
      FT_Vector delta;
      if (FT_Get_Kerning(f, FT_Get_Char_Index(f, previous), index, FT_KERNING_DEFAULT, &delta) == 0) {
        kerning = delta.x / 64.0f;
      }
    }
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) != 0) return kerning;
    return kerning + f->glyph->advance.x / 64.0f;
  }

  float widthOf(FT_Face f, const std::u32string& text) {
    float width = 0;
    char32_t previous = 0;
    for (char32_t c : text) {
      width += advance(f, previous, c);
      previous = c;
    }
    return width;
  }

  // Breaks the text into lines within maxWidth (<= 0: no limit).
  std::vector<Line> layout(FT_Face f, const std::u32string& text, float maxWidth) {
    // Each paragraph (the text between line feeds) is laid out on its own and carriage returns are
    // dropped; an empty paragraph still yields one empty line, so "a\n\nb" gives three lines, and
    // no text gives one empty line.
    std::vector<Line> lines;
    std::u32string paragraph;
    auto flushParagraph = [&] {
      if (maxWidth <= 0) {
        lines.push_back(Line{paragraph, widthOf(f, paragraph)});
        return;
      }
      std::u32string current;
      size_t i = 0;
      // Each word brings the spaces before it when it joins a line, but loses them when it starts
      // a new one; the `<=` lets an empty paragraph pass once.
      while (i <= paragraph.size()) {
        // The next word with the spaces before it.
        size_t end = i;
        while (end < paragraph.size() && paragraph[end] == U' ') ++end;
        while (end < paragraph.size() && paragraph[end] != U' ') ++end;
        const std::u32string word = paragraph.substr(i, end - i);
        std::u32string trial = current + word;
        // The first word of a line is always taken, however wide; the loop below then splits it.
        if (current.empty() || widthOf(f, trial) <= maxWidth) {
          current = trial;
        } else {
          lines.push_back(Line{current, widthOf(f, current)});
          size_t start = word.find_first_not_of(U' ');
          // A word made only of spaces starts the new line empty.
          current = start == std::u32string::npos ? std::u32string() : word.substr(start);
        }
        // A word wider than the line breaks between letters.
        while (current.size() > 1 && widthOf(f, current) > maxWidth) {
          size_t fit = 1;
          while (fit < current.size() && widthOf(f, current.substr(0, fit + 1)) <= maxWidth) ++fit;
          lines.push_back(Line{current.substr(0, fit), widthOf(f, current.substr(0, fit))});
          current.erase(0, fit);
        }
        // After the last word the line being built is pushed below.
        if (end >= paragraph.size()) break;
        i = end;
      }
      lines.push_back(Line{current, widthOf(f, current)});
    };
    for (char32_t c : text) {
      if (c == U'\n') {
        flushParagraph();
        paragraph.clear();
      } else if (c != U'\r') {
        paragraph.push_back(c);
      }
    }
    flushParagraph();
    return lines;
  }

  // The face's line spacing at its current size, in 26.6, rounded up to whole pixels.
  static float lineHeight(FT_Face f) { return std::ceil(f->size->metrics.height / 64.0f); }
};

TextRasterizer* TextRasterizer::shared() {
  static TextRasterizer rasterizer;
  return &rasterizer;
}

TextRasterizer::TextRasterizer() : _impl(new Impl) {}
TextRasterizer::~TextRasterizer() = default;

bool TextRasterizer::resolve(const TextFont& font, std::string* file, std::string* error) {
  // An existing regular file is used as given and not cached; other names are cached, so a name
  // keeps its first file for the life of the process.
  if (isFile(font.name)) {
    *file = font.name;
    return true;
  }
  auto cached = _impl->resolved.find(font.name);
  if (cached != _impl->resolved.end()) {
    *file = cached->second;
    return true;
  }
  if (!_impl->fontconfigReady) {
    if (!FcInit()) return fail(error, "cannot start fontconfig");
    _impl->fontconfigReady = true;
  }
  const std::string family = bareName(font.name);
  FcPattern* pattern = FcPatternCreate();
  // The named family comes first and sans-serif second, so an unknown name usually matches the
  // sans-serif font rather than failing.
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Without the named family, the system's own sans-serif font.
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  // Configuration substitutions, then defaults, are applied before matching, as fontconfig
  // expects.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* path = nullptr;
  const bool found = match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  // The path points into `match`, so it is copied before `match` is destroyed.
  const std::string resolved = found ? reinterpret_cast<const char*>(path) : "";
  if (match) FcPatternDestroy(match);
  if (resolved.empty()) return fail(error, "no font for \"" + font.name + "\"");
  _impl->resolved[font.name] = resolved;
  *file = resolved;
  return true;
}

bool TextRasterizer::measure(const std::string& text, const TextFont& font, float maxWidth, float maxHeight,
                             double* width, double* height, std::string* error) {
  std::string file;
  if (!resolve(font, &file, error)) return false;
  FT_Face f = _impl->face(file, font.pixelSize, error);
  if (!f) return false;
  const std::vector<Line> lines = _impl->layout(f, decodeUtf8(text), maxWidth);
  const float lineHeight = Impl::lineHeight(f);
  size_t count = lines.size();
  if (maxHeight > 0 && lineHeight > 0) {
    // Kept lines are floor(maxHeight / lineHeight), at least 1 and no more than laid out: at
    // lineHeight 15, maxHeight 40 keeps 2 lines (30 high), maxHeight 10 keeps 1 (15 high, above
    // the limit).
    count = std::max<size_t>(1, std::min(count, static_cast<size_t>(maxHeight / lineHeight)));
  }
  float widest = 0;
  // The width covers the kept lines only.
  for (size_t i = 0; i < count; ++i) widest = std::max(widest, lines[i].width);
  *width = std::ceil(static_cast<double>(widest));
  *height = std::ceil(static_cast<double>(lineHeight) * static_cast<double>(count));
  return true;
}

namespace {

// Source-over of one coverage bitmap in a colour onto premultiplied RGBA.
void blend(const FT_Bitmap& bitmap, int left, int top, uint8_t r, uint8_t g, uint8_t b, uint8_t* pixels, int width,
           int height) {
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const int y = top + static_cast<int>(row);
    if (y < 0 || y >= height) continue;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      const int x = left + static_cast<int>(column);
      if (x < 0 || x >= width) continue;
      // Rows are stepped by pitch, since a bitmap row may be padded past its width.
      const unsigned a = bitmap.buffer[row * bitmap.pitch + column];
      if (a == 0) continue;
      // Source-over on premultiplied pixels, rounded: channel = (colour*a + old*(255-a) + 127) /
      // 255. White at a = 128 over transparent gives 128 in every channel.
      uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
      const unsigned keep = 255 - a;
      p[0] = static_cast<uint8_t>((r * a + p[0] * keep + 127) / 255);
      p[1] = static_cast<uint8_t>((g * a + p[1] * keep + 127) / 255);
      p[2] = static_cast<uint8_t>((b * a + p[2] * keep + 127) / 255);
      p[3] = static_cast<uint8_t>((255 * a + p[3] * keep + 127) / 255);
    }
  }
}

// The whole pixels a glyph's bitmap would cover, from its outline's box, in
// floating point so that no coordinate a font file holds can overflow.
void pixelSize(FT_Glyph glyph, double* columns, double* rows) {
  FT_BBox box;
  FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_SUBPIXELS, &box);
  // One more column for the sub-pixel shift of the pen.
  *columns = std::ceil(box.xMax / 64.0) - std::floor(box.xMin / 64.0) + 1;
  *rows = std::ceil(box.yMax / 64.0) - std::floor(box.yMin / 64.0);
}

}  // namespace

bool TextRasterizer::draw(const std::string& text, const TextFont& font, const TextPen& pen, TextAlign align,
                          float boxX, float boxY, float boxWidth, float boxHeight, uint8_t* pixels, int width,
                          int height, std::string* error) {
  std::string file;
  if (!resolve(font, &file, error)) return false;
  FT_Face f = _impl->face(file, font.pixelSize, error);
  if (!f) return false;
  const std::vector<Line> lines = _impl->layout(f, decodeUtf8(text), boxWidth);
  const float lineHeight = Impl::lineHeight(f);
  // The first baseline sits this far below boxY, rounded up.
  const float ascender = std::ceil(f->size->metrics.ascender / 64.0f);
  FT_Stroker stroker = nullptr;
  if (pen.strokeWidth > 0) {
    if (FT_Stroker_New(_impl->library, &stroker) != 0) return fail(error, "cannot make a stroker");
    // The stroker takes a radius in 26.6, half the width: strokeWidth 3 gives 96, 1.5 pixels on
    // each side of the outline.
    FT_Stroker_Set(stroker, static_cast<FT_Fixed>(pen.strokeWidth / 2 * 64), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
  }
  // Measured before it is rendered: a letter may reach past its advance and
  // its line (italics, accents) and is clipped at the bitmap's edge, but one
  // larger than the bitmap with an em to spare on each side is no letter of
  // this size. Font files are outside input, and rendering such a glyph whole
  // can take seconds and hundreds of megabytes.
  const double em = std::max(1.0f, std::round(font.pixelSize));
  // For example, a 200x50 bitmap at pixelSize 24 allows glyphs up to 248x98 pixels.
  const double widest = width + 2 * em;
  const double tallest = height + 2 * em;
  std::string refused;
  // The outline first, under every letter's fill.
  for (int pass = stroker ? 0 : 1; pass < 2 && refused.empty(); ++pass) {
    float baseline = boxY + ascender;
    for (const Line& line : lines) {
      // A line is drawn while its top is above the box's bottom, so the last one may reach past
      // the box; only the bitmap's edges clip it.
      if (baseline - ascender >= boxY + boxHeight || !refused.empty()) break;
      float x = boxX;
      if (align == TextAlign::Center) x += (boxWidth - line.width) / 2;
      else if (align == TextAlign::Right) x += boxWidth - line.width;
      char32_t previous = 0;
      for (char32_t c : line.text) {
        const FT_UInt index = FT_Get_Char_Index(f, c);
        if (previous && FT_HAS_KERNING(f)) {
          FT_Vector delta;
          if (FT_Get_Kerning(f, FT_Get_Char_Index(f, previous), index, FT_KERNING_DEFAULT, &delta) == 0) {
            x += delta.x / 64.0f;
          }
        }
        previous = c;
        // Outlines only, so the glyph can be stroked and measured before rendering; a glyph that
        // fails to load is skipped without advancing, its kerning already applied.
        if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) continue;
        const float advance = f->glyph->advance.x / 64.0f;
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(f->glyph, &glyph) != 0) {
          x += advance;
          continue;
        }
        // Replaces the glyph with the outside border of its outline and frees the original.
        if (pass == 0) FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1);
        double columns = 0;
        double rows = 0;
        pixelSize(glyph, &columns, &rows);
        if (columns > widest || rows > tallest) {
          refused = "glyph " + std::to_string(index) + " of " + file + " is " +
                    std::to_string(static_cast<long long>(columns)) + "x" +
                    std::to_string(static_cast<long long>(rows)) + " pixels, more than a " + std::to_string(width) +
                    "x" + std::to_string(height) + " bitmap can hold";
          FT_Done_Glyph(glyph);
          break;
        }
        // The fractional part of x becomes a 26.6 shift of the rendering, and `left` uses
        // floor(x): x = 10.25 gives a shift of 16 and a left of 10 plus the bitmap's own offset.
        FT_Vector origin{static_cast<FT_Pos>(std::round((x - std::floor(x)) * 64)), 0};
        // On success the outline glyph is replaced by a bitmap glyph, which is freed below either
        // way.
        if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &origin, 1) == 0) {
          auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
          const int left = static_cast<int>(std::floor(x)) + bitmapGlyph->left;
          // The bitmap's top is measured upward from the baseline, while pixel rows count downward
          // from the top.
          const int top = static_cast<int>(std::round(baseline)) - bitmapGlyph->top;
          if (pass == 0) {
            blend(bitmapGlyph->bitmap, left, top, pen.strokeRed, pen.strokeGreen, pen.strokeBlue, pixels, width,
                  height);
          } else {
            blend(bitmapGlyph->bitmap, left, top, pen.red, pen.green, pen.blue, pixels, width, height);
          }
        }
        FT_Done_Glyph(glyph);
        x += advance;
      }
      baseline += lineHeight;
    }
  }
  if (stroker) FT_Stroker_Done(stroker);
  // On a refusal the letters already drawn stay in the buffer and the message goes out through
  // fail.
  return refused.empty() || fail(error, refused);
}

}  // namespace host
}  // namespace vane
