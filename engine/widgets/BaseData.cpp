/*
 * Copies frame records and computes frame differences for BaseData, and reads and writes its
 * colour as a Color4B. subtract overwrites the record with to minus from, optionally wraps the
 * skews, and folds the target's tweenRotate into the skews.
 */
#include "engine/widgets/BaseData.h"

namespace editordata {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr float kTurn = 6.2831855f;
}  // namespace

void BaseData::copy(const BaseData* other) {
  // A null or self source leaves the record unchanged.
  if (!other || other == this) return;
  x = other->x;
  y = other->y;
  zOrder = other->zOrder;
  skewX = other->skewX;
  skewY = other->skewY;
  scaleX = other->scaleX;
  scaleY = other->scaleY;
  tweenRotate = other->tweenRotate;
  isUseColorInfo = other->isUseColorInfo;
  a = other->a;
  r = other->r;
  g = other->g;
  b = other->b;
}

// The z order is left as it is. Colours take part when any of the three
// records uses them.
void BaseData::subtract(BaseData* from, BaseData* to, bool limit) {
  if (!from || !to) return;
  x = to->x - from->x;
  y = to->y - from->y;
  skewX = to->skewX - from->skewX;
  skewY = to->skewY - from->skewY;
  scaleX = to->scaleX - from->scaleX;
  scaleY = to->scaleY - from->scaleY;

  if (isUseColorInfo || from->isUseColorInfo || to->isUseColorInfo) {
    a = to->a - from->a;
    r = to->r - from->r;
    g = to->g - from->g;
    b = to->b - from->b;
    isUseColorInfo = true;
  } else {
    a = r = g = b = 0;
    isUseColorInfo = false;
  }

  if (limit) {
    // From a skew of 0.1 to one of 6.2, the difference 6.1 exceeds kPi and becomes 6.1 - kTurn,
    // about -0.183.
    if (skewX > kPi) skewX -= kTurn;
    if (skewX < -kPi) skewX += kTurn;
    if (skewY > kPi) skewY -= kTurn;
    if (skewY < -kPi) skewY += kTurn;
  }

  if (to->tweenRotate != 0.0f) {
    // Each unit of tweenRotate adds 2 * kPi to skewX: a tweenRotate of 1 with a skewX difference
    // of 0.5 gives about 6.783. skewY moves by the same amount the other way.
    skewX = static_cast<float>(2 * kPi * to->tweenRotate + skewX);
    skewY = static_cast<float>(skewY - 2 * kPi * to->tweenRotate);
  }
}

void BaseData::setColor(const vane::Color4B& color) {
  r = color.r;
  g = color.g;
  b = color.b;
  a = color.a;
}

vane::Color4B BaseData::getColor() {
  // Each int is cast to uint8_t, which keeps its low 8 bits, so a difference of -55 reads as 201.
  return vane::Color4B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                       static_cast<uint8_t>(a));
}

}  // namespace editordata
