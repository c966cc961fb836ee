/*
 * Defines three colour value types with conversions among them. Byte channels become floats by
 * dividing by 255, and alpha is dropped or supplied when converting to or from the three-channel
 * type.
 */
#pragma once
// Byte and float colours. Byte channels run 0-255, float channels 0-1.
#include <cstdint>

namespace vane {

// Declared ahead so Color3B can name them in its constructors and comparison; the bodies that need
// them complete come after both definitions.
struct Color4B;
struct Color4F;

struct Color3B {
  uint8_t r = 0, g = 0, b = 0;

  Color3B() = default;
  constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
  // Alpha dropped.
  explicit Color3B(const Color4B& color);
  explicit Color3B(const Color4F& color);

  bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Color3B& o) const { return !(*this == o); }
  // Equal only to an opaque Color4B with the same channels.
  bool operator==(const Color4B& o) const;
  bool operator!=(const Color4B& o) const { return !(*this == o); }

  static const Color3B WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

struct Color4B {
  // When default-constructed, every channel including alpha is 0, so an unset Color4B is fully
  // transparent.
  uint8_t r = 0, g = 0, b = 0, a = 0;

  Color4B() = default;
  constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
      : r(red), g(green), b(blue), a(alpha) {}
  constexpr Color4B(const Color3B& color, uint8_t alpha) : r(color.r), g(color.g), b(color.b), a(alpha) {}
  // Each channel times 255, truncated.
  explicit Color4B(const Color4F& color);

  bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color4B& o) const { return !(*this == o); }

  static const Color4B WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

struct Color4F {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

  Color4F() = default;
  constexpr Color4F(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
  // Only the byte channels are scaled: alpha is taken as already in 0-1, so Color4F(c, 255) gives
  // alpha 255, not 1.
  constexpr Color4F(const Color3B& color, float alpha)
      : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(alpha) {}
  explicit Color4F(const Color4B& color)
      : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(color.a / 255.0f) {}

  bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color4F& o) const { return !(*this == o); }

  static const Color4F WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

inline Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}

// Example: Color3B(1,2,3) equals Color4B(1,2,3,255) but not Color4B(1,2,3,200).
inline bool Color3B::operator==(const Color4B& o) const {
  return r == o.r && g == o.g && b == o.b && o.a == 255;
}

}  // namespace vane
