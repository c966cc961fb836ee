#pragma once
// Services of the device the engine runs on, with no object of their own:
// the accelerometer and drawing text into bitmaps for textures built from
// text. The platform layer implements them.
#include "engine/foundation/Data.h"
#include "engine/rendering/FontDefinition.h"

namespace vane {

class Device {
 public:
  // Sample delivery on or off, and its interval in seconds. On a device
  // without an accelerometer switching on only notes that there is none.
  static void setAccelerometerEnabled(bool enabled);
  static void setAccelerometerInterval(float seconds);

  // Alignment codes: the low 4 bits horizontal (2 right, 3 centre, else
  // left), the next 4 vertical (1 top, 3 centre, else bottom).
  // Draws `text` into premultiplied RGBA pixels; on success width and height
  // receive the bitmap's size and premultiplied is set. Empty on failure (no
  // text, no font, a bitmap with a side larger than the largest texture the
  // GL allows, or than 32767), the outputs untouched.
  static Data getTextureDataForText(const char* text, const FontDefinition& definition, int alignment, int& width,
                                    int& height, bool& hasPremultipliedAlpha);
};

}  // namespace vane
