/*
 * Plain value types that describe text the device draws: two alignment enums, an optional shadow
 * and an optional stroke (each off by default), and the font name, size, box and fill colour. The
 * defaults centre the text horizontally, put it at the top and fill it white.
 */
#pragma once
// Text alignments and the description of device-rendered (system-font) text.
#include <string>

#include "engine/foundation/Color.h"
#include "engine/foundation/Size.h"

namespace vane {

enum class TextHAlignment : int { LEFT = 0, CENTER = 1, RIGHT = 2 };
enum class TextVAlignment : int { TOP = 0, CENTER = 1, BOTTOM = 2 };

struct FontShadow {
  bool shadowEnabled = false;
  Size shadowOffset;
  float shadowBlur = 0;
  float shadowOpacity = 0;
};

struct FontStroke {
  bool strokeEnabled = false;
  Color3B strokeColor = Color3B(0, 0, 0);
  float strokeSize = 0;
};

struct FontDefinition {
  std::string fontName;
  int fontSize = 0;
  TextHAlignment alignment = TextHAlignment::CENTER;
  TextVAlignment vertAlignment = TextVAlignment::TOP;
  Size dimensions;
  Color3B fontFillColor = Color3B(255, 255, 255);
  FontShadow shadow;
  FontStroke stroke;
};

}  // namespace vane
