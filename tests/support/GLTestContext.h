#pragma once
// A real OpenGL ES 2.0 context for tests, shared by every test of a process:
// Mesa's software renderer on EGL's surfaceless platform, with pixel read-back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/platform/host/HeadlessGL.h"

namespace vane {
namespace test {

// The process-wide context, created on first use at the given size (later
// calls resize it). Fails the calling test when no context can be made.
host::HeadlessGL& sharedGL(int width = 64, int height = 64);

using RGBA = std::array<uint8_t, 4>;

// Frees the shared context and ends the driver, joining its threads; run
// once after the last test of a process.
void endSharedGL();

// Reads one pixel of the current framebuffer; (0, 0) is the bottom-left.
RGBA readPixel(int x, int y);

// Draws the lower-left half (below the diagonal) of the bound framebuffer
// white on black with a program of its own, in the current context; the
// diagonal is where multisampling shows.
void drawLowerLeftHalf(int width, int height);
// Pixels of an RGBA frame whose red is neither 0 nor 255.
int countGreyPixels(const std::vector<uint8_t>& frame);

// Fixture for tests that draw: the context is current and sized before each test.
class GLTest : public ::testing::Test {
 protected:
  virtual int surfaceWidth() const { return 64; }
  virtual int surfaceHeight() const { return 64; }
  void SetUp() override;
  host::HeadlessGL* gl = nullptr;
};

}  // namespace test
}  // namespace vane

std::ostream& operator<<(std::ostream& os, const vane::test::RGBA& c);
