// The view under the frame's late call-outs: an overlay drawn while the view
// presents, and a listener of the frame's end, each giving the director
// another view (or none), which lets go of the view presenting; and a view
// presenting while the director shows another.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/gl/GLExtensions.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/platform/linux/VNEAGLViewOverlay.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

GLView* headlessView() {
  host::SurfaceSettings settings;
  settings.backend = host::VideoBackend::Headless;
  VNEAGLView::setSurfaceSettings(settings);
  GLView* view = GLView::createWithEAGLView(
      VNEAGLView::viewWithFrame(Rect(0, 0, 40, 60), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8));
  VNEAGLView::setSurfaceSettings(host::SurfaceSettings());
  return view;
}

// Gives the director `view`, or none for null.
void switchTo(Director* director, GLView* view) {
  if (view) {
    director->setOpenGLView(view);
  } else {
    director->setOpenGLView(nullptr);
  }
}

struct SwitchingOverlay : VNEAGLViewOverlay {
  std::function<void()> body;
  int drawn = 0;
  void drawOverlay(VNEAGLView*) override {
    ++drawn;
    if (body) {
      const std::function<void()> once = body;
      body = nullptr;
      once();
    }
  }
};

// What the frame's end gives the director: another view or none.
struct Switch {
  const char* name;
  bool toNone;
};
const Switch kSwitches[] = {{"another view", false}, {"no view", true}};

// The last reference to the presenting view goes from its own overlay: the
// overlays after it and the present must not reach the freed view.
TEST(ViewCallOuts, AnOverlayThatSwitchesViewsLetsThePresentingViewGoSafely) {
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.name);
    test::FrameDriver driver;
    Director* director = driver.director();
    driver.show(Scene::create());
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // only the director holds the view now
    GLView* next = s.toNone ? nullptr : headlessView();
    RefHold holdNext(next);
    SwitchingOverlay first, second;
    first.body = [director, next] {
      switchTo(director, next);
    };
    director->getOpenGLView()->getEAGLView()->addOverlay(&first);
    director->getOpenGLView()->getEAGLView()->addOverlay(&second);
    driver.runFrames(1);
    EXPECT_EQ(first.drawn, 1);
    EXPECT_EQ(director->getOpenGLView(), next);
    if (next) {
      next->getEAGLView()->addOverlay(&first);
      EXPECT_EQ(driver.runFrames(1), 1) << "the new view draws on";
      EXPECT_EQ(first.drawn, 2);
    }
  }
}

// The centre pixel of a view's last presented frame.
std::string centreOf(GLView* view) {
  host::GLSurface* surface = view->getEAGLView()->surface();
  const std::vector<uint8_t> frame = surface->lastFrame();
  const size_t at = (static_cast<size_t>(surface->height() / 2) * surface->width() + surface->width() / 2) * 4;
  if (frame.size() < at + 4) return "no frame";
  char text[32];
  std::snprintf(text, sizeof text, "%d,%d,%d", frame[at], frame[at + 1], frame[at + 2]);
  return text;
}

// A view presents while the director shows another of its share group: its
// overlay gave the director that view, or a tick presents a kept old view by
// hand. The view still presents its own frame, and every frame the director's
// view shows from then on holds the scene (the other view's buffers,
// multisampled or not, are not left bound in the director's context).
TEST(ViewCallOuts, AViewPresentingAfterASwitchLeavesTheNewViewDrawingIntoItsOwnFramebuffer) {
  const struct {
    const char* name;
    bool multiSampling;
    unsigned nextDepth;
    bool byHand;  // else the overlay switches views
  } cases[] = {
      {"plain to plain", false, kDepthFormat24Stencil8, false},
      {"plain to no depth", false, 0, false},
      {"multisampled to no depth", true, 0, false},
      {"old view presented from a tick", false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FrameDriver driver;
    Director* director = driver.director();
    host::SurfaceSettings settings;
    settings.backend = host::VideoBackend::Headless;
    VNEAGLView::setSurfaceSettings(settings);
    GLView* first = GLView::createWithEAGLView(VNEAGLView::viewWithFrame(
        Rect(0, 0, 40, 60), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8, false, nullptr, c.multiSampling, 4));
    GLView* next = GLView::createWithEAGLView(
        VNEAGLView::viewWithFrame(Rect(0, 0, 40, 60), kEAGLColorFormatRGBA8, c.nextDepth));
    VNEAGLView::setSurfaceSettings(host::SurfaceSettings());
    RefHold holdFirst(first), holdNext(next);
    director->setOpenGLView(first);
    Scene* scene = Scene::create();
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), 200, 200);
    scene->addChild(layer);
    driver.show(scene);
    next->getEAGLView()->surface()->setKeepLastFrame(true);
    SwitchingOverlay overlay;
    const unsigned long long presented = first->getEAGLView()->surface()->framesPresented();
    bool switched = false;
    if (c.byHand) {
      director->setOpenGLView(next);
      director->getScheduler()->scheduleCallback(
          [first, &switched](float) {
            if (switched) return;
            switched = true;
            first->swapBuffers();
          },
          &overlay, 0, false, "present");
    } else {
      overlay.body = [director, next, &switched] {
        switched = true;
        director->setOpenGLView(next);
      };
      first->getEAGLView()->addOverlay(&overlay);
    }
    for (int i = 0; i < 4 && !switched; ++i) driver.runFrames(1);
    ASSERT_TRUE(switched);
    director->getScheduler()->unscheduleAllForTarget(&overlay);
    first->getEAGLView()->removeOverlay(&overlay);
    ASSERT_EQ(director->getOpenGLView(), next);
    EXPECT_EQ(first->getEAGLView()->surface()->framesPresented(), presented + 1);
    EXPECT_EQ(centreOf(first), "255,0,0") << "the presenting view showed its own frame";
    // A new colour each frame: a frame drawn elsewhere leaves an older one.
    const Color3B colours[] = {Color3B(0, 255, 0), Color3B(0, 0, 255), Color3B(255, 255, 0)};
    for (const Color3B& colour : colours) {
      layer->setColor(colour);
      ASSERT_EQ(driver.runFrames(1), 1);
      char expected[32];
      std::snprintf(expected, sizeof expected, "%d,%d,%d", colour.r, colour.g, colour.b);
      EXPECT_EQ(centreOf(next), expected) << "the new view drew the scene into its own framebuffer";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// A listener of the frame's end that switches views or leaves none: the
// frame presents to the view of the moment, or to none.
TEST(ViewCallOuts, AFrameEndListenerThatSwitchesViewsEndsTheFrameSafely) {
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.name);
    test::FrameDriver driver;
    Director* director = driver.director();
    driver.show(Scene::create());
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    GLView* next = s.toNone ? nullptr : headlessView();
    RefHold holdNext(next);
    bool done = false;
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW, [&](EventCustom*) {
      if (done) return;
      done = true;
      switchTo(director, next);
    });
    driver.runFrames(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(director->getOpenGLView(), next);
    if (next) {
      const unsigned long long before = next->getEAGLView()->surface()->framesPresented();
      driver.runFrames(1);
      EXPECT_GT(next->getEAGLView()->surface()->framesPresented(), before) << "the new view draws on";
    }
  }
}

// The attach itself calls out (the projection's change is announced): a
// listener that gives the director yet another view, or none, while a view
// is attached leaves the director on the view of the last call.
TEST(ViewCallOuts, AViewSwitchedFromTheAttachsOwnAnnouncementLeavesTheLastOne) {
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.name);
    test::FrameDriver driver;
    Director* director = driver.director();
    driver.show(Scene::create());
    GLView* attached = headlessView();
    GLView* inner = s.toNone ? nullptr : headlessView();
    RefHold holdAttached(attached), holdInner(inner);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    bool done = false;
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_PROJECTION_CHANGED, [&](EventCustom*) {
      if (done) return;
      done = true;
      switchTo(director, inner);
    });
    director->setOpenGLView(attached);
    EXPECT_TRUE(done);
    EXPECT_EQ(director->getOpenGLView(), inner);
    driver.runFrames(2);
    if (inner) {
      EXPECT_GT(inner->getEAGLView()->surface()->framesPresented(), 0u);
    }
  }
}

// Setting the design resolution announces the projection's change: a
// listener that gives the director another view, or none, lets go of the
// view being set while its call goes on.
TEST(ViewCallOuts, ADesignResolutionWhoseAnnouncementSwitchesViewsFinishesSafely) {
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.name);
    test::FrameDriver driver;
    Director* director = driver.director();
    driver.show(Scene::create());
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // only the director holds the view now
    GLView* next = s.toNone ? nullptr : headlessView();
    RefHold holdNext(next);
    bool done = false;
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_PROJECTION_CHANGED, [&](EventCustom*) {
      if (done) return;
      done = true;
      switchTo(director, next);
    });
    director->getOpenGLView()->setDesignResolutionSize(20, 30, ResolutionPolicy::SHOW_ALL);
    EXPECT_TRUE(done);
    EXPECT_EQ(director->getOpenGLView(), next);
    if (next) {
      EXPECT_EQ(driver.runFrames(1), 1) << "the new view draws on";
    }
  }
}

}  // namespace
}  // namespace vane
