// The nine-slice sprite: slice rectangles, scales and positions, refusals
// and degenerate sizes, and its pixels when stretched.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/ReleasePool.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/widgets/Scale9Sprite.h"
#include "support/FrameDriver.h"
#include "support/GLTestContext.h"
#include "support/ScratchDir.h"
#include "support/TestData.h"

namespace vane {
namespace {

using extension::Scale9Sprite;

class Scale9SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override { driver.reset(new test::FrameDriver(1.0f / 60, 90, 160)); }
  // A 30 x 30 texture, red with a 10-pixel green frame, so corners, edges
  // and centre are told apart; as a batch node of capacity 9.
  SpriteBatchNode* framedSquare() {
    std::vector<uint8_t> pixels(30 * 30 * 4);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 30; ++x) {
        const bool frame = x < 10 || x >= 20 || y < 10 || y >= 20;
        uint8_t* p = &pixels[(y * 30 + x) * 4];
        p[0] = frame ? 0 : 255;
        p[1] = frame ? 255 : 0;
        p[2] = 0;
        p[3] = 255;
      }
    }
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, 30,
                          30, Size(30, 30));
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 9);
    texture->release();
    return batch;
  }
  Scale9Sprite* make(const Rect& capInsets = Rect()) {
    Scale9Sprite* nine = Scale9Sprite::create();
    return nine->initWithBatchNode(framedSquare(), Rect(), false, capInsets) ? nine : nullptr;
  }
  void TearDown() override { driver.reset(); }
  test::RGBA pixel(int x, int y) {
    const std::vector<uint8_t> frame = driver->surface()->lastFrame();
    const size_t at = (static_cast<size_t>(159 - y) * 90 + x) * 4;
    return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
  }
  std::unique_ptr<test::FrameDriver> driver;
  test::ScratchDir dir;
};

TEST_F(Scale9SpriteTest, ThirdsScaleToAnySize) {
  Scale9Sprite* nine = make();
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(nine->getOriginalSize(), Size(30, 30));
  EXPECT_TRUE(nine->getCapInsetsInternal().equals(Rect(10, 10, 10, 10)));
  nine->setPreferredSize(Size(100, 50));
  Scene* scene = Scene::create();
  scene->addChild(nine);
  driver->show(scene);
  Sprite* centre = nine->getSlice(0);
  EXPECT_FLOAT_EQ(centre->getScaleX(), 8.0f);
  EXPECT_FLOAT_EQ(centre->getScaleY(), 3.0f);
  EXPECT_EQ(nine->getSlice(6)->getPosition(), Vec2(90, 40)) << "top-right";
  EXPECT_EQ(nine->getSlice(2)->getPosition(), Vec2(10, 0)) << "bottom";
  EXPECT_FLOAT_EQ(nine->getSlice(2)->getScaleX(), 8.0f);
  EXPECT_EQ(nine->getSlice(5)->getTextureRect(), Rect(0, 0, 10, 10)) << "top-left slice of the source";
  EXPECT_EQ(nine->getSlice(8)->getTextureRect(), Rect(20, 20, 10, 10)) << "bottom-right slice";

  // Smaller than its corners: the centre mirrors, nothing clamps it.
  nine->setPreferredSize(Size(10, 10));
  driver->runFrames(1);
  EXPECT_FLOAT_EQ(centre->getScaleX(), -1.0f);
}

TEST_F(Scale9SpriteTest, InsetsAndCapInsetsKeepTheSize) {
  Scale9Sprite* nine = make();
  nine->setContentSize(Size(60, 60));
  nine->setCapInsets(Rect(4, 5, 20, 18));
  EXPECT_EQ(nine->getContentSize(), Size(60, 60)) << "the size set before survives the rebuild";
  EXPECT_TRUE(nine->getCapInsetsInternal().equals(Rect(4, 5, 20, 18)));
  nine->setInsetLeft(2);
  nine->setInsetRight(3);
  EXPECT_TRUE(nine->getCapInsetsInternal().equals(Rect(2, 0, 25, 30)));
  nine->setInsetLeft(0);
  nine->setInsetRight(0);
  EXPECT_TRUE(nine->getCapInsetsInternal().equals(Rect(10, 10, 10, 10))) << "all zero: thirds again";
}

// A slice's exit callback that lets the nine-slice sprite go (removes it from
// its only holder) while a rebuild removes the slices: the call finishes on
// a sprite still alive, and it goes when the call returns.
TEST_F(Scale9SpriteTest, ASlicesExitCallbackMayLetTheSpriteGoDuringARebuild) {
  enum class Call { kCapInsets, kInsetLeft, kSpriteFrame, kBatchNode, kMadeAgain };
  for (Call call : {Call::kCapInsets, Call::kInsetLeft, Call::kSpriteFrame, Call::kBatchNode, Call::kMadeAgain}) {
    SCOPED_TRACE(static_cast<int>(call));
    Scene* scene = Scene::create();
    driver->show(scene);
    Scale9Sprite* nine = make();
    ASSERT_NE(nine, nullptr);
    scene->addChild(nine);
    SpriteBatchNode* other = framedSquare();
    other->retain();
    auto ran = std::make_shared<bool>(false);  // once: the slice may leave again later
    nine->getSlice(0)->setOnExitCallback([ran, nine] {
      if (*ran) return;
      *ran = true;
      nine->removeFromParent();
    });
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the scene holds it alone
    switch (call) {
      case Call::kCapInsets:
        nine->setCapInsets(Rect(4, 5, 20, 18));
        break;
      case Call::kInsetLeft:
        nine->setInsetLeft(2);
        break;
      case Call::kSpriteFrame:
        nine->setSpriteFrame(SpriteFrame::createWithTexture(other->getTexture(), Rect(0, 0, 30, 30), false, Vec2::ZERO, Size(30, 30)));
        break;
      case Call::kBatchNode:
        nine->updateWithBatchNode(other, Rect(), false, Rect());
        break;
      case Call::kMadeAgain:
        nine->initWithBatchNode(other, Rect(), false, Rect());
        break;
    }
    EXPECT_TRUE(*ran);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    other->release();
  }
}

// A slice's exit callback that rebuilds the sprite again (new insets) while a
// rebuild removes the slices: the inner rebuild is refused with one line and
// the outer one ends with its nine slices and its batch node, each once.
TEST_F(Scale9SpriteTest, ARebuildAskedForFromItsOwnSliceIsRefused) {
  Scene* scene = Scene::create();
  driver->show(scene);
  Scale9Sprite* nine = make();
  ASSERT_NE(nine, nullptr);
  scene->addChild(nine);
  auto ran = std::make_shared<bool>(false);
  nine->getSlice(0)->setOnExitCallback([ran, nine] {
    if (*ran) return;
    *ran = true;
    nine->setInsetLeft(2);
  });
  testing::internal::CaptureStdout();
  nine->setCapInsets(Rect(4, 5, 20, 18));
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(*ran);
  EXPECT_NE(said.find("refused"), std::string::npos) << said;
  EXPECT_EQ(nine->getChildrenCount(), 10u) << "nine slices and the batch node";
  EXPECT_TRUE(nine->getCapInsetsInternal().equals(Rect(4, 5, 20, 18)));
  driver->runFrames(1);
}

// A child whose colour hooks run a body once, after it is armed: the game's
// code inside the sprite's cascade (adding the child cascades too).
class HookedChild : public Node {
 public:
  static HookedChild* create(std::function<void()> body) {
    auto* child = new HookedChild();
    child->init();
    child->_body = std::move(body);
    child->autorelease();
    return child;
  }
  void updateDisplayedOpacity(uint8_t parentOpacity) override {
    Node::updateDisplayedOpacity(parentOpacity);
    runOnce();
  }
  void updateDisplayedColor(const Color3B& parentColor) override {
    Node::updateDisplayedColor(parentColor);
    runOnce();
  }

  void arm() { _armed = true; }

 private:
  void runOnce() {
    if (!_armed || !_body) return;
    std::function<void()> body = std::move(_body);
    _body = nullptr;
    body();
  }
  std::function<void()> _body;
  bool _armed = false;
};

// The colour and opacity cascades run the children's hooks: one that lets
// the sprite go (from its only holder, or by dropping that holder) or sets
// the opacity again leaves a call that finishes on a live sprite.
TEST_F(Scale9SpriteTest, AChildsColourHookMayLetTheSpriteGoOrCascadeAgain) {
  enum class Body { kDropSprite, kDropHolder, kAgain };
  for (Body body : {Body::kDropSprite, Body::kDropHolder, Body::kAgain}) {
    for (bool colour : {false, true}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(body) << (colour ? " colour" : " opacity"));
      Scene* scene = Scene::create();
      driver->show(scene);
      Node* holder = Node::create();
      scene->addChild(holder);
      Scale9Sprite* nine = make();
      ASSERT_NE(nine, nullptr);
      holder->addChild(nine);
      HookedChild* child = HookedChild::create([=] {
        switch (body) {
          case Body::kDropSprite: nine->removeFromParent(); break;
          case Body::kDropHolder: holder->removeFromParent(); break;
          case Body::kAgain: nine->setOpacity(7); break;
        }
      });
      nine->addChild(child);
      ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the holder holds it alone
      child->arm();
      if (colour) {
        nine->setColor(Color3B(10, 20, 30));
      } else {
        nine->setOpacity(100);
      }
      if (body == Body::kAgain) {
        EXPECT_EQ(nine->getOpacity(), 7) << "the inner call has the last word";
        for (int i = 0; i < 9; ++i) EXPECT_EQ(nine->getSlice(i)->getDisplayedOpacity(), 7) << i;
      } else {
        EXPECT_EQ(body == Body::kDropSprite ? holder->getChildrenCount() : scene->getChildrenCount(), 0u);
      }
      driver->runFrames(1);
    }
  }
}

// Its slices and batch node are ordinary children: a caller may take them out
// and give them to another node. The sprite then no longer places, colours or
// clears what that node owns, and its next rebuild makes a whole set of its own.
TEST_F(Scale9SpriteTest, ASliceOrBatchGivenToAnotherNodeStaysThatNodes) {
  Scene* scene = Scene::create();
  driver->show(scene);
  Scale9Sprite* nine = make();
  ASSERT_NE(nine, nullptr);
  scene->addChild(nine);
  Node* other = Node::create();
  scene->addChild(other);
  SpriteBatchNode* batch = nine->getBatchNode();
  Sprite* left = nine->getSlice(3);
  RefHold holdBatch(batch), holdLeft(left);
  nine->removeAllChildrenWithCleanup(false);
  other->addChild(batch);
  other->addChild(left);
  left->setPosition(Vec2(7, 8));
  Sprite* theirs = Sprite::createWithTexture(batch->getTexture());
  batch->addChild(theirs);

  nine->setPreferredSize(Size(90, 90));
  nine->setColor(Color3B(1, 2, 3));
  driver->runFrames(1);
  EXPECT_EQ(left->getPosition(), Vec2(7, 8));
  EXPECT_FLOAT_EQ(left->getScaleY(), 1.0f);
  EXPECT_EQ(theirs->getColor(), Color3B::WHITE);

  nine->setCapInsets(Rect(4, 5, 20, 18));
  ASSERT_NE(nine->getBatchNode(), nullptr);
  EXPECT_NE(nine->getBatchNode(), batch);
  EXPECT_EQ(nine->getBatchNode()->getParent(), nine);
  EXPECT_EQ(batch->getParent(), other);
  EXPECT_EQ(theirs->getParent(), batch) << "the rebuild leaves the other node's sprites alone";
  EXPECT_EQ(left->getParent(), other);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(nine->getSlice(i)->getParent(), nine) << i;
  driver->runFrames(1);
}

TEST_F(Scale9SpriteTest, RefusalsAndAZeroSizedCentre) {
  Scale9Sprite* empty = Scale9Sprite::create();
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->initWithBatchNode(nullptr, Rect(), false, Rect())) << "no batch node, no slices";
  EXPECT_EQ(Scale9Sprite::create(dir.at("missing.png")), nullptr);
  VANE_REQUIRE_TESTDATA();
  Scale9Sprite* fromFile = Scale9Sprite::create(test::testDataPath("png/basn6a08.png"));
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->getOriginalSize(), Size(32, 32));
  EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("missing.png"), nullptr);

  // Cap insets that leave no centre: the centre keeps scale 1, no NaN.
  Scale9Sprite* nine = make(Rect(10, 10, 0, 0));
  ASSERT_NE(nine, nullptr);
  nine->setPreferredSize(Size(80, 80));
  Scene* scene = Scene::create();
  scene->addChild(nine);
  driver->show(scene);
  for (int i = 0; i < 9; ++i) {
    Sprite* slice = nine->getSlice(i);
    ASSERT_NE(slice, nullptr);
    EXPECT_TRUE(std::isfinite(slice->getScaleX()) && std::isfinite(slice->getScaleY())) << i;
    EXPECT_TRUE(std::isfinite(slice->getPosition().x) && std::isfinite(slice->getPosition().y)) << i;
  }
}

TEST_F(Scale9SpriteTest, StretchedPixelsCoverThePreferredSize) {
  Scale9Sprite* nine = make();
  ASSERT_NE(nine, nullptr);
  nine->setPreferredSize(Size(80, 60));
  nine->setAnchorPoint(Vec2::ZERO);
  nine->setPosition(Vec2(5, 5));
  Scene* scene = Scene::create();
  scene->addChild(nine);
  driver->show(scene);
  EXPECT_EQ(pixel(45, 35), (test::RGBA{255, 0, 0, 255})) << "the centre stretched";
  EXPECT_EQ(pixel(22, 35), (test::RGBA{255, 0, 0, 255})) << "inside the left frame";
  EXPECT_EQ(pixel(10, 35), (test::RGBA{0, 255, 0, 255})) << "the left edge keeps 10 pixels";
  EXPECT_EQ(pixel(80, 60), (test::RGBA{0, 255, 0, 255})) << "top-right corner";
  EXPECT_EQ(pixel(87, 35), (test::RGBA{0, 0, 0, 255})) << "past the right side";
}

}  // namespace
}  // namespace vane
