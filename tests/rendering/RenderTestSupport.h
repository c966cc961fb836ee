#pragma once
// Shared set-up for drawing tests: a real context, a projection that maps
// one unit to one pixel with (0, 0) at the bottom-left, a clean state
// tracker, and helpers for textures and quads.
#include <cstdlib>
#include <sstream>
#include <vector>

#include "engine/foundation/Configuration.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLCallCounter.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/RenderTypes.h"
#include "support/GLTestContext.h"

namespace vane {
namespace test {

class RenderTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    Configuration::getInstance()->gatherGPUInfo();
    const float w = static_cast<float>(surfaceWidth());
    const float h = static_cast<float>(surfaceHeight());
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, w, 0, h, -1024, 1024, &projection);
    DirectorLink::get().projectionMatrix = [projection]() { return projection; };
    DirectorLink::get().winSize = [w, h]() { return Size(w, h); };
    GLStateTracker::setVertexArrayObjectsAllowed(true);
    GLStateTracker::invalidate();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    GLCallCounter::reset();
  }

  void TearDown() override {
    for (GLuint name : textures_) GLStateTracker::deleteTexture(name);
    textures_.clear();
    DirectorLink::reset();
    GLStateTracker::setVertexArrayObjectsAllowed(true);
  }

  // A texture of one colour (format GL_RGBA or GL_ALPHA), deleted after the test.
  GLuint makeTexture(RGBA color, int size = 4, GLenum format = GL_RGBA) {
    GLuint name = 0;
    glGenTextures(1, &name);
    fillTexture(name, color, size, format);
    textures_.push_back(name);
    return name;
  }

  // Gives `name` (generated or not) storage of one colour.
  void fillTexture(GLuint name, RGBA color, int size = 4, GLenum format = GL_RGBA) {
    GLStateTracker::bindTexture2D(name);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < size * size; ++i) {
      if (format == GL_ALPHA) {
        pixels.push_back(color[3]);
      } else {
        pixels.insert(pixels.end(), color.begin(), color.end());
      }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format, size, size, 0, format, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  static PosColorTexQuad quad(float x, float y, float w, float h,
                              Color4B color = Color4B(255, 255, 255, 255)) {
    PosColorTexQuad q;
    q.tl = {Vec3(x, y + h, 0), color, {0, 0}};
    q.bl = {Vec3(x, y, 0), color, {0, 1}};
    q.tr = {Vec3(x + w, y + h, 0), color, {1, 0}};
    q.br = {Vec3(x + w, y, 0), color, {1, 1}};
    return q;
  }

  std::vector<GLuint> textures_;
};

// Channels within a small tolerance (the software rasteriser rounds).
inline ::testing::AssertionResult near(const RGBA& actual, const RGBA& expected, int tolerance = 2) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(int(actual[i]) - int(expected[i])) > tolerance) {
      std::ostringstream text;
      ::operator<<(text, actual) << " is not ";
      ::operator<<(text, expected);
      return ::testing::AssertionFailure() << text.str();
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test
}  // namespace vane
