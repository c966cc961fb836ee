/*
 * Builds in-memory image fixtures by driving the libpng, libjpeg, libtiff, libwebp and zlib
 * encoders directly, and reads whole files as bytes. Each writer takes tightly packed pixels,
 * feeds them in row by row and returns the encoded file as Bytes for tests to decode. The TIFF
 * writer alone goes through a temporary file.
 */
#include "ImageTestUtil.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vane {
namespace test {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty buffer.
Bytes readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {
// libpng output callback: appends each chunk to the Bytes that writePng registers as the io
// pointer.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing is buffered outside the vector, so flushing has no work to do.
void pngFlush(png_structp) {}
}  // namespace

Bytes writePng(int width, int height, int colorType, int bitDepth, const Bytes& pixels, const Bytes& trns) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to here, where the structs are freed and an empty buffer
  // is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A grey image takes the first byte as its transparent value; any other type takes the first
  // three as red, green and blue.
  if (!trns.empty()) {
    png_color_16 value{};
    if (colorType == PNG_COLOR_TYPE_GRAY) {
      value.gray = trns[0];
    } else {
      value.red = trns[0], value.green = trns[1], value.blue = trns[2];
    }
    png_set_tRNS(png, info, nullptr, 0, &value);
  }
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // Row y starts at y * rowBytes, libpng's own row size; for example, width 4 at 2-bit grey is one
  // byte per row.
  for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels.data() + y * rowBytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes writeJpeg(int width, int height, int components, const Bytes& pixels, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // libjpeg allocates mem and grows it as needed, and size receives the final length.
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  // One component is written as grey and any other count as RGB.
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&cinfo);
  // mem came from libjpeg's memory destination and is released with free once copied.
  std::free(mem);
  return out;
}

Bytes writeTiffRGB(int width, int height, const Bytes& rgb) {
  // libtiff writes through a file descriptor here, so the file is created under a unique temporary
  // name, read back and removed.
  char path[] = "/tmp/vane-tiff-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  TIFF* tif = TIFFFdOpen(fd, path, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // One row per strip, matching the single-scanline writes below.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  for (int y = 0; y < height; ++y) {
    TIFFWriteScanline(tif, const_cast<unsigned char*>(rgb.data() + y * width * 3), y, 0);
  }
  TIFFClose(tif);
  Bytes out = readFileBytes(path);
  std::remove(path);
  return out;
}

Bytes writeWebpLossless(int width, int height, const Bytes& rgba) {
  uint8_t* out = nullptr;
  // Rows are width * 4 bytes apart. out is allocated by the encoder and freed with WebPFree after
  // copying.
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  Bytes result(out, out + size);
  WebPFree(out);
  return result;
}

Bytes deflateBytes(const Bytes& in, int windowBits) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // The buffer is sized from deflateBound plus slack so that a single Z_FINISH call can emit the
  // whole stream; it is then trimmed to total_out.
  Bytes out(deflateBound(&s, in.size()) + 32);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

}  // namespace test
}  // namespace vane
