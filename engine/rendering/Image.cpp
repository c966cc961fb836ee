/*
 * Turns image bytes, read from a file or given in memory, into pixels plus the size, format and
 * premultiplication a texture needs. initWithImageFile resolves the path,
 * initWithImageFileThreadSafe reads the file, and initWithImageData clears the object, inflates
 * CCZ or gzip wrappers and lets decode pick a decoder from the leading signature bytes. PNG, JPEG,
 * TIFF and WebP go through their libraries, and their errors come back as a false result: libpng
 * and libjpeg jump back to a setjmp in the decoder, and libtiff reads from memory through
 * callbacks. A failed decode through initWithImageData leaves the object reset.
 */
#include "engine/rendering/Image.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/rendering/Etc1.h"
#include "engine/rendering/Tga.h"
#include "engine/rendering/ZipUtils.h"

#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/FileIO.h"

namespace vane {

namespace {

// Goes through the file utilities singleton, so in this file it is used only from
// initWithImageFile, on the calling thread.
std::string fullPathOf(const std::string& path) {
  return FileUtils::getInstance()->fullPathForFilename(path);
}

// Both sides must be between 1 and kMaxDimension. The wide unsigned parameters take the size types
// of libjpeg, libtiff and WebP without narrowing, and a negative WebP int becomes huge and fails.
// Example: 16384 x 1 passes, while 16385 x 1 and 0 x 10 fail.
bool dimensionsOk(unsigned long long width, unsigned long long height) {
  return width > 0 && height > 0 && width <= static_cast<unsigned>(Image::kMaxDimension) &&
         height <= static_cast<unsigned>(Image::kMaxDimension);
}

// ---- PNG ----

struct PngSource {
  // Reading position in data; pngRead keeps it at most size.
  const unsigned char* data;
  size_t size;
  size_t offset;
};

// Hands libpng the next length bytes. It compares the remaining count size - offset rather than
// offset + length, so no sum can wrap. A request past the end raises png_error, which lands in the
// setjmp of initWithPngData.
void pngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->size - source->offset < length) png_error(png, "pngReaderCallback failed");
  std::memcpy(out, source->data + source->offset, length);
  source->offset += length;
}

// Warnings are dropped; only errors stop decoding.
void pngQuietWarning(png_structp, png_const_charp) {}

// Failures are answered by the result; nothing is printed.
void pngQuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// ---- JPEG ----

struct JpegError {
  // Must stay the first member: jpegErrorExit casts the library's error pointer, which points at
  // manager, back to the whole JpegError to reach jump.
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// Replaces the library's exit-on-error handler and never returns. It jumps to the setjmp in
// initWithJpgData, which destroys the decompressor and frees the pixels.
void jpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  longjmp(error->jump, 1);
}

// Library messages are dropped.
void jpegQuietMessage(j_common_ptr) {}

// ---- TIFF ----

struct TiffSource {
  const unsigned char* data;
  toff_t size;
  toff_t offset;
};

// Copies the smaller of count and the bytes left, then advances. Example: with size 100, offset 90
// and count 32, it copies 10 bytes and returns 10. At the end, or for a non-positive count, it
// returns 0.
tsize_t tiffRead(thandle_t handle, tdata_t out, tsize_t count) {
  auto* source = static_cast<TiffSource*>(handle);
  if (count <= 0 || source->offset >= source->size) return 0;
  toff_t n = source->size - source->offset;
  if (static_cast<toff_t>(count) < n) n = static_cast<toff_t>(count);
  std::memcpy(out, source->data + source->offset, static_cast<size_t>(n));
  source->offset += n;
  return static_cast<tsize_t>(n);
}

// Files are opened read-only; a write reports no bytes written.
tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  // Offsets arrive unsigned; relative moves backwards wrap, as lseek's would.
  toff_t target;
  switch (whence) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = source->offset + offset;
      break;
    case SEEK_END:
      target = source->size + offset;
      break;
    default:
      return static_cast<toff_t>(-1);
  }
  // Seeking exactly to the end is allowed. Any target past it returns -1 and leaves the offset
  // unchanged, including a move before the start, which wraps to a huge value.
  if (target > source->size) return static_cast<toff_t>(-1);
  source->offset = target;
  return target;
}

int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }
// Returning 0 offers no mapping, so the library reads through tiffRead.
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}
// Drops the message; the nonzero return tells libtiff it was handled, so it goes no further.
int tiffQuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

Image::Image() = default;

// Every path that fills _data must hand over malloc-family memory, because it is released with
// free here and in reset.
Image::~Image() { std::free(_data); }

// Returns the object to an empty image: frees the pixels and clears size, format,
// premultiplication and every mipmap entry. _fileType and _filePath are kept.
void Image::reset() {
  std::free(_data);
  _data = nullptr;
  _dataLen = 0;
  _width = _height = 0;
  _renderFormat = Texture2D::PixelFormat::NONE;
  _hasPremultipliedAlpha = false;
  _numberOfMipmaps = 0;
  for (MipmapInfo& level : _mipmaps) level = MipmapInfo{};
  _premultipliedAlphaKnown = true;
}

bool Image::initWithImageFile(const std::string& path) {
  // The full path is stored before reading, so getFilePath names it even when loading fails.
  _filePath = fullPathOf(path);
  return initWithImageFileThreadSafe(_filePath);
}

bool Image::initWithImageFileThreadSafe(const std::string& fullPath) {
  _filePath = fullPath;
  // Called off the main thread: only a path already looked up is read, and
  // straight from the file system. The file service is the main thread's:
  // it caches lookups, and the director's end drops it (the next director
  // makes another) while a loader may still be decoding.
  if (fullPath.empty() || fullPath[0] != '/') return false;
  std::string bytes;
  if (host::FileIO::readWholeFile(fullPath, &bytes) != host::FileIO::ReadResult::OK || bytes.empty()) return false;
  return initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
}

bool Image::initWithImageData(const unsigned char* data, ssize_t len) {
  // Clearing first means nothing from an earlier load survives in this object, whatever the
  // outcome.
  reset();
  if (!data || len <= 0) return false;

  unsigned char* unwrapped = nullptr;
  ssize_t unwrappedLen = 0;
  // Wrapped data is inflated into a new buffer that unwrapped owns; plain data is decoded in place
  // at its own length.
  if (ZipUtils::isCCZBuffer(data, len)) {
    unwrappedLen = ZipUtils::inflateCCZBuffer(data, len, &unwrapped);
  } else if (ZipUtils::isGZipBuffer(data, len)) {
    unwrappedLen = ZipUtils::inflateMemory(data, len, &unwrapped);
  } else {
    unwrappedLen = len;
  }
  const unsigned char* bytes = unwrapped ? unwrapped : data;
  // Refused when inflation gave no bytes, or when it reported a length but left no buffer (bytes
  // still points at the input while the length differs).
  if (unwrappedLen <= 0 || (bytes == data && unwrappedLen != len)) {
    std::free(unwrapped);
    return false;
  }

  // The inflated buffer is freed as soon as decode returns, whatever the result.
  const bool ok = decode(bytes, unwrappedLen);
  std::free(unwrapped);
  // A decoder may have set width, height or format before failing; resetting leaves no half-filled
  // image.
  if (!ok) reset();
  return ok;
}

bool Image::decode(const unsigned char* data, ssize_t len) {
  // Set before decoding and left in place by reset, so a failed decode still reports the detected
  // format. Anything not recognised goes to the TGA loader, the one format tried here without a
  // signature check.
  _fileType = detectFormat(data, len);
  switch (_fileType) {
    case Format::PNG:
      return initWithPngData(data, len);
    case Format::JPG:
      return initWithJpgData(data, len);
    case Format::TIFF:
      return initWithTiffData(data, len);
    case Format::WEBP:
      return initWithWebpData(data, len);
    case Format::PVR:
      return initWithPVRData(data, len);
    case Format::ETC:
      return initWithETCData(data, len);
    case Format::S3TC:
      return initWithS3TCData(data, len);
    case Format::ATITC:
      return initWithATITCData(data, len);
    default: {
      ImageTGA* tga = tgaLoadBuffer(data, len);
      // On success initWithTGAData takes over the pixel buffer and clears it in the record before
      // tgaDestroy runs.
      const bool ok = tga && initWithTGAData(tga);
      tgaDestroy(tga);
      return ok;
    }
  }
}

// Copies exactly width x height x 4 bytes and ignores any extra in len. Example: 2 x 3 needs 24
// bytes, so len 20 fails and len 30 copies 24. The old pixels are replaced only after the copy is
// made.
bool Image::initWithRawData(const unsigned char* data, ssize_t len, int width, int height,
                            int /*bitsPerComponent*/, bool premultiplied) {
  if (width <= 0 || height <= 0 || !data) return false;
  // Computed in 64 bits from unsigned sides, so even the largest int sides cannot overflow the
  // product.
  const unsigned long long need = 4ULL * static_cast<unsigned>(width) * static_cast<unsigned>(height);
  if (len < 0 || static_cast<unsigned long long>(len) < need) return false;
  auto* copy = static_cast<unsigned char*>(std::malloc(need));
  if (!copy) return false;
  std::memcpy(copy, data, need);
  std::free(_data);
  _data = copy;
  _dataLen = static_cast<ssize_t>(need);
  _width = width;
  _height = height;
  _renderFormat = Texture2D::PixelFormat::RGBA8888;
  _hasPremultipliedAlpha = premultiplied;
  return true;
}

// The checks run in this order and the first match wins; each needs enough bytes for its
// signature. PNG needs more than 8 bytes, JPEG its two marker bytes and at least 5, and PVR a full
// 52-byte header with the version 2 tag at offset 44 or the version 3 tag at the start. DDS
// matches on three letters here, while initWithS3TCData requires the four-byte tag.
Image::Format Image::detectFormat(const unsigned char* data, ssize_t len) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (!data || len <= 0) return Format::UNKNOWN;
  if (len > 8 && std::memcmp(data, kPng, 8) == 0) return Format::PNG;
  if (len >= 5 && data[0] == 0xFF && data[1] == 0xD8) return Format::JPG;
  if (len > 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                  (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42))) {
    return Format::TIFF;
  }
  if (len > 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
    return Format::WEBP;
  }
  if (len > 51 && (std::memcmp(data + 44, "PVR!", 4) == 0 ||
                   (data[0] == 'P' && data[1] == 'V' && data[2] == 'R' && data[3] == 3))) {
    return Format::PVR;
  }
  if (len >= 16 && isPkmHeaderValid(data)) return Format::ETC;
  if (len >= 3 && std::memcmp(data, "DDS", 3) == 0) return Format::S3TC;
  if (len >= 4 && std::memcmp(data + 1, "KTX", 3) == 0) return Format::ATITC;
  return Format::UNKNOWN;
}

bool Image::hasAlpha() const {
  // Looked up in the texture format table; a format with no entry counts as opaque.
  const Texture2D::PixelFormatInfo* info = Texture2D::pixelFormatInfo(_renderFormat);
  return info && info->alpha;
}

bool Image::isCompressed() const {
  // As in hasAlpha, a format missing from the table counts as uncompressed.
  const Texture2D::PixelFormatInfo* info = Texture2D::pixelFormatInfo(_renderFormat);
  return info && info->compressed;
}

// Treats every 4 bytes of _dataLen as an RGBA pixel with alpha last. Each colour becomes c x (a +
// 1) / 256, rounded down, and alpha is left unchanged. Examples: a = 255 scales by 256 and keeps
// c; a = 0 gives 0; c = 200 with a = 128 gives 200 x 129 >> 8 = 100.
void Image::premultiplyAlpha() {
  auto* p = _data;
  const ssize_t pixels = _dataLen / 4;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // A pixel at a time as one word, red and blue in one multiply (each product
  // stays below 2^16, so the lanes never meet): this pass was a fifth of
  // decoding an RGBA PNG, and the word form lets the compiler vectorise it.
  for (ssize_t i = 0; i < pixels; ++i, p += 4) {
    uint32_t px;
    std::memcpy(&px, p, 4);
    // Bytes R, G, B, A load as one word with red in bits 0-7, blue in bits 16-23 and alpha in the
    // top byte, so the mask 0x00FF00FF picks out red and blue together.
    const uint32_t a = px >> 24;
    const uint32_t scale = a + 1u;
    const uint32_t rb = (((px & 0x00FF00FFu) * scale) >> 8) & 0x00FF00FFu;
    const uint32_t g = ((((px >> 8) & 0xFFu) * scale) >> 8) & 0xFFu;
    px = rb | (g << 8) | (a << 24);
    std::memcpy(p, &px, 4);
  }
#else
  for (ssize_t i = 0; i < pixels; ++i, p += 4) {
    const unsigned a = p[3] + 1u;
    p[0] = static_cast<unsigned char>((p[0] * a) >> 8);
    p[1] = static_cast<unsigned char>((p[1] * a) >> 8);
    p[2] = static_cast<unsigned char>((p[2] * a) >> 8);
  }
#endif
  _hasPremultipliedAlpha = true;
}

// Reads from memory through pngRead, and any libpng error lands in the setjmp below. The
// transforms reduce every input to 8 bits per channel in one of four colour types, each mapped to
// a texture format, and RGBA is then premultiplied.
bool Image::initWithPngData(const unsigned char* data, ssize_t len) {
  if (len < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngQuietError, pngQuietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource source{data, static_cast<size_t>(len), 0};
  // Only plain locals that do not change after setjmp, and members, live across it.
  png_bytep* volatile rows = nullptr;
  // Landing point for png_error and pngQuietError: frees the row table and any pixels. Width and
  // height may already be set; the reset in initWithImageData clears them.
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(_data);
    _data = nullptr;
    _dataLen = 0;
    return false;
  }
  // Sides above kMaxDimension make png_read_info fail before any pixel buffer is allocated.
  png_set_user_limits(png, kMaxDimension, kMaxDimension);
  png_set_read_fn(png, &source, pngRead);
  png_read_info(png, info);

  _width = static_cast<int>(png_get_image_width(png, info));
  _height = static_cast<int>(png_get_image_height(png, info));
  const png_byte bitDepth = png_get_bit_depth(png, info);
  const png_byte colorType = png_get_color_type(png, info);
  // Palette and low-depth grey expand to 8 bits, a tRNS chunk becomes a real alpha channel, and
  // 16-bit channels drop to 8. The updated colour type is therefore one of the four handled below.
  // Example: a palette image with tRNS comes out as RGB_ALPHA, giving RGBA8888.
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if (bitDepth < 8) png_set_packing(png);
  // Lets png_read_image assemble every pass of an interlaced file into whole rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
      _renderFormat = Texture2D::PixelFormat::I8;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      _renderFormat = Texture2D::PixelFormat::AI88;
      break;
    case PNG_COLOR_TYPE_RGB:
      _renderFormat = Texture2D::PixelFormat::RGB888;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      _renderFormat = Texture2D::PixelFormat::RGBA8888;
      break;
    default:
      png_error(png, "unexpected colour type");
  }

  // Row size after the transforms, with the product taken in 64 bits. A zero total still allocates
  // 1 byte, so a null result can only mean out of memory.
  const unsigned long long rowBytes = png_get_rowbytes(png, info);
  const unsigned long long total = rowBytes * static_cast<unsigned long long>(_height);
  _data = static_cast<unsigned char*>(std::malloc(total ? total : 1));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(_height)));
  if (!_data || !rows) png_error(png, "out of memory");
  _dataLen = static_cast<ssize_t>(total);
  // Rows point into _data from top to bottom, making one contiguous buffer of rowBytes-long rows.
  for (int y = 0; y < _height; ++y) rows[y] = _data + static_cast<size_t>(y) * rowBytes;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  std::free(rows);
  png_destroy_read_struct(&png, &info, nullptr);

  // Only RGBA8888 is premultiplied; grey-alpha AI88 keeps straight alpha.
  if (_renderFormat == Texture2D::PixelFormat::RGBA8888) {
    premultiplyAlpha();
  } else {
    _hasPremultipliedAlpha = false;
  }
  return true;
}

namespace {
// One row of CMYK (4 bytes a pixel) to RGB: each channel is the paper left
// uncovered by its ink and by black, (255 - ink) x (255 - K) / 255, rounded.
void cmykRowToRgb(const unsigned char* in, unsigned char* out, unsigned width, bool inverted) {
  // Inverted data already stores the uncovered paper, so it is used as is. Plain example: C = 128
  // and K = 0 give paper 127 and k 255, so (127 x 255 + 127) / 255 = 127; no ink at all gives 255.
  for (unsigned x = 0; x < width; ++x, in += 4, out += 3) {
    const unsigned k = inverted ? in[3] : 255u - in[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned paper = inverted ? in[c] : 255u - in[c];
      out[c] = static_cast<unsigned char>((paper * k + 127) / 255);
    }
  }
}
}  // namespace

// The error manager is installed before anything can fail, so every library error returns false
// through the setjmp. Grey output is stored as I8; colour, and CMYK or YCCK converted by
// cmykRowToRgb, as RGB888.
bool Image::initWithJpgData(const unsigned char* data, ssize_t len) {
  jpeg_decompress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  error.manager.output_message = jpegQuietMessage;
  // Landing point for jpegErrorExit: destroys the decompressor and frees any pixels; the reset in
  // initWithImageData clears the rest.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(_data);
    _data = nullptr;
    _dataLen = 0;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(len));
  jpeg_read_header(&cinfo, TRUE);

  // The library turns YCCK into CMYK but neither into RGB: those are
  // decoded as CMYK and converted row by row below.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
    cinfo.out_color_space = JCS_GRAYSCALE;
    _renderFormat = Texture2D::PixelFormat::I8;
  } else if (cmyk) {
    cinfo.out_color_space = JCS_CMYK;
    _renderFormat = Texture2D::PixelFormat::RGB888;
  } else {
    cinfo.out_color_space = JCS_RGB;
    _renderFormat = Texture2D::PixelFormat::RGB888;
  }
  // Sides are checked after the header and before decompression starts, so oversized files fail
  // before any pixel buffer is allocated.
  if (!dimensionsOk(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  _width = static_cast<int>(cinfo.output_width);
  _height = static_cast<int>(cinfo.output_height);
  _hasPremultipliedAlpha = false;
  // CMYK rows are stored at 3 bytes a pixel after conversion, whatever the library's own component
  // count.
  const int components = cmyk ? 3 : cinfo.output_components;
  const unsigned long long rowBytes = static_cast<unsigned long long>(cinfo.output_width) * components;
  const unsigned long long total = rowBytes * cinfo.output_height;
  // A CMYK row is decoded into scratch room after the pixels (nothing on the
  // stack: a decoding error jumps past destructors).
  const unsigned long long scratch = cmyk ? 4ULL * cinfo.output_width : 0;
  // Example: a CMYK image 100 wide and 50 high needs 300 x 50 = 15000 bytes of pixels plus 400
  // bytes of scratch.
  _data = static_cast<unsigned char*>(std::malloc(total + scratch));
  // cmykRowToRgb reads 4 bytes a pixel, so CMYK output with any other component count is refused.
  if (!_data || (cmyk && cinfo.output_components != 4)) {
    std::free(_data);
    _data = nullptr;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The scratch room is not counted, so getDataLen covers only the pixels.
  _dataLen = static_cast<ssize_t>(total);
  // Adobe's writers store CMYK inverted (0 is full ink) and say so with
  // their APP14 marker; other writers store it plain.
  const bool inverted = cinfo.saw_Adobe_marker;
  unsigned char* cmykRow = _data + total;
  while (cinfo.output_scanline < cinfo.output_height) {
    unsigned char* out = _data + static_cast<size_t>(cinfo.output_scanline) * rowBytes;
    JSAMPROW row = cmyk ? cmykRow : out;
    // A suspending source is never used, so no read returns nothing; a
    // short file ends in the library's error instead.
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    if (cmyk) cmykRowToRgb(cmykRow, out, cinfo.output_width, inverted);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Opens the bytes through the memory callbacks above. The options silence messages for this open
// only and cap each libtiff allocation at 256 MiB. The library then writes RGBA words with the
// top-left pixel first.
bool Image::initWithTiffData(const unsigned char* data, ssize_t len) {
  TiffSource source{data, static_cast<toff_t>(len), 0};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return false;
  // Per-open handlers: the process-wide ones would be shared with other threads.
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuietHandler, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 256 * 1024 * 1024);
  TIFF* tif = TIFFClientOpenExt("file.tif", "r", &source, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                tiffSize, tiffMap, tiffUnmap, options);
  TIFFOpenOptionsFree(options);
  if (!tif) return false;

  uint32_t width = 0, height = 0;
  // A missing tag leaves its side 0, which dimensionsOk refuses.
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  bool ok = dimensionsOk(width, height);
  if (ok) {
    // After the size check this is at most 16384 x 16384 x 4 bytes, which is 1 GiB.
    const unsigned long long total = 4ULL * width * height;
    _data = static_cast<unsigned char*>(std::malloc(total));
    ok = _data != nullptr;
    if (ok) {
      _dataLen = static_cast<ssize_t>(total);
      _width = static_cast<int>(width);
      _height = static_cast<int>(height);
      _renderFormat = Texture2D::PixelFormat::RGBA8888;
      // ABGR words are R, G, B, A bytes on a little-endian machine, premultiplied.
      // A strip that cannot be read fails the image instead of leaving holes.
      ok = TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(_data),
                                     ORIENTATION_TOPLEFT, 1) == 1;
      _hasPremultipliedAlpha = true;
    }
  }
  TIFFClose(tif);
  // Only the pixel buffer is released here; the reset in initWithImageData clears the remaining
  // fields.
  if (!ok) {
    std::free(_data);
    _data = nullptr;
    _dataLen = 0;
  }
  return ok;
}

// Reads the header first so the sizes are checked before the pixel buffer is allocated, then
// decodes straight into _data. MODE_RGBA gives straight alpha, so _hasPremultipliedAlpha keeps the
// false that reset set.
bool Image::initWithWebpData(const unsigned char* data, ssize_t len) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (WebPGetFeatures(data, static_cast<size_t>(len), &config.input) != VP8_STATUS_OK) return false;
  if (!dimensionsOk(config.input.width, config.input.height)) return false;

  _width = config.input.width;
  _height = config.input.height;
  _renderFormat = Texture2D::PixelFormat::RGBA8888;
  const unsigned long long total = 4ULL * _width * _height;
  _data = static_cast<unsigned char*>(std::malloc(total));
  if (!_data) return false;
  _dataLen = static_cast<ssize_t>(total);

  config.output.colorspace = MODE_RGBA;
  // With external memory set, the decoder writes into _data, and WebPFreeDecBuffer leaves that
  // buffer to this object.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = _data;
  // Rows are packed at 4 bytes a pixel, so size equals the whole buffer.
  config.output.u.RGBA.stride = _width * 4;
  config.output.u.RGBA.size = static_cast<size_t>(total);
  const bool ok = WebPDecode(data, static_cast<size_t>(len), &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  if (!ok) {
    std::free(_data);
    _data = nullptr;
    _dataLen = 0;
  }
  return ok;
}

}  // namespace vane
