/*
 * Encodes 8-bit pixel rows into a complete PNG or JPEG file held in memory, and writes that file
 * to disk. encode checks the arguments, then hands off to encodePng or encodeJpeg, each of which
 * builds the whole file in a string. write encodes into a local string and passes it to
 * FileIO::writeAtomically, and writePng is write with PNG and four channels. Both encoders catch
 * library errors through setjmp and longjmp: they destroy their structs and return false, which
 * encode turns into an error text.
 */
#include "engine/platform/host/ImageEncoder.h"

#include <png.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

#include "engine/platform/host/FileIO.h"
#include "engine/platform/host/HostError.h"

namespace vane {
namespace host {

namespace {

// Larger sides are refused: the encoders' sizes and the row arithmetic stay
// far from overflow.
constexpr int kMaxSide = 1 << 16;

// libpng calls this for each chunk of encoded bytes, which is appended to the string that
// png_set_write_fn registered as the io pointer.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The output is a string in memory, so there is nothing to flush.
void flushPng(png_structp) {}

bool encodePng(int width, int height, int channels, const uint8_t* pixels, std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // libpng jumps back here on any later error. After that jump, `out` may still hold the bytes
  // appended before the error.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, appendPng, flushPng);
  png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);  // frames are mirrored often; speed over size
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  // Each row pointer points into the caller's buffer. The const_cast only fits the API's type.
  // With width 100 and RGBA, the stride is 400, so row 2 starts at byte 800.
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * stride);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// This replaces libjpeg's default error exit with a jump back to encodeJpeg's setjmp point.
void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Warnings and trace messages are dropped.
void jpegQuiet(j_common_ptr, int) {}

bool encodeJpeg(int width, int height, const uint8_t* rgb, int quality, std::string* out) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  error.manager.emit_message = jpegQuiet;
  // Only members and locals that do not change after setjmp live across it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest may already have allocated `buffer` by the time of an error, so it is freed here
  // as well.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  // libjpeg allocates and grows `buffer` itself and sets `size` when the compression finishes.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    // next_scanline counts the rows written so far, and each call hands over one row.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The output is copied out first, because the library's buffer is freed right after.
  out->assign(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return true;
}

}  // namespace

bool ImageEncoder::encode(FileFormat format, int width, int height, int channels, const uint8_t* pixels,
                          std::string* out, std::string* error, int jpegQuality) {
  if (!out) return fail(error, "nowhere to put the encoded image");
  // Every argument check below fails with `out` left empty.
  out->clear();
  if (width <= 0 || height <= 0 || !pixels) return fail(error, "no pixels to write");
  if (width > kMaxSide || height > kMaxSide) return fail(error, "image too large to write");
  if (format == FileFormat::JPEG) {
    if (channels != 3) return fail(error, "a JPEG is written from RGB pixels");
    if (jpegQuality < 1 || jpegQuality > 100) return fail(error, "JPEG quality must be 1 to 100");
    // A JPEG keeps no alpha, so only three channels are accepted above; any other format falls
    // through to PNG.
    return encodeJpeg(width, height, pixels, jpegQuality, out) || fail(error, "JPEG encoding failed");
  }
  if (channels != 3 && channels != 4) return fail(error, "a PNG is written from RGB or RGBA pixels");
  return encodePng(width, height, channels, pixels, out) || fail(error, "PNG encoding failed");
}

bool ImageEncoder::write(const std::string& path, FileFormat format, int width, int height, int channels,
                         const uint8_t* pixels, std::string* error, int jpegQuality) {
  // A path ending in '/' names a folder and has no file part.
  if (path.empty() || path.back() == '/') return fail(error, "no file name");
  std::string bytes;
  if (!encode(format, width, height, channels, pixels, &bytes, error, jpegQuality)) return false;
  // An image is for anyone to look at.
  return FileIO::writeAtomically(path, bytes, 0666, error);
}

bool ImageEncoder::writePng(const std::string& path, int width, int height, const uint8_t* rgba,
                            std::string* error) {
  // Both the channel count and the format are fixed here; quality is left at its default, which
  // PNG ignores.
  return write(path, FileFormat::PNG, width, height, 4, rgba, error);
}

}  // namespace host
}  // namespace vane
