// The platform half of vane::Image: saving an image to a PNG or JPEG file.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine/foundation/Log.h"
#include "engine/platform/host/ImageEncoder.h"
#include "engine/rendering/Image.h"

namespace vane {

namespace {

using host::ImageEncoder;

// PNG when the lower-cased path holds ".png" anywhere (in a folder's name
// too), JPEG for everything else, a name without an extension included.
ImageEncoder::FileFormat formatFor(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(".png") != std::string::npos ? ImageEncoder::FileFormat::PNG : ImageEncoder::FileFormat::JPEG;
}

// Bytes per pixel of the formats that can be saved; 0 for the others.
int sourceChannels(Texture2D::PixelFormat format) {
  switch (format) {
    case Texture2D::PixelFormat::RGBA8888:
      return 4;
    case Texture2D::PixelFormat::RGB888:
      return 3;
    case Texture2D::PixelFormat::AI88:
      return 2;
    case Texture2D::PixelFormat::I8:
      return 1;
    default:
      return 0;
  }
}

// Straight colour from a premultiplied one, rounded to nearest.
uint8_t unpremultiply(uint8_t colour, uint8_t alpha) {
  if (alpha == 0) return 0;
  const unsigned value = (colour * 255u + alpha / 2u) / alpha;
  return static_cast<uint8_t>(std::min(value, 255u));
}

}  // namespace

bool Image::saveToFile(const std::string& path, bool toRGB) {
  const ImageEncoder::FileFormat fileFormat = formatFor(path);
  const int in = sourceChannels(_renderFormat);
  if (in == 0 || !_data || _width <= 0 || _height <= 0) {
    log("cannot save %s: the image holds no uncompressed 8-bit pixels", path.c_str());
    return false;
  }
  const size_t pixels = static_cast<size_t>(_width) * static_cast<size_t>(_height);
  if (_dataLen < 0 || static_cast<size_t>(_dataLen) < pixels * static_cast<size_t>(in)) {
    log("cannot save %s: the image has fewer bytes than its size needs", path.c_str());
    return false;
  }

  const bool keepAlpha = fileFormat == ImageEncoder::FileFormat::PNG && !toRGB && hasAlpha();
  const int out = keepAlpha ? 4 : 3;
  const bool straighten = keepAlpha && _hasPremultipliedAlpha;
  std::vector<uint8_t> converted(pixels * static_cast<size_t>(out));
  const uint8_t* src = _data;
  uint8_t* dst = converted.data();
  for (size_t i = 0; i < pixels; ++i, src += in, dst += out) {
    uint8_t r, g, b, a = 255;
    if (in >= 3) {
      r = src[0];
      g = src[1];
      b = src[2];
      if (in == 4) a = src[3];
    } else {
      r = g = b = src[0];
      if (in == 2) a = src[1];
    }
    if (straighten) {
      r = unpremultiply(r, a);
      g = unpremultiply(g, a);
      b = unpremultiply(b, a);
    }
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    if (out == 4) dst[3] = a;
  }

  std::string error;
  if (!ImageEncoder::write(path, fileFormat, _width, _height, out, converted.data(), &error)) {
    log("cannot save %s: %s", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace vane
