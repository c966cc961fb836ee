/*
 * Checks the shared 64x64 headless GL fixture: cleared colours read back, readPixels returns rows
 * top first, and the context is ES2 with the extensions and depth and stencil bits the renderer
 * relies on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gl/GLExtensions.h"
#include "support/GLTestContext.h"

namespace vane {
namespace {

using test::GLTest;
using test::RGBA;

TEST_F(GLTest, ClearColourReadsBack) {
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // A green of 0.5 becomes 128 in 8 bits: 0.5 × 255 = 127.5, rounded up.
  EXPECT_EQ(test::readPixel(10, 10), (RGBA{255, 128, 0, 255}));
  const auto pixels = gl->readPixels();
  // 64 × 64 pixels × 4 bytes each is 16384 bytes.
  ASSERT_EQ(pixels.size(), size_t(64 * 64 * 4));
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[1], 128);
}

TEST_F(GLTest, ReadPixelsReturnsRowsTopFirst) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 64, 1);  // the bottom row only
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const auto pixels = gl->readPixels();
  // Row 63 starts at 63 × 64 × 4 = 16128, and offset +1 is its green byte.
  const size_t lastRow = size_t(63) * 64 * 4;
  EXPECT_EQ(pixels[lastRow + 1], 255);  // bottom row is last
  EXPECT_EQ(pixels[1], 0);
}

TEST_F(GLTest, IsAnEs2ContextWithTheExtensionsTheRendererUses) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::strncmp(version, "OpenGL ES", 9), 0) << version;
  EXPECT_TRUE(glext::hasVertexArrayObjects());
  EXPECT_TRUE(glext::hasMapBuffer());
  EXPECT_NE(glext::discardFramebufferEXT, nullptr);
  GLint stencil = 0, depth = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  // The 8 stencil bits and 24 depth bits match a packed depth-stencil buffer.
  EXPECT_EQ(stencil, 8);
  EXPECT_EQ(depth, 24);
}

}  // namespace
}  // namespace vane
