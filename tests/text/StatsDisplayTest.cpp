// The director's statistics display: three atlas labels over the built-in
// digits image, and the texture keys the director reads at start.
#include <gtest/gtest.h>

#include <memory>

#include "engine/foundation/Configuration.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/text/LabelAtlas.h"
#include "support/FrameDriver.h"
#include "support/GLTestContext.h"

namespace vane {
namespace {

TEST(StatsDisplay, ThreeLabelsOverTheDigitsImage) {
  test::FrameDriver driver(1.0f / 60, 90, 160);
  Director* director = driver.director();
  LabelAtlas* fps = director->getStatsLabel(0);
  LabelAtlas* calls = director->getStatsLabel(1);
  LabelAtlas* verts = director->getStatsLabel(2);
  ASSERT_TRUE(fps && calls && verts) << "built with the GL view";
  EXPECT_EQ(fps->getString(), "00.0");
  EXPECT_EQ(calls->getPosition(), Vec2(0, 22));
  EXPECT_EQ(verts->getPosition(), Vec2(0, 44));
  Texture2D* digits = director->getTextureCache()->getTextureForKey("/vn_fps_images");
  ASSERT_NE(digits, nullptr);
  EXPECT_EQ(digits->getPixelsWide(), 999);
  EXPECT_EQ(digits->getPixelsHigh(), 54);
  EXPECT_EQ(fps->getItemsPerRow(), 83);

  // A grey scene: the digits' white and their dark rim both show against it.
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create(Color4B(128, 128, 128, 255)));
  driver.show(scene);
  driver.runFrames(2);
  auto countNonGrey = [&](int x0, int y0, int x1, int y1) {
    const std::vector<uint8_t> frame = driver.surface()->lastFrame();
    int count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = &frame[(static_cast<size_t>(159 - y) * 90 + x) * 4];
        count += p[0] != 128 || p[1] != 128 || p[2] != 128;
      }
    }
    return count;
  };
  EXPECT_EQ(countNonGrey(0, 0, 90, 160), 0) << "statistics off: nothing drawn over the scene";

  director->setDisplayStats(true);
  driver.runFrames(10);
  EXPECT_NE(fps->getString(), "00.0") << "the frame rate after 0.1 s";
  EXPECT_EQ(fps->getString().substr(0, 4), "60.0");
  EXPECT_EQ(calls->getString().substr(0, 9), "GL calls:");
  const unsigned long shown = std::stoul(verts->getString().substr(9));
  EXPECT_GT(shown, 0u);
  // Each of the three rows shows ink.
  EXPECT_GT(countNonGrey(0, 2, 90, 20), 20);
  EXPECT_GT(countNonGrey(0, 24, 90, 42), 20);
  EXPECT_GT(countNonGrey(0, 46, 90, 64), 20);
  EXPECT_EQ(countNonGrey(0, 70, 90, 160), 0) << "nothing above the three rows";
}

TEST(StatsDisplay, DirectorSetsTheTextureDefaultsAtStart) {
  // The keys are absent, so a new director puts their defaults in place over
  // whatever an earlier one left behind.
  Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
  Texture2D::setPVRPremultipliedAlpha(true);
  test::FrameDriver driver(1.0f / 60, 90, 160);
  EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), Texture2D::PixelFormat::RGBA8888);
  EXPECT_FALSE(Texture2D::getPVRPremultipliedAlpha());
  // Building the digits switched the format only for their decoding.
  ASSERT_NE(driver.director()->getStatsLabel(0), nullptr);
  EXPECT_EQ(driver.director()->getTextureCache()->getTextureForKey("/vn_fps_images")->getPixelFormat(),
            Texture2D::PixelFormat::RGBA4444);
}

}  // namespace
}  // namespace vane
