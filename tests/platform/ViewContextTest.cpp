// Calls that take another view's context inside a frame (making a view,
// laying out a kept one, reading its frame, letting it go): the director's
// view is current again before the frame goes on, so what the frame draws,
// and what is made in it, lands in the view shown.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/foundation/Color.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 60;

VNEAGLView* makeView() {
  return VNEAGLView::viewWithFrame(Rect(0, 0, 30, 50), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
}

// The centre pixel of the view's last presented frame.
std::vector<uint8_t> centre(host::GLSurface* surface) {
  const std::vector<uint8_t> frame = surface->lastFrame();
  const size_t at = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
  if (frame.size() < at + 4) return {};
  return {frame[at], frame[at + 1], frame[at + 2]};
}

TEST(ViewContext, ContextsTakenInsideAFrameLeaveTheDirectorsViewCurrent) {
  const struct {
    const char* name;
    std::function<void(VNEAGLView* kept)> body;
  } cases[] = {
      {"a view made", [](VNEAGLView*) { makeView(); }},
      {"a kept view laid out", [](VNEAGLView* kept) { kept->layoutSubviews(); }},
      {"a kept view's frame read", [](VNEAGLView* kept) { kept->surface()->lastFrame(); }},
      {"a view made, laid out and let go", [](VNEAGLView*) {
         VNEAGLView* view = makeView();
         view->retain();
         view->layoutSubviews();
         view->release();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FrameDriver driver(1.0f / 60, kWidth, kHeight);
    Director* director = driver.director();
    host::GLSurface* shown = driver.surface();
    VNEAGLView* kept = makeView();
    RefHold holdKept(kept);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(0, 160, 0, 255), kWidth, kHeight));
    driver.show(scene);
    bool ran = false;
    director->getScheduler()->scheduleCallback(
        [&](float) {
          if (ran) return;
          ran = true;
          c.body(kept);
          EXPECT_TRUE(shown->isCurrent()) << "the frame goes on in another context";
          // Made after the call, in the same frame: its GL objects must be the shown view's.
          DrawNode* node = DrawNode::create();
          const Vec2 square[] = {Vec2(0, 0), Vec2(kWidth, 0), Vec2(kWidth, kHeight), Vec2(0, kHeight)};
          node->drawPolygon(square, 4, Color4F(1, 0, 0, 1), 0, Color4F(1, 0, 0, 1));
          scene->addChild(node);
        },
        this, 0, 0, 0, false, "body");
    ASSERT_EQ(driver.runFrames(3), 3);
    ASSERT_TRUE(ran);
    EXPECT_EQ(centre(shown), (std::vector<uint8_t>{255, 0, 0})) << "the draw node never drew in the view shown";
    EXPECT_TRUE(shown->isCurrent());
    // The test's own objects go before the director does.
    director->getScheduler()->unscheduleAllForTarget(this);
  }
}

// The director's view laid out between frames (a window resize): the frame
// its layout draws gives the director another view, and lets the laid-out
// one go or leaves it to a holder. The new view is current afterwards, what
// is made next is made in it, and frames go on in it.
TEST(ViewContext, ALayoutWhoseFrameReplacesTheViewLeavesTheNewViewCurrent) {
  for (const bool firstKept : {false, true}) {
    SCOPED_TRACE(firstKept ? "the laid-out view kept by a holder" : "the laid-out view let go");
    test::FrameDriver driver(1.0f / 60, kWidth, kHeight);
    Director* director = driver.director();
    GLView* first = GLView::createWithEAGLView(makeView());
    RefHold holdFirst(firstKept ? first : nullptr);
    director->setOpenGLView(first);
    VNEAGLView* laidOut = first->getEAGLView();
    GLView* next = GLView::createWithEAGLView(
        VNEAGLView::viewWithFrame(Rect(0, 0, kWidth, kHeight), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8));
    RefHold holdNext(next);
    host::GLSurface* nextSurface = next->getEAGLView()->surface();
    nextSurface->setKeepLastFrame(true);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    Scene* scene = Scene::create();
    driver.show(scene);
    bool armed = false, switched = false;
    director->getScheduler()->scheduleCallback(
        [&](float) {
          if (!armed || switched) return;
          switched = true;
          director->setOpenGLView(next);  // the first view's last hold goes, unless kept
        },
        this, 0, 0, 0, false, "switch");
    ASSERT_EQ(driver.runFrames(1), 1);
    armed = true;
    driver.clock().advance();
    eglGetError();
    laidOut->layoutSubviews();
    ASSERT_TRUE(switched);
    EXPECT_EQ(eglGetError(), EGL_SUCCESS) << "no call with the context just destroyed";
    EXPECT_TRUE(nextSurface->isCurrent());
    // Made right after the layout: its GL objects must be the new view's.
    DrawNode* node = DrawNode::create();
    const Vec2 square[] = {Vec2(0, 0), Vec2(kWidth, 0), Vec2(kWidth, kHeight), Vec2(0, kHeight)};
    node->drawPolygon(square, 4, Color4F(1, 0, 0, 1), 0, Color4F(1, 0, 0, 1));
    scene->addChild(node);
    const unsigned before = director->getTotalFrames();
    EXPECT_EQ(driver.runFrames(2), 2);
    EXPECT_EQ(director->getTotalFrames(), before + 2);
    EXPECT_TRUE(nextSurface->isCurrent());
    EXPECT_EQ(centre(nextSurface), (std::vector<uint8_t>{255, 0, 0})) << "the draw node never drew in the new view";
    director->getScheduler()->unscheduleAllForTarget(this);
  }
}

}  // namespace
}  // namespace vane
