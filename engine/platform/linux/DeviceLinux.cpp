// The device services on Linux: text through the host's rasterizer; the
// accelerometer through its dispatcher.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/TextRasterizer.h"
#include "engine/platform/linux/VNAccelerometerDispatcher.h"
#include "engine/rendering/Device.h"

namespace vane {

namespace {
// Sizes pass through 16-bit values on their way to the caller.
constexpr int kMaxTextSide = 32767;
// The largest texture side assumed before a GL context has told its own.
constexpr int kAssumedTextureSide = 16384;

// The longest side a text bitmap may have: a texture no larger than the GL
// allows, whatever a font's metrics ask for. A bitmap past it could never be
// shown, and a font file is outside input: one with an advance or a line
// height of thousands of em would otherwise cost gigabytes and seconds.
int largestTextSide() {
  const int texture = Configuration::getInstance()->getMaxTextureSize();
  return std::min(kMaxTextSide, texture > 0 ? texture : kAssumedTextureSide);
}
}  // namespace

void Device::setAccelerometerEnabled(bool enabled) {
  VNAccelerometerDispatcher::sharedAccelerometerDispatcher()->setAccelerometerEnabled(enabled);
}

void Device::setAccelerometerInterval(float seconds) {
  VNAccelerometerDispatcher::sharedAccelerometerDispatcher()->setAccelerometerInterval(seconds);
}

Data Device::getTextureDataForText(const char* text, const FontDefinition& definition, int alignment, int& width,
                                   int& height, bool& hasPremultipliedAlpha) {
  Data result;
  if (!text) return result;
  host::TextRasterizer* rasterizer = host::TextRasterizer::shared();
  host::TextFont font{definition.fontName, static_cast<float>(definition.fontSize)};
  std::string error;

  const float dimensionWidth = definition.dimensions.width;
  const float dimensionHeight = definition.dimensions.height;
  // The caller's numbers are checked before they become pixel counts: a box
  // or an outline beyond the largest texture makes a bitmap beyond it.
  const int largest = largestTextSide();
  const bool stroke = definition.stroke.strokeEnabled && definition.stroke.strokeSize > 0;
  if (dimensionWidth > largest || dimensionHeight > largest || (stroke && definition.stroke.strokeSize > largest)) {
    log("text: a box of %g x %g with an outline of %g is larger than the largest texture (%d x %d); the text is not "
        "drawn",
        dimensionWidth, dimensionHeight, stroke ? definition.stroke.strokeSize : 0.0, largest, largest);
    return result;
  }
  const float constraintWidth =
      dimensionWidth > 0 ? static_cast<float>(static_cast<unsigned>(dimensionWidth)) : static_cast<float>(INT_MAX);
  const float constraintHeight =
      dimensionHeight > 0 ? static_cast<float>(static_cast<unsigned>(dimensionHeight)) : static_cast<float>(INT_MAX);
  // The measured size may be past any int (a huge text at a huge size): it
  // stays a double until it has passed the largest texture's bound below.
  double measuredWidth = 0;
  double measuredHeight = 0;
  if (!rasterizer->measure(text, font, dimensionWidth > 0 ? constraintWidth : 0,
                           dimensionHeight > 0 ? constraintHeight : 0, &measuredWidth, &measuredHeight, &error)) {
    log("text: %s", error.c_str());
    return result;
  }

  const int vertical = (alignment >> 4) & 0x0F;
  const int horizontal = alignment & 0x0F;
  int startY = 0;
  if (dimensionHeight > measuredHeight) {
    if (vertical == 1) startY = 0;
    else if (vertical == 3) startY = static_cast<int>((dimensionHeight - measuredHeight) * 0.5f);
    else startY = static_cast<int>(dimensionHeight - measuredHeight);
  }
  double bitmapWidth = dimensionWidth != 0 && dimensionWidth > measuredWidth ? dimensionWidth : measuredWidth;
  double bitmapHeight = dimensionHeight != 0 && dimensionHeight > measuredHeight ? dimensionHeight : measuredHeight;
  const int margin = stroke ? static_cast<int>(std::ceil(definition.stroke.strokeSize)) : 0;
  bitmapWidth += 2 * margin;
  bitmapHeight += 2 * margin;

  // Checked before anything is allocated: each side within the largest
  // texture bounds the area too, and nothing is drawn into an empty bitmap.
  if (!(bitmapWidth >= 1 && bitmapHeight >= 1)) {
    log("text: a bitmap of %.0f x %.0f pixels cannot be made", bitmapWidth, bitmapHeight);
    return result;
  }
  if (bitmapWidth > largest || bitmapHeight > largest) {
    log("text: a bitmap of %.0f x %.0f pixels is larger than the largest texture (%d x %d); the text is not drawn",
        bitmapWidth, bitmapHeight, largest, largest);
    return result;
  }
  const int w = static_cast<int>(bitmapWidth);
  const int h = static_cast<int>(bitmapHeight);
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  auto* pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
  if (!pixels) return result;

  host::TextPen pen;
  pen.red = definition.fontFillColor.r;
  pen.green = definition.fontFillColor.g;
  pen.blue = definition.fontFillColor.b;
  if (stroke) {
    pen.strokeWidth = definition.stroke.strokeSize;
    pen.strokeRed = definition.stroke.strokeColor.r;
    pen.strokeGreen = definition.stroke.strokeColor.g;
    pen.strokeBlue = definition.stroke.strokeColor.b;
  }
  const host::TextAlign align = horizontal == 2   ? host::TextAlign::Right
                                : horizontal == 3 ? host::TextAlign::Center
                                                  : host::TextAlign::Left;
  // The text box sits inside the stroke's margin on every side, so that the
  // outline of the outer letters is not cut off.
  if (!rasterizer->draw(text, font, pen, align, static_cast<float>(margin), static_cast<float>(margin + startY),
                        static_cast<float>(w - 2 * margin), static_cast<float>(h - 2 * margin - startY), pixels, w,
                        h, &error)) {
    log("text: %s", error.c_str());
    std::free(pixels);
    return result;
  }
  width = w;
  height = h;
  hasPremultipliedAlpha = true;
  result.fastSet(pixels, static_cast<int64_t>(bytes));
  return result;
}

}  // namespace vane
