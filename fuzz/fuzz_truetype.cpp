// TrueType font files: any bytes must open as a font or be refused without a
// crash, and whatever opens must render its glyphs (plain, outlined and as
// distance fields) and answer kernings within the bounds it reports.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Rect.h"
#include "engine/text/FontFreeType.h"

namespace {

// The fonts read files: each input goes to a temporary file of its own,
// removed again when the input is done.
std::string writeTemporaryFont(const uint8_t* data, size_t size) {
  char name[] = "/tmp/vane-fuzz-ttf-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return std::string();
  bool written = true;
  for (size_t done = 0; written && done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  close(fd);
  if (!written) {
    unlink(name);
    return std::string();
  }
  return name;
}

void exercise(vane::FontFreeType* font) {
  static const char16_t kCodes[] = {u'A', u'V', u' ', u'g', u'\u00E9', u'\u2588', 0, 0xFFFF};
  for (char16_t code : kCodes) {
    int width = 0, height = 0, advance = 0;
    vane::Rect rect;
    const unsigned char* bitmap = font->getGlyphBitmap(code, width, height, rect, advance);
    if (!bitmap) continue;
    const int bytes = font->getOutlineSize() > 0 ? 2 : 1;
    volatile unsigned sum = 0;
    // Reads every byte it claims to hold: ASan catches a short buffer.
    for (int i = 0; i < width * height * bytes; ++i) sum = sum + bitmap[i];
    (void)sum;
  }
  int letters = 0;
  int* kernings = font->getHorizontalKerning(u"AVAg", letters);
  if (kernings && letters != 4) __builtin_trap();
  delete[] kernings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = writeTemporaryFont(data, size);
  if (path.empty()) return 0;

  struct Variant {
    int outline;
    bool distanceField;
  };
  for (const Variant& v : {Variant{0, false}, Variant{1, false}, Variant{0, true}}) {
    vane::FontFreeType* font =
        vane::FontFreeType::create(path, 16, vane::GlyphCollection::DYNAMIC, nullptr, v.distanceField, v.outline);
    if (!font) break;
    exercise(font);
    font->release();
  }
  unlink(path.c_str());
  if (vane::FontFreeType::isFontDataCached(path)) __builtin_trap();
  vane::ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  return 0;
}
