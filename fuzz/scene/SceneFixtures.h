#pragma once
// What every input finds made: textures, fonts and the files behind them,
// and the chosen numbers calls may take.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foundation/EngineUtils.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Sprite.h"

namespace vane {
namespace fuzzscene {

// --- fixtures made once per process ----------------------------------------------

struct Fixtures {
  std::string dir;
  Texture2D* red = nullptr;
  Texture2D* blue = nullptr;
  std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string ttfMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  std::string fntOnePage;
  std::string fntTwoPages;
  std::string redPng;
  Sprite* stroke = nullptr;  // half-transparent white over the whole window
};

extern Fixtures* g_fix;

std::string writeFile(const std::string& path, const std::string& text);
std::string writePng(const std::string& path, int size, uint8_t r, uint8_t g, uint8_t b);
// A bitmap font of A, B, C, D and space; with two pages, B and D are on the second.
std::string writeFont(const std::string& dir, const std::string& name, bool twoPages);

// --- numbers a caller may hand over ---------------------------------------------------

// The numbers that break conversions: not numbers, infinities, the far ends
// of float and int, and the small ones around zero.
const float kNumbers[] = {0,        -0.0f,      1,         -1,        0.5f,      3,         16,
                          64,       1000,       16384,     20000,     1e8f,      3e9f,      1e30f,
                          -1e30f,   2147483648.0f, -2147483648.0f, FLT_MAX, -FLT_MAX, FLT_EPSILON, 1e-30f,
                          NAN,      INFINITY,   -INFINITY, -8,        40000000};
constexpr size_t kNumberCount = sizeof(kNumbers) / sizeof(kNumbers[0]);

inline float number(uint8_t byte) { return kNumbers[byte % kNumberCount]; }

// The usual value of an existing call, or a chosen number when the byte's
// two top bits are set.
inline float numberOr(uint8_t byte, float usual) { return (byte & 0xC0) == 0xC0 ? number(byte) : usual; }

// A chosen number as an int for calls that take one, checked as a caller
// must: what does not fit is the far end.
inline int intNumber(uint8_t byte) { return clampToInt(number(byte)); }

}  // namespace fuzzscene
}  // namespace vane
