// A render texture's visit with the game's code inside it: draws that let
// it go, drop its holder, visit it again or add to it.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "SpriteTestSupport.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/DrawOnceNode.h"

namespace vane {
namespace test {
namespace {

class RenderTextureCallOutTest : public SpriteFixture {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    if (!director()->getRunningScene()) show(Scene::create());
  }
  Sprite* solidSprite(const std::string& name, int side, Pixel colour) {
    Sprite* sprite = Sprite::createWithTexture(solidTexture(name, side, side, colour));
    sprite->setAnchorPoint(Vec2(0, 0));
    return sprite;
  }
};

// A child drawn into the texture, or a child of its sprite, whose draw lets
// the render texture go (from its only holder, or by dropping that holder),
// visits it again, or adds a child before the one drawing: the frame ends
// whole and the added child is drawn into the texture in that frame.
TEST_F(RenderTextureCallOutTest, ADrawInsideItsVisitMayLetItGoVisitItAgainOrAddToIt) {
  enum class Body { kDropIt, kDropHolder, kVisitAgain, kAddChild };
  for (Body body : {Body::kDropIt, Body::kDropHolder, Body::kVisitAgain, Body::kAddChild}) {
    for (bool underSprite : {false, true}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(body) << (underSprite ? " under the sprite" : ""));
      Node* holder = Node::create();
      director()->getRunningScene()->addChild(holder);
      RenderTexture* rt = RenderTexture::create(32, 32);
      ASSERT_NE(rt, nullptr);
      rt->setAutoDraw(true);
      rt->setClearFlags(GL_COLOR_BUFFER_BIT);
      rt->setClearColor(Color4F(0, 0, 1, 1));
      holder->addChild(rt);
      Node* green = solidSprite("green8.png", 8, kGreen);
      green->retain();
      auto* hook = DrawOnceNode::create([=] {
        switch (body) {
          case Body::kDropIt: rt->removeFromParent(); break;
          case Body::kDropHolder: holder->removeFromParent(); break;
          case Body::kVisitAgain: rt->visit(director()->getRenderer(), Mat4::IDENTITY, 0); break;
          case Body::kAddChild: rt->addChild(green, -1); break;
        }
      });
      (underSprite ? static_cast<Node*>(rt->getSprite()) : static_cast<Node*>(rt))->addChild(hook);
      ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the holder holds it alone
      frame();
      if (body == Body::kAddChild) {
        Image* image = rt->newImage(false);
        ASSERT_NE(image, nullptr);
        const uint8_t* p = image->getData() + (4 * 32 + 4) * 4;
        EXPECT_TRUE(closeTo(Pixel{{p[0], p[1], p[2], p[3]}}, kGreen)) << "drawn in the frame it was added in";
        image->release();
        holder->removeFromParent();
      }
      frame();
      green->release();
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace vane
