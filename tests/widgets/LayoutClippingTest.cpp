// A clipping layout visited again from a draw inside its own visit: each
// visit keeps what it saved of the GL state, so nothing after the layout is
// clipped.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/Layout.h"
#include "PaintedLayout.h"
#include "support/DrawOnceNode.h"
#include "support/FrameDriver.h"
#include "support/GLTestContext.h"

namespace vane {
namespace {

using test::paintedLayout;
using ui::Layout;

const test::RGBA kBlue{0, 0, 255, 255};
const test::RGBA kGreen{0, 255, 0, 255};


TEST(LayoutClipping, AVisitAgainFromInsideItsOwnVisitLeavesTheStateAsItFoundIt) {
  for (Layout::ClippingType type : {Layout::ClippingType::STENCIL, Layout::ClippingType::SCISSOR}) {
    SCOPED_TRACE(type == Layout::ClippingType::STENCIL ? "stencil" : "scissor");
    auto driver = std::make_unique<test::FrameDriver>(1.0f / 60, 90, 160);
    Scene* scene = Scene::create();
    driver->show(scene);
    Layout* layout = paintedLayout(Size(40, 40), Color3B(0, 0, 255));
    layout->setPosition(Vec2(10, 10));
    layout->setClippingType(type);
    layout->setClippingEnabled(true);
    layout->addChild(test::DrawOnceNode::create([layout] {
      layout->visit(Director::getInstance()->getRenderer(), Mat4::IDENTITY, 0);
    }));
    scene->addChild(layout);
    // Drawn after the layout, outside its box: clipped by nothing.
    Layout* after = paintedLayout(Size(90, 10), Color3B(0, 255, 0));
    after->setPosition(Vec2(0, 140));
    scene->addChild(after);
    driver->runFrames(1);
    const std::vector<uint8_t> f = driver->surface()->lastFrame();
    auto pixel = [&f](int x, int y) {
      const size_t at = (static_cast<size_t>(159 - y) * 90 + static_cast<size_t>(x)) * 4;
      return test::RGBA{f[at], f[at + 1], f[at + 2], f[at + 3]};
    };
    EXPECT_EQ(pixel(20, 20), kBlue);
    EXPECT_EQ(pixel(5, 145), kGreen);
    EXPECT_EQ(pixel(80, 145), kGreen);
    EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    EXPECT_EQ(Layout::getStencilLayer(), -1);
  }
}

}  // namespace
}  // namespace vane
