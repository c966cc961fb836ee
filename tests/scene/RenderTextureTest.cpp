#include "engine/scene/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SpriteTestSupport.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/DestroyProbe.h"
#include "support/PngFile.h"

namespace vane {
namespace test {
namespace {

const Pixel kClear = {{0, 0, 0, 0}};

// Pixel (x, y) of an RGBA image, y counted from the image's first row.
Pixel imagePixel(Image* image, int x, int y) {
  const uint8_t* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + static_cast<size_t>(x)) * 4;
  return Pixel{{p[0], p[1], p[2], p[3]}};
}

// Holds a reference for the scope of a test.
template <typename T>
struct Held {
  explicit Held(T* object) : ptr(object) {
    if (ptr) ptr->retain();
  }
  ~Held() {
    if (ptr) ptr->release();
  }
  T* operator->() const { return ptr; }
  T* ptr;
};

class RenderTextureTest : public SpriteFixture {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    if (!director()->getRunningScene()) show(Scene::create());
  }

  // A sprite of the quadrant picture with its lower-left corner at `at`.
  Sprite* quadrantSprite(const Vec2& at) {
    Sprite* sprite = Sprite::createWithTexture(textures()->addImage(writeImage("quad.png", 16, 16, quadrants)));
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(at);
    return sprite;
  }

  Sprite* solidSprite(const std::string& name, int side, Pixel colour, const Vec2& at) {
    Sprite* sprite = Sprite::createWithTexture(solidTexture(name, side, side, colour));
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(at);
    return sprite;
  }

  // Renders what was recorded since the last frame.
  void render() { driver->runFrames(1); }

  // Pixel (x, y) of the texture read back now, y from the bottom.
  static Pixel readBack(RenderTexture* rt, int x, int y) {
    Image* image = rt->newImage(false);
    EXPECT_NE(image, nullptr);
    if (!image) return Pixel{{1, 2, 3, 4}};
    const Pixel pixel = imagePixel(image, x, y);
    image->release();
    return pixel;
  }
};

// The picture drawn into the texture reads back upright with newImage(true),
// bottom row first with newImage(false), and the texture's flipped sprite
// shows it upright on screen.
TEST_F(RenderTextureTest, ADrawnSpriteReadsBackTheRightWayUp) {
  Held<RenderTexture> rt(RenderTexture::create(64, 64));
  ASSERT_NE(rt.ptr, nullptr);
  Held<Sprite> sprite(quadrantSprite(Vec2(0, 0)));
  rt->beginWithClear(0, 0, 0, 0);
  sprite->visit();
  rt->end();
  render();

  Image* upright = rt->newImage(true);
  Image* asRead = rt->newImage(false);
  ASSERT_NE(upright, nullptr);
  ASSERT_NE(asRead, nullptr);
  EXPECT_EQ(upright->getWidth(), 64);
  EXPECT_EQ(upright->getHeight(), 64);
  struct Probe {
    int x, yFromBottom;
    Pixel colour;
  };
  const Probe probes[] = {{3, 13, kRed}, {13, 13, kGreen}, {3, 3, kBlue}, {13, 3, kWhite}, {40, 40, kClear}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.yFromBottom);
    EXPECT_TRUE(closeTo(imagePixel(upright, p.x, 63 - p.yFromBottom), p.colour));
    EXPECT_TRUE(closeTo(imagePixel(asRead, p.x, p.yFromBottom), p.colour));
  }
  upright->release();
  asRead->release();

  rt->setPosition(Vec2(32, 32));
  director()->getRunningScene()->addChild(rt.ptr);
  const std::vector<uint8_t> shown = frame();
  EXPECT_TRUE(closeTo(pixelAt(shown, 3, 13), kRed));
  EXPECT_TRUE(closeTo(pixelAt(shown, 3, 3), kBlue));
  EXPECT_TRUE(closeTo(pixelAt(shown, 13, 13), kGreen));
}

// Baked during set-up, outside any frame, and let go: a sprite made from
// the texture is all that is kept. The first tick after the animation starts
// draws no frame but empties the release pool; what was recorded lives on
// and is drawn in the next frame that renders, before the sprite shows it.
TEST_F(RenderTextureTest, BakedBeforeAFrameAndLetGoIsDrawnInTheNextFrameThatRenders) {
  Scene* scene = Scene::create();
  RenderTexture* rt = RenderTexture::create(32, 32);
  ASSERT_NE(rt, nullptr);
  bool gone = false;
  DestroyProbe::watch(rt, &gone);
  rt->beginWithClear(1, 0, 0, 1);
  solidSprite("green.png", 8, kGreen, Vec2(0, 0))->visit();
  rt->end();
  Sprite* shown = Sprite::createWithTexture(rt->getSprite()->getTexture());
  shown->setFlippedY(true);
  shown->setAnchorPoint(Vec2(0, 0));
  scene->addChild(shown);

  director()->replaceScene(scene);
  director()->startAnimation();  // as runWithScene does: the next tick has no time
  const unsigned frames = director()->getTotalFrames();
  driver->tick();
  EXPECT_EQ(director()->getTotalFrames(), frames) << "a tick of no time draws nothing";
  EXPECT_FALSE(gone) << "its commands are still queued";

  const std::vector<uint8_t> f = frame();
  EXPECT_TRUE(gone) << "let go once drawn";
  EXPECT_TRUE(closeTo(pixelAt(f, 4, 4), kGreen)) << "the sprite drawn into it";
  EXPECT_TRUE(closeTo(pixelAt(f, 20, 20), kRed)) << "its clear";
  EXPECT_TRUE(closeTo(pixelAt(f, 40, 40), kBlack)) << "outside the texture";
}

// Clearing to transparent black with nothing drawn leaves the context's own
// clear colour as it was; the window is not touched by the texture's clear.
TEST_F(RenderTextureTest, AnEmptyClearIsTransparentAndRestoresTheClearColour) {
  Held<RenderTexture> rt(RenderTexture::create(16, 16));
  ASSERT_NE(rt.ptr, nullptr);
  rt->beginWithClear(0.5f, 0.5f, 0.5f, 1.0f);
  rt->end();
  render();
  rt->beginWithClear(0, 0, 0, 0);
  rt->end();
  glClearColor(0.0f, 0.0f, 0.25f, 1.0f);
  const std::vector<uint8_t> shown = frame();
  GLfloat colour[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  EXPECT_FLOAT_EQ(colour[2], 0.25f);
  EXPECT_TRUE(closeTo(pixelAt(shown, 5, 5), Pixel{{0, 0, 64, 255}}));
  Image* image = rt->newImage();
  ASSERT_NE(image, nullptr);
  for (int y = 0; y < 16; y += 5) {
    for (int x = 0; x < 16; x += 5) EXPECT_TRUE(closeTo(imagePixel(image, x, y), kClear, 0));
  }
  image->release();
  glClearColor(0, 0, 0, 1);
}

// A texture drawn into inside another: each gets its own picture, and the
// outer one goes on drawing with its own viewport after the inner one ends.
TEST_F(RenderTextureTest, BeginAndEndNest) {
  Held<RenderTexture> outer(RenderTexture::create(32, 32));
  Held<RenderTexture> inner(RenderTexture::create(16, 16));
  ASSERT_NE(outer.ptr, nullptr);
  ASSERT_NE(inner.ptr, nullptr);
  Held<Sprite> green(solidSprite("green.png", 8, kGreen, Vec2(8, 8)));
  Held<Sprite> red(solidSprite("red.png", 4, kRed, Vec2(0, 0)));
  const size_t projectionDepth = director()->getMatrixStackDepth(Director::MatrixStackKind::PROJECTION);
  const size_t modelViewDepth = director()->getMatrixStackDepth(Director::MatrixStackKind::MODELVIEW);

  outer->beginWithClear(0, 0, 1, 1);
  inner->beginWithClear(1, 1, 1, 1);
  red->visit();
  inner->end();
  green->visit();
  outer->end();
  EXPECT_EQ(director()->getMatrixStackDepth(Director::MatrixStackKind::PROJECTION), projectionDepth);
  EXPECT_EQ(director()->getMatrixStackDepth(Director::MatrixStackKind::MODELVIEW), modelViewDepth);
  const std::vector<uint8_t> shown = frame();

  Image* outerImage = outer->newImage(false);
  Image* innerImage = inner->newImage(false);
  ASSERT_NE(outerImage, nullptr);
  ASSERT_NE(innerImage, nullptr);
  // Rows as read: y from the bottom.
  EXPECT_TRUE(closeTo(imagePixel(outerImage, 12, 12), kGreen));
  EXPECT_TRUE(closeTo(imagePixel(outerImage, 20, 20), kBlue));
  EXPECT_TRUE(closeTo(imagePixel(outerImage, 4, 4), kBlue));
  EXPECT_TRUE(closeTo(imagePixel(innerImage, 2, 2), kRed));
  EXPECT_TRUE(closeTo(imagePixel(innerImage, 10, 10), kWhite));
  // The window saw none of it.
  EXPECT_TRUE(closeTo(pixelAt(shown, 12, 12), kBlack));
  outerImage->release();
  innerImage->release();
}

// The stencil clear is recorded into the texture's frame: a sprite drawn
// only where the stencil holds 1 appears once the clear has run there.
TEST_F(RenderTextureTest, ClearStencilReachesTheTexturesStencilInFrameOrder) {
  Held<RenderTexture> rt(RenderTexture::create(16, 16, Texture2D::PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8_OES));
  ASSERT_NE(rt.ptr, nullptr);
  EXPECT_NE(rt->getDepthRenderbuffer(), 0u);
  rt->beginWithClear(0, 0, 0, 0, 0, 0);
  rt->end();
  render();
  rt->clearStencil(1);
  render();

  Held<Sprite> sprite(solidSprite("red16.png", 16, kRed, Vec2(0, 0)));
  CustomCommand stencilOn;
  CustomCommand stencilOff;
  stencilOn.func = [] {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 1, 0xFF);
  };
  stencilOff.func = [] { glDisable(GL_STENCIL_TEST); };
  Renderer* renderer = director()->getRenderer();
  rt->begin();
  renderer->addCommand(&stencilOn);
  sprite->visit();
  renderer->addCommand(&stencilOff);
  rt->end();
  render();

  Image* image = rt->newImage();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(closeTo(imagePixel(image, 8, 8), kRed));
  image->release();
}

// With auto draw the node draws its other children into the texture every
// frame, after the stored clear, and shows the texture. The sprite is drawn
// before the texture is redrawn, so the screen shows the frame before's.
TEST_F(RenderTextureTest, AutoDrawRedrawsTheChildrenEachFrame) {
  Held<RenderTexture> rt(RenderTexture::create(64, 64));
  ASSERT_NE(rt.ptr, nullptr);
  rt->setAutoDraw(true);
  rt->setClearFlags(GL_COLOR_BUFFER_BIT);
  rt->setClearColor(Color4F(0, 0, 1, 1));
  Sprite* child = solidSprite("green16.png", 16, kGreen, Vec2(0, 0));
  rt->addChild(child);
  rt->setPosition(Vec2(32, 32));
  director()->getRunningScene()->addChild(rt.ptr);
  frame();
  std::vector<uint8_t> shown = frame();
  EXPECT_TRUE(closeTo(pixelAt(shown, 40, 40), kGreen));
  EXPECT_TRUE(closeTo(pixelAt(shown, 10, 10), kBlue));
  child->setPosition(Vec2(-32, -32));
  frame();
  shown = frame();
  EXPECT_TRUE(closeTo(pixelAt(shown, 8, 8), kGreen));
  EXPECT_TRUE(closeTo(pixelAt(shown, 40, 40), kBlue));
}

// Saving goes to the writable folder at render time; the callback says
// whether the file was written, and the name picks the format (PNG for a
// name holding ".png", JPEG for the others).
TEST_F(RenderTextureTest, SaveToFileWritesAtRenderTimeAndReportsTheOutcome) {
  ScratchDir home;
  ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  Held<RenderTexture> rt(RenderTexture::create(32, 16));
  ASSERT_NE(rt.ptr, nullptr);
  Held<Sprite> sprite(quadrantSprite(Vec2(0, 0)));
  struct Case {
    const char* name;
    bool written;
    int colourType;  // 6: RGBA, 2: RGB, 0: not a PNG
  };
  const Case cases[] = {{"shot.png", true, 6},  {"shot-rgb.png", true, 2},       {"shot.JPG", true, 0},
                        {"shot.gif", true, 0},  {"no-folder/shot.png", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expectedPath = FileUtils::getInstance()->getWritablePath() + c.name;
    int calls = 0;
    bool written = false;
    std::string path;
    rt->beginWithClear(0, 0, 0, 0);
    sprite->visit();
    rt->end();
    ASSERT_TRUE(rt->saveToFile(c.name, Image::Format::PNG, c.colourType != 2, [&](bool ok, const std::string& full) {
      ++calls;
      written = ok;
      path = full;
    }));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(std::filesystem::exists(expectedPath));
    render();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(path, expectedPath);
    if (!c.written) continue;
    Image* back = new Image();
    const bool decoded = back->initWithImageFile(path);
    const int width = back->getWidth(), height = back->getHeight();
    back->release();
    ASSERT_TRUE(decoded);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 16);
    if (c.colourType) {
      PngPixels read;
      ASSERT_TRUE(readPng(path, &read));
      EXPECT_EQ(static_cast<unsigned char>(slurp(path)[25]), c.colourType);
      EXPECT_TRUE(closeTo(Pixel{{read.at(3, 3)[0], read.at(3, 3)[1], read.at(3, 3)[2], read.at(3, 3)[3]}}, kRed));
      EXPECT_TRUE(closeTo(Pixel{{read.at(3, 13)[0], read.at(3, 13)[1], read.at(3, 13)[2], read.at(3, 13)[3]}}, kBlue));
      const Pixel empty = c.colourType == 6 ? kClear : kBlack;
      EXPECT_TRUE(closeTo(Pixel{{read.at(25, 3)[0], read.at(25, 3)[1], read.at(25, 3)[2], read.at(25, 3)[3]}}, empty));
    }
  }
  EXPECT_FALSE(rt->saveToFile("", Image::Format::PNG, true));
}

// The node holds its own texture: replacing its sprite's texture, or its
// sprite, leaves begin, newImage and saves working on the texture drawn into.
TEST_F(RenderTextureTest, TheTextureStaysTheNodesWhateverBecomesOfItsSprite) {
  ScratchDir home;
  ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  enum class Change { kSpritesTexture, kSprite };
  for (Change change : {Change::kSpritesTexture, Change::kSprite}) {
    SCOPED_TRACE(change == Change::kSprite ? "sprite replaced" : "sprite's texture replaced");
    Held<RenderTexture> rt(RenderTexture::create(16, 16));
    ASSERT_NE(rt.ptr, nullptr);
    if (change == Change::kSpritesTexture) {
      rt->getSprite()->setTexture(solidTexture("red4.png", 4, 4, kRed));
    } else {
      Sprite* old = rt->getSprite();
      rt->setSprite(solidSprite("red4.png", 4, kRed, Vec2(0, 0)));
      rt->removeChild(old);
    }
    render();  // empties the release pool too
    rt->beginWithClear(0, 1, 0, 1);
    rt->end();
    bool written = false;
    ASSERT_TRUE(rt->saveToFile("own.png", Image::Format::PNG, true, [&](bool ok, const std::string&) { written = ok; }));
    render();
    EXPECT_TRUE(written);
    Image* image = rt->newImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 16);
    EXPECT_TRUE(closeTo(imagePixel(image, 8, 8), kGreen));
    image->release();
  }
}

// Pixel (x, y) of a PNG file, y from the top.
Pixel filePixel(const PngPixels& png, int x, int y) {
  const uint8_t* p = png.at(x, y);
  return Pixel{{p[0], p[1], p[2], p[3]}};
}

// Two saves in one frame (a screenshot and a thumbnail) are two requests:
// each file holds the texture as it was when its save was recorded, and
// each callback is told once, with its own path.
TEST_F(RenderTextureTest, EachSaveInAFrameWritesItsOwnFileAndIsToldOnce) {
  ScratchDir home;
  ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  const std::string folder = FileUtils::getInstance()->getWritablePath();
  Held<RenderTexture> rt(RenderTexture::create(16, 16));
  ASSERT_NE(rt.ptr, nullptr);
  std::vector<std::string> heard;
  auto tell = [&heard](const char* who) {
    return [&heard, who](bool ok, const std::string& path) {
      heard.push_back(std::string(who) + (ok ? " wrote " : " failed ") + path);
    };
  };
  rt->beginWithClear(1, 0, 0, 1);
  rt->end();
  ASSERT_TRUE(rt->saveToFile("screenshot.png", Image::Format::PNG, true, tell("screenshot")));
  rt->beginWithClear(0, 0, 1, 1);
  rt->end();
  ASSERT_TRUE(rt->saveToFile("thumbnail.png", Image::Format::PNG, true, tell("thumbnail")));
  render();
  EXPECT_EQ(heard, (std::vector<std::string>{"screenshot wrote " + folder + "screenshot.png",
                                             "thumbnail wrote " + folder + "thumbnail.png"}));
  PngPixels screenshot, thumbnail;
  ASSERT_TRUE(readPng(folder + "screenshot.png", &screenshot));
  ASSERT_TRUE(readPng(folder + "thumbnail.png", &thumbnail));
  EXPECT_TRUE(closeTo(filePixel(screenshot, 8, 8), kRed));
  EXPECT_TRUE(closeTo(filePixel(thumbnail, 8, 8), kBlue));
  render();
  EXPECT_EQ(heard.size(), 2u) << "nothing is told again in the next frame";
}

// Two begin/end pairs in one frame (strokes that follow a finger): each
// draws what was visited between its own begin and end, once, so
// half-transparent strokes stay half-transparent, and each pair keeps its
// own clear.
TEST_F(RenderTextureTest, EachBeginEndPairDrawsWhatWasVisitedInItOnce) {
  Held<RenderTexture> rt(RenderTexture::create(16, 16));
  ASSERT_NE(rt.ptr, nullptr);
  const Pixel halfWhite = {{255, 255, 255, 128}};
  Held<Sprite> first(solidSprite("half.png", 4, halfWhite, Vec2(0, 0)));
  Held<Sprite> second(solidSprite("half.png", 4, halfWhite, Vec2(8, 8)));
  rt->beginWithClear(0, 0, 0, 0);
  rt->end();
  render();

  rt->begin();
  first->visit();
  rt->end();
  rt->begin();
  second->visit();
  rt->end();
  render();
  Image* image = rt->newImage(false);  // rows as read: y from the bottom
  ASSERT_NE(image, nullptr);
  const Pixel half = {{128, 128, 128, 128}};  // premultiplied
  EXPECT_TRUE(closeTo(imagePixel(image, 2, 2), half));
  EXPECT_TRUE(closeTo(imagePixel(image, 10, 10), half));
  EXPECT_TRUE(closeTo(imagePixel(image, 13, 2), kClear, 0));
  image->release();

  // A stroke, then a clear and a stroke: the first pair's stroke is gone.
  rt->begin();
  first->visit();
  rt->end();
  rt->beginWithClear(0, 0, 1, 1);
  second->visit();
  rt->end();
  render();
  image = rt->newImage(false);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(closeTo(imagePixel(image, 2, 2), kBlue));
  EXPECT_TRUE(closeTo(imagePixel(image, 10, 10), Pixel{{128, 128, 255, 255}}));
  image->release();
}

// A save callback may let its render texture go, save again, or make and
// draw into other render textures (each making a render queue while the
// frame is drawn): it reads only what its own request was asked with, and a
// save recorded in a callback is written in the next frame.
TEST_F(RenderTextureTest, SaveCallbacksMayRemoveSaveAgainAndMakeRenderTextures) {
  ScratchDir home;
  ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  const std::string folder = FileUtils::getInstance()->getWritablePath();
  Scene* scene = director()->getRunningScene();
  std::vector<std::string> heard;

  // Held only by the scene; hidden, so that the frame records nothing else of it.
  RenderTexture* removed = RenderTexture::create(8, 8);
  ASSERT_NE(removed, nullptr);
  removed->setVisible(false);
  scene->addChild(removed);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  ASSERT_TRUE(removed->saveToFile("removed.png", Image::Format::PNG, true, [&](bool ok, const std::string& path) {
    removed->removeFromParent();
    heard.push_back(std::string(ok ? "wrote " : "failed ") + path);
  }));

  Held<RenderTexture> again(RenderTexture::create(8, 8));
  ASSERT_NE(again.ptr, nullptr);
  again->beginWithClear(0, 1, 0, 1);
  again->end();
  ASSERT_TRUE(again->saveToFile("first.png", Image::Format::PNG, true, [&](bool ok, const std::string& path) {
    EXPECT_TRUE(again->saveToFile("second.png", Image::Format::PNG, true, [&](bool ok2, const std::string& path2) {
      heard.push_back(std::string(ok2 ? "wrote " : "failed ") + path2);
    }));
    heard.push_back(std::string(ok ? "wrote " : "failed ") + path);
  }));

  std::vector<std::unique_ptr<Held<RenderTexture>>> made;
  Held<RenderTexture> maker(RenderTexture::create(8, 8));
  ASSERT_NE(maker.ptr, nullptr);
  ASSERT_TRUE(maker->saveToFile("maker.png", Image::Format::PNG, true, [&](bool ok, const std::string& path) {
    for (int i = 0; i < 100; ++i) {
      made.push_back(std::make_unique<Held<RenderTexture>>(RenderTexture::create(4, 4)));
      (*made.back())->beginWithClear(1, 0, 0, 1);
      (*made.back())->end();
    }
    heard.push_back(std::string(ok ? "wrote " : "failed ") + path);
  }));

  render();
  EXPECT_EQ(heard, (std::vector<std::string>{"wrote " + folder + "removed.png", "wrote " + folder + "first.png",
                                             "wrote " + folder + "maker.png"}));
  EXPECT_FALSE(std::filesystem::exists(folder + "second.png"));
  render();
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[3], "wrote " + folder + "second.png");
  PngPixels second;
  ASSERT_TRUE(readPng(folder + "second.png", &second));
  EXPECT_TRUE(closeTo(filePixel(second, 4, 4), kGreen));
  // What the callback drew into the textures it made is drawn in the next frame.
  ASSERT_EQ(made.size(), 100u);
  Image* image = (*made.back())->newImage();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(closeTo(imagePixel(image, 2, 2), kRed));
  image->release();
}

// A node has one command per kind, set up again at each visit: visited
// several times in a frame, it draws as it was last visited, in every pass
// it was visited in. A brush stamped three times leaves one stamp, where it
// was last put; one sprite per stamp leaves them all.
TEST_F(RenderTextureTest, ANodeVisitedAgainInAFrameDrawsWhereItWasLastVisited) {
  Held<RenderTexture> rt(RenderTexture::create(32, 16));
  ASSERT_NE(rt.ptr, nullptr);
  const Vec2 places[] = {Vec2(0, 0), Vec2(10, 0), Vec2(20, 0)};
  Held<Sprite> brush(solidSprite("brush.png", 4, kWhite, Vec2(0, 0)));
  std::vector<std::unique_ptr<Held<Sprite>>> stamps;
  for (const Vec2& at : places) stamps.push_back(std::make_unique<Held<Sprite>>(solidSprite("brush.png", 4, kWhite, at)));

  struct Case {
    const char* name;
    bool oneSpritePerStamp;
    bool lit[3];
  };
  const Case cases[] = {{"one brush", false, {false, false, true}}, {"a sprite per stamp", true, {true, true, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt->beginWithClear(0, 0, 0, 0);
    for (size_t i = 0; i < 3; ++i) {
      if (c.oneSpritePerStamp) {
        (*stamps[i])->visit();
      } else {
        brush->setPosition(places[i]);
        brush->visit();
      }
    }
    rt->end();
    render();
    for (size_t i = 0; i < 3; ++i) {
      const int x = static_cast<int>(places[i].x) + 2;
      EXPECT_TRUE(closeTo(readBack(rt.ptr, x, 2), c.lit[i] ? kWhite : kClear)) << "stamp " << i;
    }
  }

  // In two pairs of one frame, drawn in both where it was last visited.
  rt->beginWithClear(0, 0, 0, 0);
  brush->setPosition(places[0]);
  brush->visit();
  rt->end();
  rt->begin();
  brush->setPosition(places[2]);
  brush->visit();
  rt->end();
  render();
  EXPECT_TRUE(closeTo(readBack(rt.ptr, 2, 2), kClear));
  EXPECT_TRUE(closeTo(readBack(rt.ptr, 22, 2), kWhite));
}

// A begin left without its end is noticed when the frame ends: one line,
// the renderer's groups and the director's matrix stacks as they were, and
// the frames after it reach the screen again. The node works on.
TEST_F(RenderTextureTest, ABeginWithoutItsEndIsClosedWhenTheFrameEnds) {
  using K = Director::MatrixStackKind;
  Held<RenderTexture> rt(RenderTexture::create(16, 16));
  ASSERT_NE(rt.ptr, nullptr);
  Held<Sprite> stroke(solidSprite("white.png", 4, kWhite, Vec2(0, 0)));
  director()->getRunningScene()->addChild(solidSprite("red.png", 8, kRed, Vec2(40, 40)));
  const size_t projection = director()->getMatrixStackDepth(K::PROJECTION);
  const size_t modelView = director()->getMatrixStackDepth(K::MODELVIEW);

  rt->beginWithClear(0, 0, 0, 0);
  stroke->visit();
  testing::internal::CaptureStdout();
  render();
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("without its end"), std::string::npos) << said;
  EXPECT_EQ(director()->getRenderer()->getOpenGroupCount(), 0u);
  EXPECT_EQ(director()->getMatrixStackDepth(K::PROJECTION), projection);
  EXPECT_EQ(director()->getMatrixStackDepth(K::MODELVIEW), modelView);
  EXPECT_TRUE(closeTo(readBack(rt.ptr, 2, 2), kWhite)) << "what was recorded reached the texture";

  const std::vector<uint8_t> shown = frame();
  EXPECT_TRUE(closeTo(pixelAt(shown, 44, 44), kRed)) << "the next frame reaches the screen";

  rt->beginWithClear(0, 0, 1, 1);
  rt->end();
  render();
  EXPECT_TRUE(closeTo(readBack(rt.ptr, 2, 2), kBlue));
}

// A save callback that asks for a frame now (render, or drawScene) is
// refused with one line each; the frame under way ends as it began.
TEST_F(RenderTextureTest, AFrameAskedForFromInsideAFrameIsRefused) {
  ScratchDir home;
  ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  Held<RenderTexture> rt(RenderTexture::create(8, 8));
  ASSERT_NE(rt.ptr, nullptr);
  Held<Sprite> later(solidSprite("green.png", 8, kGreen, Vec2(0, 0)));
  int told = 0;
  rt->beginWithClear(0, 0, 0, 0);
  rt->end();
  ASSERT_TRUE(rt->saveToFile("inner.png", Image::Format::PNG, true, [&](bool ok, const std::string&) {
    ++told;
    EXPECT_TRUE(ok);
    director()->getRenderer()->render();
    director()->getRenderer()->clean();
    director()->drawScene();
  }));
  // Queued after the save in the same frame: still drawn by that frame.
  rt->begin();
  later->visit();
  rt->end();
  testing::internal::CaptureStdout();
  render();
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
  EXPECT_NE(said.find("render called while"), std::string::npos) << said;
  EXPECT_NE(said.find("drawScene called while"), std::string::npos) << said;
  EXPECT_TRUE(closeTo(readBack(rt.ptr, 4, 4), kGreen));
}

// A window with no size (minimised) shows nothing, but render textures do
// not need it: a clear, a drawing and a save recorded then reach the
// texture and the file, and the save is told once.
TEST_F(RenderTextureTest, RenderTextureWorkIsDrawnWhileTheWindowHasNoSize) {
  ScratchDir home;
  ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  VNEAGLView* eagl = driver->view()->getEAGLView();
  eagl->setFrame(Rect(0, 0, 0, 0));
  eagl->layoutSubviews();
  ASSERT_FALSE(driver->view()->isOpenGLReady());

  Held<RenderTexture> rt(RenderTexture::create(16, 16));
  ASSERT_NE(rt.ptr, nullptr);
  Held<Sprite> stroke(solidSprite("white.png", 4, kWhite, Vec2(0, 0)));
  rt->beginWithClear(0, 0, 1, 1);
  stroke->visit();
  rt->end();
  std::vector<std::string> heard;
  ASSERT_TRUE(rt->saveToFile("hidden.png", Image::Format::PNG, true, [&](bool ok, const std::string& path) {
    heard.push_back(std::string(ok ? "wrote " : "failed ") + path);
  }));
  render();
  const std::string path = FileUtils::getInstance()->getWritablePath() + "hidden.png";
  EXPECT_EQ(heard, (std::vector<std::string>{"wrote " + path}));
  PngPixels written;
  ASSERT_TRUE(readPng(path, &written));
  EXPECT_TRUE(closeTo(filePixel(written, 2, 13), kWhite));
  EXPECT_TRUE(closeTo(filePixel(written, 10, 5), kBlue));
  render();
  EXPECT_EQ(heard.size(), 1u) << "told once";

  eagl->setFrame(Rect(0, 0, kWidth, kHeight));
  eagl->layoutSubviews();
  EXPECT_TRUE(driver->view()->isOpenGLReady());

  // A frame forgotten undrawn: the save hears that nothing was written.
  ASSERT_TRUE(rt->saveToFile("dropped.png", Image::Format::PNG, true, [&](bool ok, const std::string& path) {
    heard.push_back(std::string(ok ? "wrote " : "failed ") + path);
  }));
  director()->getRenderer()->clean();
  render();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1], "failed " + FileUtils::getInstance()->getWritablePath() + "dropped.png");
  EXPECT_FALSE(std::filesystem::exists(FileUtils::getInstance()->getWritablePath() + "dropped.png"));
}

// A texture is refused when its framebuffer cannot be drawn into; the
// binding in force before is kept either way.
TEST_F(RenderTextureTest, AFramebufferThatCannotBeCompletedIsRefused) {
  struct Case {
    const char* label;
    int width;
    Texture2D::PixelFormat format;
    GLenum depth;
    bool made;
    bool depthBuffer;
  };
  const Case cases[] = {
      {"colour only", 8, Texture2D::PixelFormat::RGBA8888, 0, true, false},
      {"16-bit depth", 8, Texture2D::PixelFormat::RGBA8888, GL_DEPTH_COMPONENT16, true, true},
      {"depth and stencil", 8, Texture2D::PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8_OES, true, true},
      {"colour as depth", 8, Texture2D::PixelFormat::RGBA8888, GL_RGB565, false, false},
      {"luminance colour", 8, Texture2D::PixelFormat::I8, 0, false, false},
      {"no pixels", 0, Texture2D::PixelFormat::RGBA8888, 0, false, false},
  };
  GLint before = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RenderTexture* rt = RenderTexture::create(c.width, 8, c.format, c.depth);
    EXPECT_EQ(rt != nullptr, c.made);
    if (rt) {
      EXPECT_NE(rt->getFramebuffer(), 0u);
      EXPECT_EQ(rt->getDepthRenderbuffer() != 0, c.depthBuffer);
      EXPECT_NE(rt->getSprite(), nullptr);
    }
    GLint now = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &now);
    EXPECT_EQ(now, before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Sides beyond the largest texture are refused from the numbers, with one
// line, before anything is converted or allocated.
TEST_F(RenderTextureTest, SidesBeyondTheLargestTextureAreRefusedBeforeAllocating) {
  const int largest = Configuration::getInstance()->getMaxTextureSize();
  ASSERT_GT(largest, 0);
  struct Case {
    int width, height;
  } cases[] = {{INT_MAX, 1}, {1, INT_MAX}, {20000, 20000}, {largest + 1, 8}, {INT_MAX, INT_MAX}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    RenderTexture* rt = RenderTexture::create(c.width, c.height);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rt, nullptr) << c.width << " x " << c.height;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("larger than the largest texture"), std::string::npos) << out;
  }
  Held<RenderTexture> widest(RenderTexture::create(largest, 1));
  EXPECT_NE(widest.ptr, nullptr);
}

// Begun, never ended, and let go before the frame: the renderer's open
// group names it as the one to close it, so it must still be there when
// the frame closes the group, and go once the frame is drawn.
TEST_F(RenderTextureTest, BegunAndLetGoWithoutItsEndIsClosedByTheFrameThenGoes) {
  RenderTexture* rt = RenderTexture::create(16, 16);
  ASSERT_NE(rt, nullptr);
  bool gone = false;
  DestroyProbe::watch(rt, &gone);
  const size_t depth = director()->getMatrixStackDepth(Director::MatrixStackKind::PROJECTION);
  rt->beginWithClear(1, 0, 0, 1);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // its last reference outside the renderer
  render();
  EXPECT_TRUE(gone) << "let go once its group is closed and drawn";
  EXPECT_EQ(director()->getMatrixStackDepth(Director::MatrixStackKind::PROJECTION), depth);
}

}  // namespace
}  // namespace test
}  // namespace vane
