// Draws the statistics digits image: one row of 12 x 32 cells holding the
// characters from '.' onwards, white with coverage as alpha, and writes it
// as a C++ source holding the PNG bytes.
//   c++ make_stats_digits.cpp $(pkg-config --cflags --libs freetype2 libpng) -o /tmp/digits
//   /tmp/digits /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf > engine/rendering/StatsDigitsImage.cpp
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cstdio>
#include <vector>

namespace {
constexpr int kWidth = 999, kHeight = 54, kCell = 12, kCellHeight = 32, kFirst = '.', kBaseline = 24;

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void flush(png_structp) {}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) return 1;
  FT_Set_Pixel_Sizes(face, 0, 20);
  std::vector<unsigned char> rgba(kWidth * kHeight * 4, 0);
  for (int cell = 0; cell * kCell + kCell <= kWidth; ++cell) {
    const int code = kFirst + cell;
    if (code > 126 || FT_Load_Char(face, code, FT_LOAD_RENDER)) continue;
    const FT_Bitmap& b = face->glyph->bitmap;
    const int left = cell * kCell + face->glyph->bitmap_left;
    const int top = kBaseline - face->glyph->bitmap_top;
    // A dark rim one pixel wide first, so the white glyph reads on light and
    // dark screens alike; then the glyph over it.
    for (int pass = 0; pass < 2; ++pass) {
      for (unsigned y = 0; y < b.rows; ++y) {
        for (unsigned x = 0; x < b.width; ++x) {
          const unsigned char coverage = b.buffer[y * b.pitch + x];
          if (!coverage) continue;
          for (int dy = pass - 1; dy <= 1 - pass; ++dy) {
            for (int dx = pass - 1; dx <= 1 - pass; ++dx) {
              const int px = left + static_cast<int>(x) + (pass ? 0 : dx);
              const int py = top + static_cast<int>(y) + (pass ? 0 : dy);
              if (px < cell * kCell || px >= (cell + 1) * kCell || py < 0 || py >= kCellHeight) continue;
              unsigned char* p = &rgba[(py * kWidth + px) * 4];
              if (pass == 0) {
                if (coverage > p[3]) p[3] = coverage;
              } else {
                // White over the rim: colour and alpha blended by coverage.
                const int a = coverage, under = p[3];
                const int outA = a + under * (255 - a) / 255;
                p[0] = p[1] = p[2] = static_cast<unsigned char>(outA ? 255 * a / outA : 0);
                p[3] = static_cast<unsigned char>(outA);
              }
            }
          }
        }
      }
    }
  }
  std::vector<unsigned char> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &file, appendBytes, flush);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, &rgba[y * kWidth * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);

  std::printf("// The statistics digits image (PNG, %d x %d, RGBA): made by tools/statsdigits.\n", kWidth, kHeight);
  std::printf("#include \"engine/rendering/StatsDigitsImage.h\"\n\nnamespace vane {\n\nnamespace {\n");
  std::printf("const unsigned char kImage[] = {");
  for (size_t i = 0; i < file.size(); ++i) std::printf("%s0x%02x,", i % 16 ? "" : "\n    ", file[i]);
  std::printf("\n};\n}  // namespace\n\n");
  std::printf("const unsigned char* statsDigitsImage() { return kImage; }\n\n");
  std::printf("unsigned int statsDigitsImageLength() { return sizeof(kImage); }\n\n}  // namespace vane\n");
  return 0;
}
