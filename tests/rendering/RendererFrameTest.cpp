// The frame between the visit and the render: whatever a node does to
// itself or its tree in the director's after-update and after-visit events,
// the commands it queued find their owner (and what they read) still there
// when the frame is drawn, and the renderer lets go of it afterwards.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/Label.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Scale9Sprite.h"
#include "support/DestroyProbe.h"
#include "support/FrameDriver.h"

namespace vane {
namespace test {
namespace {

using extension::Scale9Sprite;
using ui::Layout;

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A 16 x 16 texture of one colour, autoreleased.
Texture2D* solidTexture(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> pixels(16 * 16 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = 255;
  }
  auto* texture = new Texture2D();
  texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, 16,
                        16, Size(16, 16));
  texture->autorelease();
  return texture;
}

Sprite* redSprite(float x, float y) {
  Sprite* sprite = Sprite::createWithTexture(solidTexture(255, 0, 0));
  sprite->setPosition(x, y);
  return sprite;
}

struct NodeCase {
  const char* name;
  // The node put into the scene and drawn.
  std::function<Node*()> make;
  // The event whose listener acts: the after-visit event unless said otherwise.
  const char* event;
  // What the listener does, once; by default it removes the node, whose
  // parent held the last reference.
  std::function<void(Node*)> act;
  // The node whose end is watched, one that queued a command: the node
  // itself unless said otherwise.
  std::function<Node*(Node*)> watched;
};

void removeIt(Node* node) { node->removeFromParent(); }

Scale9Sprite* nineSlice() {
  Scale9Sprite* nine = Scale9Sprite::create();
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(solidTexture(0, 255, 0), 9);
  if (!nine->initWithBatchNode(batch, Rect(), false, Rect())) return nullptr;
  nine->setPreferredSize(Size(40, 40));
  nine->setPosition(40, 40);
  return nine;
}

Node* centreSlice(Node* nine) { return static_cast<Scale9Sprite*>(nine)->getSlice(0); }

// Begins with a clear, draws a sprite into the texture, ends, and lets go
// of the render texture: all before the visit.
void bakeAndRemove(Node* node) {
  auto* rt = static_cast<RenderTexture*>(node);
  Sprite* stroke = redSprite(8, 8);
  rt->addChild(stroke);
  rt->beginWithClear(0, 0, 1, 1);
  stroke->visit(Director::getInstance()->getRenderer(), Mat4::IDENTITY, 0);
  rt->end();
  rt->removeFromParent();
}

const NodeCase kNodeCases[] = {
    {"sprite", [] { return redSprite(20, 20); }, Director::EVENT_AFTER_VISIT, removeIt, nullptr},
    {"colour layer", [] { return LayerColor::create(Color4B(255, 0, 0, 255), 30, 30); }, Director::EVENT_AFTER_VISIT,
     removeIt, nullptr},
    {"draw node",
     [] {
       DrawNode* draw = DrawNode::create();
       const Vec2 square[] = {Vec2(0, 0), Vec2(30, 0), Vec2(30, 30), Vec2(0, 30)};
       draw->drawPolygon(square, 4, Color4F(1, 0, 0, 1), 0, Color4F(0, 0, 0, 0));
       return draw;
     },
     Director::EVENT_AFTER_VISIT, removeIt, nullptr},
    {"TrueType label",
     [] {
       auto* label = new Label();
       label->autorelease();
       if (!label->setTTFConfig(TTFConfig(kSans, 20))) return static_cast<Label*>(nullptr);
       label->setString("Score 12");
       label->setPosition(45, 80);
       return label;
     },
     Director::EVENT_AFTER_VISIT, removeIt, nullptr},
    {"layer of sprites",
     [] {
       Layer* layer = Layer::create();
       layer->addChild(redSprite(20, 20));
       layer->addChild(redSprite(50, 50));
       return static_cast<Node*>(layer);
     },
     Director::EVENT_AFTER_VISIT, removeIt, [](Node* layer) { return layer->getChildren().at(0); }},
    {"sprite batch node",
     [] {
       Texture2D* texture = solidTexture(255, 0, 0);
       SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 4);
       for (int i = 0; i < 3; ++i) {
         Sprite* sprite = Sprite::createWithTexture(texture);
         sprite->setPosition(20.0f + 20 * i, 20);
         batch->addChild(sprite);
       }
       return batch;
     },
     Director::EVENT_AFTER_VISIT, removeIt, nullptr},
    {"render texture",
     [] {
       RenderTexture* rt = RenderTexture::create(32, 32);
       if (rt) rt->setPosition(40, 40);
       return rt;
     },
     // What it shows its texture through.
     Director::EVENT_AFTER_VISIT, removeIt,
     [](Node* rt) { return static_cast<Node*>(static_cast<RenderTexture*>(rt)->getSprite()); }},
    {"nine-slice sprite removed", [] { return nineSlice(); }, Director::EVENT_AFTER_VISIT, removeIt, centreSlice},
    {"nine-slice sprite with new cap insets", [] { return nineSlice(); }, Director::EVENT_AFTER_VISIT,
     // The slices are made again; the old ones go.
     [](Node* node) { static_cast<Scale9Sprite*>(node)->setCapInsets(Rect(4, 4, 8, 8)); }, centreSlice},
    {"clipping layout",
     [] {
       Layout* layout = Layout::create();
       layout->setContentSize(Size(40, 40));
       layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
       layout->setBackGroundColor(Color3B(0, 0, 255));
       layout->setClippingType(Layout::ClippingType::STENCIL);
       layout->setClippingEnabled(true);
       layout->addChild(redSprite(30, 30));
       return layout;
     },
     Director::EVENT_AFTER_VISIT, removeIt, nullptr},
    {"render texture baked and removed after the update",
     [] {
       RenderTexture* rt = RenderTexture::create(32, 32);
       if (rt) rt->setPosition(40, 40);
       return rt;
     },
     Director::EVENT_AFTER_UPDATE, bakeAndRemove, nullptr},
};

class RendererFrameTest : public ::testing::TestWithParam<NodeCase> {
 protected:
  void SetUp() override { driver.reset(new FrameDriver(1.0f / 60, 90, 160)); }
  void TearDown() override { driver.reset(); }

  std::unique_ptr<FrameDriver> driver;
};

// Case by case: the node drawn in the visit goes (or loses a part) in a
// listener between the visit and the render. It must outlive the render of
// that frame (the command still reads it) and go once the frame is drawn.
TEST_P(RendererFrameTest, WhatAQueuedCommandPointsToLivesUntilTheFrameIsDrawn) {
  const NodeCase& c = GetParam();
  Director* director = driver->director();
  Scene* scene = Scene::create();
  Node* node = c.make();
  ASSERT_NE(node, nullptr);
  scene->addChild(node);
  driver->show(scene);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();

  Node* watched = c.watched ? c.watched(node) : node;
  ASSERT_NE(watched, nullptr);
  bool destroyed = false;
  DestroyProbe::watch(watched, &destroyed);

  bool acted = false;
  bool destroyedByTheAct = false;
  EventListenerCustom* listener =
      director->getEventDispatcher()->addCustomEventListener(c.event, [&](EventCustom*) {
        if (acted) return;
        acted = true;
        c.act(node);
        destroyedByTheAct = destroyed;
      });
  EXPECT_EQ(driver->runFrames(1), 1);
  director->getEventDispatcher()->removeEventListener(listener);

  EXPECT_TRUE(acted);
  EXPECT_FALSE(destroyedByTheAct) << "its commands were queued: it lives until they are drawn";
  EXPECT_TRUE(destroyed) << "let go once the frame is drawn";
  EXPECT_EQ(director->getRenderer()->getQueuedCommandCount(), 0u);
  // The frames after it draw what is left without it.
  EXPECT_EQ(driver->runFrames(2), 2);
}

INSTANTIATE_TEST_SUITE_P(NodeKinds, RendererFrameTest, ::testing::ValuesIn(kNodeCases),
                         [](const ::testing::TestParamInfo<NodeCase>& info) {
                           // "colour layer" -> ColourLayer
                           std::string name;
                           bool capital = true;
                           for (const char* p = info.param.name; *p; ++p) {
                             const auto ch = static_cast<unsigned char>(*p);
                             if (std::isalnum(ch)) name += static_cast<char>(capital ? std::toupper(ch) : ch);
                             capital = !std::isalnum(ch);
                           }
                           return name;
                         });

}  // namespace
}  // namespace test
}  // namespace vane
