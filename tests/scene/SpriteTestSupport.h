#pragma once
// A running director on a small headless view, with helpers that make
// textures from pixels and sprite sheets from dictionaries in a scratch
// folder. The sprite-frame and animation caches are emptied after each test.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DataValue.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/ImageEncoder.h"
#include "engine/platform/host/PlistIO.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "engine/platform/linux/GLView.h"
#include "engine/scene/AnimationCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "support/FrameDriver.h"
#include "support/ScratchDir.h"

namespace vane {
namespace test {

using Pixel = std::array<uint8_t, 4>;

inline const Pixel kRed = {{255, 0, 0, 255}};
inline const Pixel kGreen = {{0, 255, 0, 255}};
inline const Pixel kBlue = {{0, 0, 255, 255}};
inline const Pixel kWhite = {{255, 255, 255, 255}};
inline const Pixel kBlack = {{0, 0, 0, 255}};  // the clear colour

// 16 x 16: red top-left, green top-right, blue bottom-left, white bottom-right.
inline Pixel quadrants(int x, int y) {
  if (y < 8) return x < 8 ? kRed : kGreen;
  return x < 8 ? kBlue : kWhite;
}

class SpriteFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 64;

  void SetUp() override {
    if (!s_driver) {
      // One director and view for the whole process: software GL drivers keep
      // a little of every context that has drawn, so contexts are not churned.
      s_driver = new FrameDriver(1.0f / 60, kWidth, kHeight);
    }
    driver = s_driver;
    driver->view()->makeCurrent();
  }

  void TearDown() override {
    if (Scene* running = director()->getRunningScene()) running->removeAllChildren();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    SpriteFrameCache::destroyInstance();
    AnimationCache::destroyInstance();
  }

  // Shows `scene` from the next frame on.
  void show(Scene* scene) {
    if (director()->getRunningScene()) {
      director()->replaceScene(scene);
      driver->runFrames(1);
    } else {
      driver->show(scene);
    }
  }

  Director* director() const { return driver->director(); }
  TextureCache* textures() const { return director()->getTextureCache(); }

  // Writes a PNG whose pixel (x, y) (y from the top) is `paint(x, y)`.
  std::string writeImage(const std::string& name, int width, int height,
                         const std::function<Pixel(int, int)>& paint) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Pixel p = paint(x, y);
        rgba.insert(rgba.end(), p.begin(), p.end());
      }
    }
    const std::string path = scratch.at(name);
    std::string error;
    EXPECT_TRUE(host::ImageEncoder::writePng(path, width, height, rgba.data(), &error)) << error;
    return path;
  }

  std::string writeSolidImage(const std::string& name, int width, int height, Pixel colour) {
    return writeImage(name, width, height, [colour](int, int) { return colour; });
  }

  Texture2D* solidTexture(const std::string& name, int width, int height, Pixel colour) {
    return textures()->addImage(writeSolidImage(name, width, height, colour));
  }

  std::string writeSheet(const std::string& name, const ValueMap& sheet) {
    const std::string path = scratch.at(name);
    EXPECT_TRUE(host::PlistIO::writeFile(DataValue(sheet), path));
    return path;
  }

  // One frame through the director; the presented frame, rows top to bottom.
  std::vector<uint8_t> frame() {
    driver->surface()->setKeepLastFrame(true);
    driver->runFrames(1);
    return driver->surface()->lastFrame();
  }

  // Pixel (x, y) of a presented frame, y from the bottom as in GL.
  static Pixel pixelAt(const std::vector<uint8_t>& frame, int x, int y) {
    const size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + static_cast<size_t>(x)) * 4;
    if (i + 3 >= frame.size()) return Pixel{{0, 0, 0, 0}};
    return Pixel{{frame[i], frame[i + 1], frame[i + 2], frame[i + 3]}};
  }

  ScratchDir scratch;
  FrameDriver* driver = nullptr;
  static inline FrameDriver* s_driver = nullptr;
};

inline ::testing::AssertionResult closeTo(const Pixel& actual, const Pixel& expected, int tolerance = 3) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(int(actual[i]) - int(expected[i])) > tolerance) {
      return ::testing::AssertionFailure() << "(" << int(actual[0]) << "," << int(actual[1]) << "," << int(actual[2])
                                           << "," << int(actual[3]) << ") is not (" << int(expected[0]) << ","
                                           << int(expected[1]) << "," << int(expected[2]) << ","
                                           << int(expected[3]) << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test
}  // namespace vane
