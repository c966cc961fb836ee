// A view switched: the director given another view draws the same scene in
// it (its textures, programs and buffers valid there), and keeps drawing it
// once the first view is gone.
#include <EGL/egl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/gl/GLExtensions.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/host/HeadlessGL.h"
#include "engine/platform/host/OutputCapture.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/RenderTexture.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "support/FrameDriver.h"
#include "support/WindowChecks.h"

namespace vane {
namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 90;

GLView* makeView(host::VideoBackend backend) {
  host::SurfaceSettings settings;
  settings.backend = backend;
  VNEAGLView::setSurfaceSettings(settings);
  GLView* view = GLView::createWithEAGLView(VNEAGLView::viewWithFrame(
      Rect(0, 0, kWidth, kHeight), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8));
  VNEAGLView::setSurfaceSettings(host::SurfaceSettings());
  return view;
}

// A pixel of the view's last presented frame, rows from the top.
std::string pixelOf(GLView* view, int x, int y) {
  host::GLSurface* surface = view->getEAGLView()->surface();
  const std::vector<uint8_t> frame = surface->lastFrame();
  const size_t at = (static_cast<size_t>(y) * surface->width() + x) * 4;
  if (frame.size() < at + 4) return "no frame";
  char text[32];
  std::snprintf(text, sizeof text, "%d,%d,%d", frame[at], frame[at + 1], frame[at + 2]);
  return text;
}

// The red layer (top right), the green polygon (lower left) and the blue
// batched sprite (top left).
std::string picture(GLView* view) {
  return pixelOf(view, kWidth * 3 / 4, kHeight / 4) + " " + pixelOf(view, kWidth / 4, kHeight * 3 / 4) + " " +
         pixelOf(view, kWidth / 4, kHeight / 4);
}
constexpr const char* kPicture = "255,0,0 0,255,0 0,0,255";

Texture2D* blueTexture() {
  std::vector<uint8_t> pixels(16 * 16 * 4, 0);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i + 2] = pixels[i + 3] = 255;
  auto* texture = new Texture2D();
  texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, 16, 16,
                        Size(16, 16));
  texture->autorelease();
  return texture;
}

// A red layer, a green polygon and a blue sprite in a batch (each polygon
// and atlas has a vertex-array object of its own where the driver offers
// them; the texture is made in the view current when it is called).
Scene* threeColours() {
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255), kWidth, kHeight));
  DrawNode* polygon = DrawNode::create();
  const Vec2 corners[] = {Vec2(0, 0), Vec2(kWidth / 2, 0), Vec2(kWidth / 2, kHeight / 2), Vec2(0, kHeight / 2)};
  polygon->drawPolygon(corners, 4, Color4F(0, 1, 0, 1), 0, Color4F(0, 1, 0, 1));
  scene->addChild(polygon);
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(blueTexture());
  Sprite* sprite = Sprite::createWithTexture(batch->getTexture());
  sprite->setPosition(kWidth / 4.0f, kHeight * 3 / 4.0f);
  sprite->setScale(kWidth / 2 / 16.0f, kHeight / 2 / 16.0f);
  batch->addChild(sprite);
  scene->addChild(batch);
  return scene;
}

// The three colours switched to a second view, then with the first view
// gone, and back to a third: the picture in every view, no GL error.
void checkSwitches(host::VideoBackend backend) {
  test::FrameDriver driver(1.0f / 60, kWidth, kHeight);
  Director* director = driver.director();
  GLView* first = makeView(backend);
  first->retain();  // until the first round lets it go
  director->setOpenGLView(first);
  first->getEAGLView()->surface()->setKeepLastFrame(true);
  driver.show(threeColours());
  driver.runFrames(1);
  EXPECT_EQ(picture(first), kPicture) << "the first view";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    GLView* next = makeView(backend);
    RefHold holdNext(next);
    director->setOpenGLView(next);
    next->getEAGLView()->surface()->setKeepLastFrame(true);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    driver.runFrames(2);
    EXPECT_EQ(picture(next), kPicture) << "the view switched to";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    if (round == 0) {
      // The first view (and its context) goes for good.
      first->release();
      EXPECT_NE(glGetString(GL_VERSION), nullptr) << "the view that replaced it keeps its context current";
      driver.runFrames(2);
      EXPECT_EQ(picture(next), kPicture) << "with the first view gone";
    }
  }
}

TEST(ViewSwitch, TheSceneDrawsInTheNewViewHeadless) { checkSwitches(host::VideoBackend::Headless); }

// Windows on a virtual X display: the frame read back from the window shows
// the picture, and a second window (made while the first is current, so
// sharing its objects) shows it too once the director is given it.
TEST(ViewSwitch, TheSceneDrawsInAWindowAndInTheWindowSwitchedTo) {
  test::checkOnVirtualDisplay([] {
    test::FrameDriver driver(1.0f / 60, kWidth, kHeight, host::VideoBackend::Window);
    ASSERT_EQ(driver.surface()->backend(), host::VideoBackend::Window);
    driver.surface()->setKeepLastFrame(true);
    driver.show(threeColours());
    driver.runFrames(1);
    EXPECT_EQ(picture(driver.view()), kPicture) << "the first window";
    GLView* next = makeView(host::VideoBackend::Window);
    RefHold holdNext(next);
    driver.director()->setOpenGLView(next);
    ASSERT_EQ(driver.director()->getOpenGLView(), next);
    next->getEAGLView()->surface()->setKeepLastFrame(true);
    driver.runFrames(2);
    EXPECT_EQ(picture(next), kPicture) << "the window switched to";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  });
}

// A window's context is on another display than a headless one's and shares
// none of the objects the scene was made with: the director refuses it with
// one line and goes on drawing in the view it has. Headless after a window
// likewise.
TEST(ViewSwitch, AViewSharingNothingWithTheDirectorsIsRefusedWithOneLine) {
  test::checkOnVirtualDisplay([] {
    for (const bool windowFirst : {false, true}) {
      SCOPED_TRACE(windowFirst ? "headless after a window" : "a window after headless");
      const host::VideoBackend firstBackend = windowFirst ? host::VideoBackend::Window : host::VideoBackend::Headless;
      const host::VideoBackend otherBackend = windowFirst ? host::VideoBackend::Headless : host::VideoBackend::Window;
      test::FrameDriver driver(1.0f / 60, kWidth, kHeight, firstBackend);
      driver.surface()->setKeepLastFrame(true);
      driver.show(threeColours());
      GLView* other = makeView(otherBackend);
      RefHold holdOther(other);
      ASSERT_EQ(other->getEAGLView()->surface()->backend(), otherBackend);
      std::string said;
      {
        host::OutputCapture capture;
        driver.director()->setOpenGLView(other);
        said = capture.finish().out;
      }
      EXPECT_EQ(driver.director()->getOpenGLView(), driver.view());
      const std::string line = "the new view's context shares nothing with the one the scene was made in";
      EXPECT_NE(said.find(line), std::string::npos) << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
      driver.runFrames(2);
      EXPECT_EQ(picture(driver.view()), kPicture) << "the view the director kept";
    }
  });
}

// Buffer names alive in the current context, up to a fresh name (drivers
// that never reuse names hand out the next one above every name in use).
int liveBuffers() {
  GLuint probe = 0;
  glGenBuffers(1, &probe);
  glDeleteBuffers(1, &probe);
  int live = 0;
  for (GLuint name = 1; name < probe + 4096; ++name) live += glIsBuffer(name) ? 1 : 0;
  return live;
}

// Headless contexts share their objects: a switch keeps the renderer's
// buffers rather than making two more each time.
TEST(ViewSwitch, SwitchesBetweenSharingContextsLeaveNoBuffersBehind) {
  test::FrameDriver driver(1.0f / 60, kWidth, kHeight);
  Director* director = driver.director();
  GLView* first = makeView(host::VideoBackend::Headless);
  RefHold holdFirst(first);
  director->setOpenGLView(first);
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255), kWidth, kHeight));
  driver.show(scene);
  driver.runFrames(1);
  const int before = liveBuffers();
  for (int round = 0; round < 6; ++round) {
    GLView* next = makeView(host::VideoBackend::Headless);
    RefHold holdNext(next);
    director->setOpenGLView(next);
    next->getEAGLView()->surface()->setKeepLastFrame(true);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    driver.runFrames(1);
    EXPECT_EQ(picture(next).substr(0, 7), "255,0,0") << round;
  }
  EXPECT_EQ(liveBuffers(), before);
}

// The colour at the middle of a render texture, read back.
std::string middleOf(RenderTexture* rt) {
  Image* image = rt->newImage(true);
  if (!image) return "no image";
  const size_t at = (static_cast<size_t>(image->getHeight() / 2) * image->getWidth() + image->getWidth() / 2) * 4;
  char text[32];
  std::snprintf(text, sizeof text, "%d,%d,%d", image->getData()[at], image->getData()[at + 1],
                image->getData()[at + 2]);
  image->release();
  return text;
}

// A render texture made in the first view is cleared to red after the switch
// and the first view's end, next to one made in the new view cleared to blue:
// each holds its own colour. A render texture keeps the framebuffer it named
// at its making, which the new view's context reaches only while the contexts
// share framebuffer names; were they ever made apart, the two names could
// meet and one texture take the other's clears.
TEST(ViewSwitch, RenderTexturesMadeBeforeTheSwitchDrawIntoThemselves) {
  test::FrameDriver driver(1.0f / 60, kWidth, kHeight);
  Director* director = driver.director();
  GLView* first = makeView(host::VideoBackend::Headless);
  first->retain();
  director->setOpenGLView(first);
  Scene* scene = Scene::create();
  driver.show(scene);
  driver.runFrames(1);
  RenderTexture* before = RenderTexture::create(16, 16);
  RefHold holdBefore(before);
  GLView* next = makeView(host::VideoBackend::Headless);
  RefHold holdNext(next);
  director->setOpenGLView(next);
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  first->release();
  RenderTexture* after = RenderTexture::create(16, 16);
  RefHold holdAfter(after);
  before->beginWithClear(1, 0, 0, 1);
  before->end();
  after->beginWithClear(0, 0, 1, 1);
  after->end();
  driver.runFrames(1);
  EXPECT_EQ(middleOf(before), "255,0,0") << "made before the switch";
  EXPECT_EQ(middleOf(after), "0,0,255") << "made after the switch";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Vertex-array objects named in the current context (contexts never share them).
int vertexArraysHere() {
  auto isVertexArray = reinterpret_cast<GLboolean (*)(GLuint)>(host::HeadlessGL::procAddress("glIsVertexArrayOES"));
  int count = 0;
  for (GLuint name = 1; name < 400; ++name) count += isVertexArray(name) ? 1 : 0;
  return count;
}

// The director going from a view to another and back, again and again, while
// both live: what the renderer, a draw node and a batch make in each view's
// context is made once there, not once per return.
TEST(ViewSwitch, GoingBackAndForthLeavesNoVertexArraysBehind) {
  test::FrameDriver driver;
  Director* director = driver.director();
  Scene* scene = Scene::create();
  DrawNode* node = DrawNode::create();
  const Vec2 triangle[] = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10)};
  node->drawPolygon(triangle, 3, Color4F(1, 0, 0, 1), 0, Color4F(1, 0, 0, 1));
  scene->addChild(node);
  driver.show(scene);
  GLView* first = director->getOpenGLView();
  GLView* second = GLView::createWithEAGLView(
      VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8));
  RefHold holdFirst(first), holdSecond(second);
  std::vector<int> counts;
  for (int i = 0; i < 6; ++i) {
    director->setOpenGLView(second);
    driver.runFrames(1);
    director->setOpenGLView(first);
    driver.runFrames(1);
    counts.push_back(vertexArraysHere());
  }
  EXPECT_EQ(counts.front(), counts.back()) << "each return to the first view leaves more behind";
}

// A window resized between frames: the frame its layout draws gives the
// director another window and lets the laid-out one (and its window and
// context) go. The new window stays current and frames go on in it.
TEST(ViewSwitch, AWindowLaidOutWhoseFrameReplacesItLeavesTheNewWindowCurrent) {
  test::checkOnVirtualDisplay([] {
    test::FrameDriver driver(1.0f / 60, kWidth, kHeight, host::VideoBackend::Window);
    Director* director = driver.director();
    VNEAGLView* laidOut = driver.view()->getEAGLView();
    GLView* next = makeView(host::VideoBackend::Window);
    RefHold holdNext(next);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    driver.show(threeColours());
    SDL_ClearError();
    int tag = 0;
    bool armed = false, switched = false;
    director->getScheduler()->scheduleCallback(
        [&](float) {
          if (!armed || switched) return;
          switched = true;
          director->setOpenGLView(next);  // the last hold on the first window goes
        },
        &tag, 0, 0, 0, false, "switch");
    ASSERT_EQ(driver.runFrames(1), 1);
    armed = true;
    driver.clock().advance();
    eglGetError();
    laidOut->layoutSubviews();
    ASSERT_TRUE(switched);
    // No call was made with the window and context just destroyed.
    EXPECT_EQ(eglGetError(), EGL_SUCCESS);
    EXPECT_STREQ(SDL_GetError(), "");
    EXPECT_TRUE(next->getEAGLView()->surface()->isCurrent());
    next->getEAGLView()->surface()->setKeepLastFrame(true);
    EXPECT_EQ(driver.runFrames(2), 2);
    EXPECT_EQ(picture(next), kPicture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    director->getScheduler()->unscheduleAllForTarget(&tag);
  });
}

}  // namespace
}  // namespace vane
