// Text drawn by the device: textures made from a string, and labels in a
// system font drawing in a running scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/rendering/Device.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

class SystemFontTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 60;
  void SetUp() override {
    scene = Scene::create();
    driver.show(scene);
  }
  std::vector<uint8_t> frame() {
    driver.surface()->setKeepLastFrame(true);
    driver.runFrames(1);
    return driver.surface()->lastFrame();
  }
  // Pixels of the frame whose red (or green...) channel stands out.
  static int count(const std::vector<uint8_t>& pixels, int channel) {
    int n = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
      n += pixels[i + channel] > 128 && pixels[i + (channel + 1) % 3] < 64 && pixels[i + (channel + 2) % 3] < 64;
    }
    return n;
  }
  test::FrameDriver driver{1.0f / 60, kWidth, kHeight};
  Scene* scene = nullptr;
};

TEST_F(SystemFontTest, TexturesFromStrings) {
  FontDefinition d;
  d.fontName = "sans-serif";
  d.fontSize = 16;
  d.alignment = TextHAlignment::RIGHT;
  d.vertAlignment = TextVAlignment::CENTER;
  d.dimensions = Size(80, 40);

  auto* texture = new Texture2D();
  ASSERT_TRUE(texture->initWithString("Hi", d));
  EXPECT_EQ(texture->getPixelsWide(), 80);
  EXPECT_EQ(texture->getPixelsHigh(), 40);
  EXPECT_TRUE(texture->hasPremultipliedAlpha());
  EXPECT_EQ(texture->getPixelFormat(), Texture2D::PixelFormat::RGBA8888);
  EXPECT_FALSE(texture->initWithString("", d));
  EXPECT_FALSE(texture->initWithString(nullptr, d));
  FontDefinition odd = d;
  odd.vertAlignment = static_cast<TextVAlignment>(7);
  EXPECT_FALSE(texture->initWithString("Hi", odd));

  const Texture2D::PixelFormat saved = Texture2D::getDefaultAlphaPixelFormat();
  Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
  EXPECT_TRUE(texture->initWithString("Hi", d));
  EXPECT_EQ(texture->getPixelFormat(), Texture2D::PixelFormat::RGBA4444);
  Texture2D::setDefaultAlphaPixelFormat(saved);
  texture->release();
}

TEST_F(SystemFontTest, SystemFontLabelDrawsItsTextInItsColour) {
  auto* label = new Label();
  label->autorelease();
  label->setSystemFontName("sans-serif");
  label->setSystemFontSize(24);
  label->setTextColor(Color4B(255, 0, 0, 255));
  label->setString("Hello");
  label->setPosition(Vec2(10, 10));
  scene->addChild(label);

  const Size size = label->getContentSize();
  EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
  EXPECT_GT(size.width, 40);
  EXPECT_GT(size.height, 20);
  EXPECT_EQ(label->getLetter(0), nullptr);  // no letters in a system-font label
  const int red = count(frame(), 0);
  EXPECT_GT(red, 40);

  // A new colour rebuilds the text.
  label->setTextColor(Color4B(0, 255, 0, 255));
  const std::vector<uint8_t> green = frame();
  EXPECT_GT(count(green, 1), 40);
  EXPECT_EQ(count(green, 0), 0);

  // An outline adds the effect colour around the letters.
  label->enableOutline(Color4B(0, 0, 255, 255), 2);
  const std::vector<uint8_t> outlined = frame();
  EXPECT_GT(count(outlined, 2), 20);
  EXPECT_GT(label->getContentSize().width, size.width + 3);

  label->setVisible(false);
  const std::vector<uint8_t> hidden = frame();
  EXPECT_EQ(count(hidden, 1) + count(hidden, 2), 0);
}

TEST_F(SystemFontTest, ShadowTakesANewLookOnAnExistingShadow) {
  auto* label = new Label();
  label->autorelease();
  label->setSystemFontName("sans-serif");
  label->setSystemFontSize(24);
  label->setString("Hello");
  label->setPosition(Vec2(10, 20));
  scene->addChild(label);

  label->enableShadow(Color4B(255, 0, 0, 255), Size(4, -4), 0);
  const std::vector<uint8_t> red = frame();
  EXPECT_GT(count(red, 0), 20);
  EXPECT_EQ(count(red, 2), 0);

  // The shadow sprite now exists: a second call recolours and moves it.
  label->enableShadow(Color4B(0, 0, 255, 255), Size(-4, 4), 0);
  const std::vector<uint8_t> blue = frame();
  EXPECT_GT(count(blue, 2), 20);
  EXPECT_EQ(count(blue, 0), 0);

  // Opacity 0: no shadow is seen at all.
  label->enableShadow(Color4B(0, 0, 255, 0), Size(-4, 4), 0);
  const std::vector<uint8_t> none = frame();
  EXPECT_EQ(count(none, 2), 0);
}

// A font size far beyond any texture is converted to the content scale
// without overflowing and refused with one line.
TEST_F(SystemFontTest, TextureFontSizesBeyondAnyPixelCountAreRefused) {
  for (int size : {INT_MAX, INT_MAX - 63, 2000000000}) {
    FontDefinition d;
    d.fontName = "sans-serif";
    d.fontSize = size;
    auto* texture = new Texture2D();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(texture->initWithString("Hi", d)) << size;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    texture->release();
  }
}

// A size that no font can have is refused with one line; the label keeps
// the size it had and draws with it.
TEST_F(SystemFontTest, SystemFontSizesThatAreNoPixelCountAreRefused) {
  auto* label = new Label();
  label->autorelease();
  label->setSystemFontName("sans-serif");
  label->setSystemFontSize(24);
  label->setString("Hello");
  scene->addChild(label);
  const Size size = label->getContentSize();
  for (float bad : {NAN, INFINITY, -INFINITY, 1e30f, 3e9f}) {
    testing::internal::CaptureStdout();
    label->setSystemFontSize(bad);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(label->getSystemFontSize(), 24) << bad;
    EXPECT_NE(out.find("cannot be drawn"), std::string::npos) << out;
    frame();
    EXPECT_EQ(label->getContentSize(), size) << bad;
  }
}

// A definition's shadow opacity is a share of 0..1 and is clamped to it;
// its blur is not drawn, so no number of it is a fault.
TEST_F(SystemFontTest, DefinitionShadowOpacityIsClampedAndAnyBlurIsTaken) {
  struct Case {
    float opacity, blur;
    int seen;
  } cases[] = {{1.5f, 0, 255}, {-0.5f, 0, 0}, {NAN, 0, 0}, {0.5f, 3e9f, 127}, {1, -INFINITY, 255}, {0.25f, NAN, 63}};
  for (const Case& c : cases) {
    FontDefinition d;
    d.fontName = "sans-serif";
    d.fontSize = 24;
    d.shadow.shadowEnabled = true;
    d.shadow.shadowOffset = Size(2, -2);
    d.shadow.shadowOpacity = c.opacity;
    d.shadow.shadowBlur = c.blur;
    auto* label = new Label();
    label->setFontDefinition(d);
    label->setString("Hi");
    scene->addChild(label);
    frame();
    Node* shadow = nullptr;
    for (Node* child : label->getChildren()) {
      if (child->getColor() == Color3B(0, 0, 0)) shadow = child;
    }
    ASSERT_NE(shadow, nullptr) << c.opacity;
    EXPECT_NEAR(shadow->getOpacity(), c.seen, 1) << c.opacity << ", blur " << c.blur;
    scene->removeChild(label);
    label->release();
  }
}

}  // namespace
}  // namespace vane
