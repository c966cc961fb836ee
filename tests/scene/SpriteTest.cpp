#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SpriteTestSupport.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrame.h"

namespace vane {
namespace test {
namespace {

struct TexCoords {
  float blU, blV, brU, brV, tlU, tlV, trU, trV;
};

struct RectCase {
  const char* label;
  bool rotated;
  Size untrimmed;
  Vec2 offset;
  bool flipY;
  TexCoords uv;
  Vec2 bottomLeft;  // vertex positions in the sprite's space
  Vec2 topRight;
};

class SpriteTest : public SpriteFixture {};

// A frame at (2, 3, 50, 40) of a 128 x 64 texture, plain, rotated, trimmed
// and flipped.
TEST_F(SpriteTest, TextureCoordinatesAndCorners) {
  Texture2D* texture = solidTexture("sheet.png", 128, 64, kWhite);
  const float l = 2.f / 128, r = 52.f / 128, t = 3.f / 64, b = 43.f / 64;
  const float rr = 42.f / 128, rb = 53.f / 64;
  const std::vector<RectCase> cases = {
      {"plain", false, Size(50, 40), Vec2(), false, {l, b, r, b, l, t, r, t}, Vec2(0, 0), Vec2(50, 40)},
      {"rotated", true, Size(50, 40), Vec2(), false, {l, t, l, rb, rr, t, rr, rb}, Vec2(0, 0), Vec2(50, 40)},
      {"trimmed", false, Size(64, 64), Vec2(3, -2), false, {l, b, r, b, l, t, r, t}, Vec2(10, 10), Vec2(60, 50)},
      {"flippedY", false, Size(64, 64), Vec2(3, -2), true, {l, t, r, t, l, b, r, b}, Vec2(10, 14), Vec2(60, 54)},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.label);
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(2, 3, 50, 40), c.rotated, c.offset, c.untrimmed);
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    if (c.flipY) sprite->setFlippedY(true);
    EXPECT_TRUE(sprite->getContentSize().equals(c.untrimmed));
    const PosColorTexQuad& q = sprite->getQuad();
    EXPECT_FLOAT_EQ(q.bl.texCoords.u, c.uv.blU);
    EXPECT_FLOAT_EQ(q.bl.texCoords.v, c.uv.blV);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, c.uv.brU);
    EXPECT_FLOAT_EQ(q.br.texCoords.v, c.uv.brV);
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, c.uv.tlU);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, c.uv.tlV);
    EXPECT_FLOAT_EQ(q.tr.texCoords.u, c.uv.trU);
    EXPECT_FLOAT_EQ(q.tr.texCoords.v, c.uv.trV);
    EXPECT_FLOAT_EQ(q.bl.vertices.x, c.bottomLeft.x);
    EXPECT_FLOAT_EQ(q.bl.vertices.y, c.bottomLeft.y);
    EXPECT_FLOAT_EQ(q.tr.vertices.x, c.topRight.x);
    EXPECT_FLOAT_EQ(q.tr.vertices.y, c.topRight.y);
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    SpriteFrame* back = sprite->getSpriteFrame();
    EXPECT_TRUE(back->getRect().equals(Rect(2, 3, 50, 40)));
    EXPECT_EQ(back->isRotated(), c.rotated);
  }
}

TEST_F(SpriteTest, VertexColoursFollowColourOpacityAndPremultiplication) {
  Texture2D* premultiplied = solidTexture("p.png", 4, 4, {{255, 255, 255, 128}});
  ASSERT_TRUE(premultiplied->hasPremultipliedAlpha());
  Sprite* sprite = Sprite::createWithTexture(premultiplied);
  EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
  EXPECT_TRUE(sprite->isOpacityModifyRGB());
  sprite->setOpacity(128);
  EXPECT_EQ(sprite->getQuad().tl.colors, Color4B(128, 128, 128, 128));
  sprite->setColor(Color3B(255, 0, 100));
  EXPECT_EQ(sprite->getQuad().br.colors, Color4B(128, 0, 50, 128));

  // Without a texture: the white texture, which is not premultiplied.
  Sprite* plain = Sprite::create();
  ASSERT_NE(plain->getTexture(), nullptr);
  EXPECT_EQ(plain->getTexture(), textures()->getTextureForKey(Sprite::WHITE_TEXTURE_KEY));
  EXPECT_EQ(plain->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
  EXPECT_FALSE(plain->isOpacityModifyRGB());
  plain->setOpacity(128);
  EXPECT_EQ(plain->getQuad().bl.colors, Color4B(255, 255, 255, 128));
  plain->setOpacityModifyRGB(true);
  EXPECT_EQ(plain->getQuad().bl.colors, Color4B(128, 128, 128, 128));
}

TEST_F(SpriteTest, WhatCannotBeLoadedLeavesTheSpriteAsItWas) {
  EXPECT_EQ(Sprite::create(scratch.at("missing.png")), nullptr);
  EXPECT_EQ(Sprite::create(""), nullptr);
  EXPECT_EQ(Sprite::createWithSpriteFrameName("missing.png"), nullptr);
  EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);

  Texture2D* texture = solidTexture("here.png", 16, 8, kRed);
  Sprite* sprite = Sprite::create(scratch.at("here.png"));
  ASSERT_NE(sprite, nullptr);
  sprite->setTexture(scratch.at("missing.png"));
  sprite->setSpriteFrame("missing.png");
  sprite->setSpriteFrame(static_cast<SpriteFrame*>(nullptr));
  EXPECT_EQ(sprite->getTexture(), texture);
  EXPECT_TRUE(sprite->getTextureRect().equals(Rect(0, 0, 16, 8)));
  EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);

  // A file that loads takes over texture and rectangle.
  Texture2D* other = solidTexture("there.png", 4, 4, kBlue);
  sprite->setTexture(scratch.at("there.png"));
  EXPECT_EQ(sprite->getTexture(), other);
  EXPECT_TRUE(sprite->getContentSize().equals(Size(4, 4)));
}

TEST_F(SpriteTest, RemovingSomeoneElsesChildDoesNothing) {
  Texture2D* texture = solidTexture("t.png", 4, 4, kRed);
  Sprite* a = Sprite::createWithTexture(texture);
  Sprite* b = Sprite::createWithTexture(texture);
  Sprite* child = Sprite::createWithTexture(texture);
  b->addChild(child);
  a->removeChild(child);
  EXPECT_EQ(child->getParent(), b);
  EXPECT_EQ(b->getChildrenCount(), 1u);
  a->removeChild(nullptr);
}

// Culling runs on frames where the transform changed; the verdict stands
// on still frames.
TEST_F(SpriteTest, SpritesOffScreenQueueNothing) {
  Texture2D* texture = solidTexture("t.png", 8, 8, kRed);
  Renderer* renderer = director()->getRenderer();
  Node* root = Node::create();
  Sprite* sprite = Sprite::createWithTexture(texture);
  root->addChild(sprite);
  sprite->setPosition(-100, -100);
  auto queued = [&](uint32_t flags) {
    root->visit(renderer, Mat4::IDENTITY, flags);
    const size_t n = renderer->getQueuedCommandCount();
    renderer->clean();
    return n;
  };
  EXPECT_EQ(queued(Node::FLAGS_TRANSFORM_DIRTY), 0u);
  EXPECT_FALSE(sprite->isInsideBounds());
  EXPECT_EQ(queued(0), 0u);
  sprite->setPosition(20, 20);
  EXPECT_EQ(queued(0), 1u);
  EXPECT_EQ(queued(0), 1u);
  sprite->setPosition(60, 60);  // partly on screen
  EXPECT_EQ(queued(0), 1u);
}

// Drawn through the director: the texture's top row at the top of the
// screen, a frame showing only its own rectangle, a flipped sprite upside down.
TEST_F(SpriteTest, PixelsOnScreen) {
  const std::string png = writeImage("q.png", 16, 16, quadrants);
  Scene* scene = Scene::create();
  Sprite* whole = Sprite::create(png);
  ASSERT_NE(whole, nullptr);
  whole->setScale(2);
  whole->setPosition(16, 16);  // covers 0..32
  scene->addChild(whole);
  Sprite* green = Sprite::create(png, Rect(8, 0, 8, 8));
  green->setAnchorPoint(Vec2::ZERO);
  green->setPosition(40, 40);
  scene->addChild(green);
  Sprite* flipped = Sprite::create(png);
  flipped->setFlippedY(true);
  flipped->setAnchorPoint(Vec2::ZERO);
  flipped->setPosition(40, 0);
  scene->addChild(flipped);
  show(scene);

  const std::vector<uint8_t> f = frame();
  EXPECT_TRUE(closeTo(pixelAt(f, 8, 24), kRed));
  EXPECT_TRUE(closeTo(pixelAt(f, 24, 24), kGreen));
  EXPECT_TRUE(closeTo(pixelAt(f, 8, 8), kBlue));
  EXPECT_TRUE(closeTo(pixelAt(f, 24, 8), kWhite));
  EXPECT_TRUE(closeTo(pixelAt(f, 36, 36), kBlack));
  EXPECT_TRUE(closeTo(pixelAt(f, 42, 42), kGreen));
  EXPECT_TRUE(closeTo(pixelAt(f, 46, 46), kGreen));
  EXPECT_TRUE(closeTo(pixelAt(f, 42, 4), kRed));   // flipped: the top row at the bottom
  EXPECT_TRUE(closeTo(pixelAt(f, 42, 12), kBlue));

  // Half opacity on a premultiplied texture: half of each channel over black.
  whole->setOpacity(128);
  const std::vector<uint8_t> g = frame();
  EXPECT_TRUE(closeTo(pixelAt(g, 8, 24), {{128, 0, 0, 255}}, 4));
}

// Textures made, filled or re-filtered between two frames bind on unit 0
// behind the drawing code's back; the next frame must still draw the
// sprite's own texture, not the one touched last.
TEST_F(SpriteTest, TextureWorkBetweenFramesDoesNotLeakIntoTheNextDraw) {
  struct Case {
    const char* label;
    std::function<void(Texture2D* other)> touch;
  };
  const Case cases[] = {
      {"created", [&](Texture2D*) {
         Texture2D* made = new Texture2D();
         std::vector<uint8_t> pixels(4 * 4 * 4, 0);
         for (size_t i = 1; i < pixels.size(); i += 2) pixels[i] = 255;  // green and alpha
         ASSERT_TRUE(made->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()),
                                        Texture2D::PixelFormat::RGBA8888, 4, 4, Size(4, 4)));
         made->autorelease();
       }},
      {"updated", [&](Texture2D* other) {
         std::vector<uint8_t> pixels(4 * 4 * 4, 255);
         ASSERT_TRUE(other->updateWithData(pixels.data(), 0, 0, 4, 4));
       }},
      {"re-filtered", [&](Texture2D* other) {
         other->setAliasTexParameters();
         other->setAntiAliasTexParameters();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Texture2D* red = solidTexture(std::string("red-") + c.label + ".png", 4, 4, kRed);
    Texture2D* other = solidTexture(std::string("blue-") + c.label + ".png", 4, 4, kBlue);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(other, nullptr);
    Scene* scene = Scene::create();
    Sprite* sprite = Sprite::createWithTexture(red);
    sprite->setScale(4);
    sprite->setPosition(32, 32);
    scene->addChild(sprite);
    show(scene);
    ASSERT_TRUE(closeTo(pixelAt(frame(), 32, 32), kRed));
    c.touch(other);
    EXPECT_TRUE(closeTo(pixelAt(frame(), 32, 32), kRed));
  }
}

// A 4 x 4 texture of one colour that only its users hold (not cached).
Texture2D* ownTexture(const Pixel& colour) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
  auto* texture = new Texture2D();
  EXPECT_TRUE(texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()),
                                    Texture2D::PixelFormat::RGBA8888, 4, 4, Size(4, 4)));
  return texture;
}

// Runs `act` once, in the director's after-visit event of the next frame.
class AfterVisit {
 public:
  AfterVisit(Director* director, std::function<void()> act) : _dispatcher(director->getEventDispatcher()) {
    _listener = _dispatcher->addCustomEventListener(Director::EVENT_AFTER_VISIT, [this, act](EventCustom*) {
      if (ran) return;
      ran = true;
      act();
    });
  }
  ~AfterVisit() { _dispatcher->removeEventListener(_listener); }
  bool ran = false;

 private:
  EventDispatcher* _dispatcher;
  EventListener* _listener;
};

// A program state of its own replaced after the visit, when the sprite held
// its last reference: the frame under way draws with it (its quad command
// applies it), and it goes once drawn.
TEST_F(SpriteTest, ProgramStateReplacedAfterTheVisitLivesUntilTheFrameIsDrawn) {
  class WatchedState : public GLProgramState {
   public:
    explicit WatchedState(bool* gone) : _gone(gone) {}
    ~WatchedState() override { *_gone = true; }

   private:
    bool* _gone;
  };
  Texture2D* red = solidTexture("red.png", 4, 4, kRed);
  Scene* scene = Scene::create();
  Sprite* sprite = Sprite::createWithTexture(red);
  sprite->setScale(4);
  sprite->setPosition(32, 32);
  GLProgramState* shared = sprite->getGLProgramState();
  bool gone = false;
  auto* own = new WatchedState(&gone);
  ASSERT_TRUE(own->init(shared->getGLProgram()));
  sprite->setGLProgramState(own);
  own->release();
  scene->addChild(sprite);
  show(scene);

  bool goneAtOnce = true;
  AfterVisit replace(director(), [&] {
    sprite->setGLProgramState(shared);
    goneAtOnce = gone;
  });
  EXPECT_TRUE(closeTo(pixelAt(frame(), 32, 32), kRed));
  EXPECT_TRUE(replace.ran);
  EXPECT_FALSE(goneAtOnce) << "its quad command was queued";
  EXPECT_TRUE(gone) << "let go once the frame is drawn";
  EXPECT_TRUE(closeTo(pixelAt(frame(), 32, 32), kRed));
}

// A texture replaced after the visit, when the sprite held its last
// reference: the frame under way draws the texture the sprite was visited
// with, then the texture is deleted. No deleted name is bound (GL would make
// an empty texture under it, drawn black and never deleted).
TEST_F(SpriteTest, TextureReplacedAfterTheVisitIsDrawnThenDeleted) {
  Texture2D* red = ownTexture(kRed);
  const GLuint redName = red->getName();
  Scene* scene = Scene::create();
  Sprite* sprite = Sprite::createWithTexture(red);
  red->release();
  sprite->setScale(4);
  sprite->setPosition(32, 32);
  scene->addChild(sprite);
  show(scene);
  ASSERT_EQ(glIsTexture(redName), GL_TRUE);

  Texture2D* blue = solidTexture("blue.png", 4, 4, kBlue);
  AfterVisit replace(director(), [&] { sprite->setTexture(blue); });
  EXPECT_TRUE(closeTo(pixelAt(frame(), 32, 32), kRed)) << "drawn as visited";
  EXPECT_TRUE(replace.ran);
  EXPECT_EQ(glIsTexture(redName), GL_FALSE) << "deleted once drawn, nothing left under its name";
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_NE(static_cast<GLuint>(bound), redName);
  EXPECT_TRUE(closeTo(pixelAt(frame(), 32, 32), kBlue));
}

}  // namespace
}  // namespace test
}  // namespace vane
