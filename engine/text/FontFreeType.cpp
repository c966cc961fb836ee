/*
 * Turns TrueType and OpenType files into glyph bitmaps through FreeType, for the font atlas.
 * create builds the font: the constructor counts it live and makes a stroker when it is outlined,
 * then createFontObject shares the file's bytes through a cache keyed by path, opens a face on
 * them, and sets the Unicode map and the pixel size. getGlyphBitmap loads a glyph, checks its size
 * against a page, renders it and copies its rows. It then returns them plain, blends them with a
 * stroked border into two bytes a pixel, or turns them into a distance map. Each answer is held in
 * _glyph, so it stays valid only until the next call.
 */
#include "engine/text/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/foundation/Data.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/TeardownHooks.h"
#include "engine/text/DistanceFieldTransform.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/TextServices.h"

namespace vane {

namespace {

// One library serves every face and stroker; s_initialized turns true only once FreeType has
// started.
FT_Library s_library = nullptr;
bool s_initialized = false;
// Raised by each constructor and lowered by each destructor, so shutdownFreeType can refuse while
// any font still holds a face.
int s_liveFonts = 0;

// FreeType reads a memory face from these bytes without copying them, so they must outlive every
// face made from them; users counts the fonts holding them, and the destructor erases the entry at
// zero.
struct FontData {
  std::vector<unsigned char> bytes;
  int users = 0;
};

// Built once on first use and never destroyed. The map is node-based, so a rehash leaves each
// entry's vector, and the pointer FreeType holds into it, where it was.
std::unordered_map<std::string, FontData>& fontDataCache() {
  static auto* cache = [] {
    auto* map = new std::unordered_map<std::string, FontData>();
    map->max_load_factor(1.0f);
    return map;
  }();
  return *cache;
}

// Starts FreeType on the first call; a failure logs, returns null and is tried again on the next
// call.
FT_Library library() {
  if (!s_initialized) {
    if (FT_Init_FreeType(&s_library) != 0) {
      log("TrueType: the FreeType library does not start");
      s_library = nullptr;
      return nullptr;
    }
    s_initialized = true;
  }
  return s_library;
}

FT_Face face(void* handle) { return static_cast<FT_Face>(handle); }

// The pixel size a loaded glyph renders at, from its outline's box (or its
// bitmap) and the size its metrics report, whichever is larger; false for a
// glyph in a form this font does not render.
bool measureGlyph(FT_GlyphSlot slot, long* width, long* rows) {
  *width = std::max<long>(0, (slot->metrics.width + 63) >> 6);
  *rows = std::max<long>(0, (slot->metrics.height + 63) >> 6);
  // The lines above round the 26.6 metrics up to whole pixels: 650 units gives (650 + 63) >> 6 =
  // 11. A bitmap glyph is already rendered, so its bitmap's size is final.
  if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
    *width = std::max<long>(*width, slot->bitmap.width);
    *rows = std::max<long>(*rows, slot->bitmap.rows);
    return true;
  }
  // Any other format is refused, and getGlyphBitmap then returns no pixels.
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  // Whole pixels around the box, as the renderer lays out its bitmap; in
  // floating point so that no coordinate a file holds can overflow.
  const double columns = std::ceil(box.xMax / 64.0) - std::floor(box.xMin / 64.0);
  // With xMin -70 and xMax 600: ceil(9.375) - floor(-1.09) = 10 - (-2) = 12 columns. The 1e9 cap
  // keeps the cast to long defined.
  const double lines = std::ceil(box.yMax / 64.0) - std::floor(box.yMin / 64.0);
  *width = std::max(*width, static_cast<long>(std::min(columns, 1e9)));
  *rows = std::max(*rows, static_cast<long>(std::min(lines, 1e9)));
  return true;
}

}  // namespace

FontFreeType* FontFreeType::create(const std::string& fontFile, int fontSize, GlyphCollection glyphs,
                                   const char* customGlyphs, bool distanceField, int outline) {
  // The outline's pixels go to the stroker in 26.6 fixed point and back to
  // advances as ints: one whose count does not fit an int is refused.
  if (outline > 0 && !fitsInt(outline * 64.0 * TextServices::contentScaleFactor())) {
    log("TrueType: %s cannot be outlined %d pixels wide", fontFile.c_str(), outline);
    return nullptr;
  }
  // Refused before this point, nothing is counted. If createFontObject fails, delete runs the
  // destructor, which gives back the live count and any cache use.
  auto* font = new FontFreeType(distanceField, outline);
  font->setGlyphCollection(glyphs, customGlyphs);
  if (!font->createFontObject(fontFile, fontSize)) {
    delete font;
    return nullptr;
  }
  // Not autoreleased: the caller holds its one reference.
  return font;
}

namespace {
// Dropped when the director is purged.
const TeardownHook kTeardown(TeardownStage::kTrueType, [] { FontFreeType::shutdownFreeType(); });
}  // namespace

bool FontFreeType::shutdownFreeType() {
  // Faces of living fonts belong to the library; ending it would free them.
  if (s_liveFonts > 0) return false;
  // A library that never started has nothing to end and still answers true.
  if (s_initialized) {
    FT_Done_FreeType(s_library);
    s_library = nullptr;
    s_initialized = false;
  }
  return true;
}

int FontFreeType::liveFontCount() { return s_liveFonts; }

bool FontFreeType::isFontDataCached(const std::string& fontFile) { return fontDataCache().count(fontFile) != 0; }

FontFreeType::FontFreeType(bool distanceField, int outline) : _distanceFieldEnabled(distanceField) {
  ++s_liveFonts;
  if (outline <= 0) return;
  // Pixels times the content scale: an outline of 2 at scale 2 is 4 pixels, a stroker radius of
  // 256 in 26.6.
  _outlineSize = outline * TextServices::contentScaleFactor();
  FT_Library lib = library();
  FT_Stroker stroker = nullptr;
  // Without a stroker, renderOutline answers kNone, so this outlined font returns no pixels for
  // any glyph.
  if (lib && FT_Stroker_New(lib, &stroker) == 0) {
    FT_Stroker_Set(stroker, static_cast<FT_Fixed>(_outlineSize * 64), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    _stroker = stroker;
  }
}

// The stroker and face go before the cached bytes, which the face still reads.
FontFreeType::~FontFreeType() {
  if (_stroker) FT_Stroker_Done(static_cast<FT_Stroker>(_stroker));
  if (_face) FT_Done_Face(face(_face));
  // Set only after users was raised, so a font that failed before reading its file takes nothing
  // back.
  if (_holdsData) {
    auto it = fontDataCache().find(_fontName);
    if (it != fontDataCache().end() && --it->second.users <= 0) fontDataCache().erase(it);
  }
  --s_liveFonts;
}

bool FontFreeType::createFontObject(const std::string& fontFile, int fontSize) {
  _fontName = fontFile;
  auto& cache = fontDataCache();
  auto it = cache.find(fontFile);
  // Only the first font of a path reads the file; later ones share its bytes.
  if (it == cache.end()) {
    Data data = FileUtils::getInstance()->getDataFromFile(fontFile);
    if (data.isNull()) {
      log("TrueType: cannot read %s", fontFile.c_str());
      return false;
    }
    FontData record;
    record.bytes.assign(data.getBytes(), data.getBytes() + data.getSize());
    it = cache.emplace(fontFile, std::move(record)).first;
  }
  // Counted before the face is made, so a failure below is undone by the destructor.
  ++it->second.users;
  _holdsData = true;

  FT_Library lib = library();
  if (!lib) return false;
  const std::vector<unsigned char>& bytes = it->second.bytes;
  FT_Face newFace = nullptr;
  if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &newFace) != 0) {
    log("TrueType: %s is not a font FreeType can read", fontFile.c_str());
    return false;
  }
  _face = newFace;
  // In 26.6 fixed point; a size whose count does not fit FreeType's int is
  // refused before it is converted.
  const double fixedSize = fontSize * 64.0 * TextServices::contentScaleFactor();
  if (!fitsInt(fixedSize)) {
    log("TrueType: %s cannot be set to size %d", fontFile.c_str(), fontSize);
    return false;
  }
  // Size 20 at scale 2: 20 * 64 * 2 = 2560, which is 40 pixels at the 72 dpi below, where a point
  // is a pixel.
  const FT_F26Dot6 size = static_cast<FT_F26Dot6>(fixedSize);
  if (FT_Select_Charmap(newFace, FT_ENCODING_UNICODE) != 0 || FT_Set_Char_Size(newFace, size, size, 72, 72) != 0) {
    log("TrueType: %s has no Unicode map or cannot be set to size %d", fontFile.c_str(), fontSize);
    return false;
  }
  return true;
}

FontAtlas* FontFreeType::createFontAtlas() {
  auto* atlas = new FontAtlas(*this);
  // A fixed collection has its glyphs rendered now; text that does not convert from UTF-8 is
  // skipped.
  if (getGlyphCollection() != GlyphCollection::DYNAMIC) {
    if (const char* text = getGlyphCollectionText()) {
      std::u16string utf16;
      if (utf8ToUtf16(text, utf16)) atlas->prepareLetterDefinitions(utf16);
    }
  }
  // The atlas holds the font from here on.
  release();
  return atlas;
}

int FontFreeType::getFontMaxHeight() const {
  // Both metrics are in 26.6; the height is shifted down and the ascender divided, so they
  // truncate alike only for values of zero or more.
  return _face ? static_cast<int>(face(_face)->size->metrics.height >> 6) : 0;
}

int FontFreeType::getFontAscender() const {
  return _face ? static_cast<int>(face(_face)->size->metrics.ascender / 64) : 0;
}

int FontFreeType::getHorizontalKerningForChars(char16_t first, char16_t second) const {
  FT_Face f = face(_face);
  const FT_UInt left = FT_Get_Char_Index(f, first);
  const FT_UInt right = FT_Get_Char_Index(f, second);
  // Index 0 is the missing glyph, which has no kerning.
  if (!left || !right) return 0;
  FT_Vector kerning;
  if (FT_Get_Kerning(f, left, right, FT_KERNING_DEFAULT, &kerning) != 0) return 0;
  // A shift floors: -70 units gives -2 pixels.
  return static_cast<int>(kerning.x >> 6);
}

int* FontFreeType::getHorizontalKerning(const std::u16string& text, int& outNumLetters) const {
  // With no face, outNumLetters is left as it was.
  if (!_face) return nullptr;
  outNumLetters = static_cast<int>(text.size());
  if (text.empty()) return nullptr;
  // Owned by the caller (new[]). Zeroed, so element 0 and every pair of a face without kerning
  // read 0; for "AV", element 1 is the pair (A, V).
  int* kernings = new int[text.size()]();
  if (FT_HAS_KERNING(face(_face)) && text.size() > 1) {
    for (size_t i = 0; i + 1 < text.size(); ++i) kernings[i + 1] = getHorizontalKerningForChars(text[i], text[i + 1]);
  }
  return kernings;
}

FontFreeType::Outline FontFreeType::renderOutline(unsigned glyphIndex, std::vector<unsigned char>& out,
                                                 long box[4]) {
  FT_Face f = face(_face);
  // Embedded bitmaps are skipped: only an outline can be stroked.
  if (!_stroker || FT_Load_Glyph(f, glyphIndex, FT_LOAD_NO_BITMAP) != 0) return Outline::kNone;
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return Outline::kNone;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(f->glyph, &glyph) != 0) return Outline::kNone;
  // Replaces the glyph with its outer border (inside 0) and frees the source (destroy 1).
  FT_Glyph_StrokeBorder(&glyph, static_cast<FT_Stroker>(_stroker), 0, 1);
  if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    FT_Done_Glyph(glyph);
    return Outline::kNone;
  }
  FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
  FT_BBox bbox;
  FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &bbox);
  // The grid-fitted box lies on whole pixels, so the shifts are exact: xMin -128 and xMax 1280
  // give 22 columns.
  const long width = (bbox.xMax - bbox.xMin) >> 6;
  const long rows = (bbox.yMax - bbox.yMin) >> 6;
  // Checked before the buffer is allocated.
  if (width > FontAtlas::kPageSize || rows > FontAtlas::kPageSize) {
    FT_Done_Glyph(glyph);
    return Outline::kLargerThanAPage;
  }
  if (width <= 0 || rows <= 0) {
    FT_Done_Glyph(glyph);
    return Outline::kNone;
  }
  // Zeroed, since the rasterizer draws coverage onto what is there.
  out.assign(static_cast<size_t>(width * rows), 0);
  FT_Bitmap bitmap;
  std::memset(&bitmap, 0, sizeof(bitmap));
  bitmap.buffer = out.data();
  bitmap.width = static_cast<unsigned>(width);
  bitmap.rows = static_cast<unsigned>(rows);
  bitmap.pitch = static_cast<int>(width);
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  bitmap.num_grays = 256;
  FT_Raster_Params params;
  std::memset(&params, 0, sizeof(params));
  params.source = outline;
  params.target = &bitmap;
  params.flags = FT_RASTER_FLAG_AA;
  // Moves the box's corner to the origin, so the border fills the bitmap from (0, 0).
  FT_Outline_Translate(outline, -bbox.xMin, -bbox.yMin);
  FT_Outline_Render(s_library, outline, &params);
  FT_Done_Glyph(glyph);
  // Kept in 26.6 for the caller, who places the blend by it.
  box[0] = bbox.xMin;
  box[1] = bbox.yMin;
  box[2] = bbox.xMax;
  box[3] = bbox.yMax;
  return Outline::kDrawn;
}

const unsigned char* FontFreeType::getGlyphBitmap(char16_t code, int& outWidth, int& outHeight, Rect& outRect,
                                                  int& outXAdvance) {
  // Cleared first, so every early null return reports no size and no advance.
  outWidth = outHeight = outXAdvance = 0;
  outRect = Rect();
  if (!_face) return nullptr;
  FT_Face f = face(_face);
  const FT_UInt index = FT_Get_Char_Index(f, code);
  if (!index) return nullptr;
  // Loaded first and rendered only once its size is known: a glyph scaled
  // far past any page would otherwise cost seconds and hundreds of megabytes.
  FT_Int32 flags = FT_LOAD_DEFAULT;
  // Distance-field glyphs load with no hinting of either kind.
  if (_distanceFieldEnabled) flags |= FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT;
  if (FT_Load_Glyph(f, index, flags) != 0) return nullptr;
  // Font files are outside input: a glyph larger than an atlas page could
  // never be placed, and its distance field (a page at most) would take long.
  const int limit = _distanceFieldEnabled ? FontAtlas::kPageSize - 2 * kDistanceMapSpread : FontAtlas::kPageSize;
  long glyphWidth = 0;
  long glyphRows = 0;
  if (!measureGlyph(f->glyph, &glyphWidth, &glyphRows)) return nullptr;
  if (glyphWidth > limit || glyphRows > limit) {
    log("TrueType: glyph %u of %s is %ldx%ld pixels, larger than a page", static_cast<unsigned>(code),
        _fontName.c_str(), glyphWidth, glyphRows);
    return nullptr;
  }
  // A bitmap glyph is already rendered.
  if (f->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    return nullptr;
  }

  const FT_Glyph_Metrics& metrics = f->glyph->metrics;
  outRect.origin.x = static_cast<float>(metrics.horiBearingX >> 6);
  // Negated, so the rect's y is the glyph's top measured downward from the baseline.
  outRect.origin.y = static_cast<float>(-(metrics.horiBearingY >> 6));
  outRect.size.width = static_cast<float>(metrics.width >> 6);
  outRect.size.height = static_cast<float>(metrics.height >> 6);
  outXAdvance = static_cast<int>(metrics.horiAdvance >> 6);

  const FT_Bitmap& rendered = f->glyph->bitmap;
  const int width = static_cast<int>(rendered.width);
  const int rows = static_cast<int>(rendered.rows);
  if (width <= 0 || rows <= 0) {
    // A blank glyph (a space) draws nothing; its outline, empty as well,
    // still widens it as it widens every other glyph.
    if (_outlineSize > 0) outXAdvance += static_cast<int>(2 * _outlineSize);
    return nullptr;
  }
  // Any other pixel mode returns null but keeps the metrics and advance set above.
  if (!rendered.buffer || rendered.pixel_mode != FT_PIXEL_MODE_GRAY) return nullptr;
  // Checked again on the rendered size, and the metrics are cleared so the glyph is dropped whole.
  if (width > limit || rows > limit) {
    log("TrueType: glyph %u of %s is %dx%d pixels, larger than a page", static_cast<unsigned>(code),
        _fontName.c_str(), width, rows);
    outXAdvance = 0;
    outRect = Rect();
    return nullptr;
  }

  // Tightly packed rows: the pitch may carry padding or run bottom-up.
  std::vector<unsigned char> fill(static_cast<size_t>(width) * rows);
  for (int row = 0; row < rows; ++row) {
    // A negative pitch stores rows bottom-up: with 10 rows, row 0 is read from source row 9.
    const int source = rendered.pitch >= 0 ? row : rows - 1 - row;
    std::memcpy(fill.data() + static_cast<size_t>(row) * width,
                rendered.buffer + static_cast<ptrdiff_t>(source) * std::abs(rendered.pitch), width);
  }

  // The fill is copied out first because renderOutline loads the glyph again into the same slot.
  if (_outlineSize > 0) {
    std::vector<unsigned char> border;
    long box[4];
    const Outline stroked = renderOutline(index, border, box);
    if (stroked != Outline::kDrawn) {
      // Only a glyph too large for a page is dropped; one that has no border
      // to draw (a bitmap-only face, an empty stroke) keeps its advance.
      outWidth = outHeight = 0;
      if (stroked == Outline::kLargerThanAPage) {
        outXAdvance = 0;
        outRect = Rect();
      }
      return nullptr;
    }
    // Border 20x24 and fill 16x20 give a 20x24 blend with the fill offset by (2, 2); byte 0 of
    // each pair is border, byte 1 is fill.
    const int outlineWidth = static_cast<int>((box[2] - box[0]) >> 6);
    const int outlineRows = static_cast<int>((box[3] - box[1]) >> 6);
    const int blendWidth = std::max(outlineWidth, width);
    const int blendRows = std::max(outlineRows, rows);
    _glyph.assign(static_cast<size_t>(blendWidth) * blendRows * 2, 0);
    const int ox = (blendWidth - outlineWidth) / 2;
    const int oy = (blendRows - outlineRows) / 2;
    for (int y = 0; y < outlineRows; ++y) {
      for (int x = 0; x < outlineWidth; ++x) {
        _glyph[((y + oy) * blendWidth + x + ox) * 2] = border[static_cast<size_t>(y) * outlineWidth + x];
      }
    }
    const int fx = (blendWidth - width) / 2;
    const int fy = (blendRows - rows) / 2;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < width; ++x) {
        _glyph[((y + fy) * blendWidth + x + fx) * 2 + 1] = fill[static_cast<size_t>(y) * width + x];
      }
    }
    outRect.origin.x = static_cast<float>(box[0] >> 6);
    outRect.origin.y = static_cast<float>(-(box[3] >> 6));
    outRect.size.width = static_cast<float>(blendWidth);
    outRect.size.height = static_cast<float>(blendRows);
    // Widened by the border on both sides: a 4-pixel outline adds 8.
    outXAdvance += static_cast<int>(2 * _outlineSize);
    outWidth = blendWidth;
    outHeight = blendRows;
    return _glyph.data();
  }

  if (_distanceFieldEnabled) {
    _glyph = makeDistanceMap(fill.data(), width, rows);
    // The map is padded by the spread on each side.
    outWidth = width + 2 * kDistanceMapSpread;
    outHeight = rows + 2 * kDistanceMapSpread;
    return _glyph.data();
  }
  // The swap hands the buffer over without copying it.
  _glyph.swap(fill);
  outWidth = width;
  outHeight = rows;
  return _glyph.data();
}

std::vector<unsigned char> FontFreeType::makeDistanceMap(const unsigned char* bitmap, int width, int height) {
  const int w = width + 2 * kDistanceMapSpread;
  const int h = height + 2 * kDistanceMapSpread;
  // The glyph sits centred in a zeroed frame three pixels wide, so the field has room to fall off
  // outside it.
  const size_t n = static_cast<size_t>(w) * h;
  std::vector<double> coverage(n, 0.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      coverage[static_cast<size_t>(y + kDistanceMapSpread) * w + x + kDistanceMapSpread] =
          bitmap[static_cast<size_t>(y) * width + x] / 255.0;
    }
  }
  std::vector<double> outside = DistanceFieldTransform::transform(coverage, w, h);
  // Inverted in place, the same buffer feeds the second pass.
  for (double& value : coverage) value = 1.0 - value;
  std::vector<double> inside = DistanceFieldTransform::transform(coverage, w, h);

  std::vector<unsigned char> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double o = std::max(outside[i], 0.0);
    const double in = std::max(inside[i], 0.0);
    // Negatives are clamped to 0 first: o = 2 gives 96, in = 3 gives 176; o of 8 or more reaches
    // 0, and in of 8 or more is clamped to 255.
    const double value = 128.0 - 16.0 * (o - in);
    out[i] = static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
  }
  return out;
}

}  // namespace vane
