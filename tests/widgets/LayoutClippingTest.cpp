// A clipping layout with the game's code inside its visit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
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


// A draw inside a clipping layout's visit that visits it again, lets it go
// (from its only holder) or drops its holder: the frame ends with the GL
// state as the layout found it and nothing after it clipped.
TEST(LayoutClipping, ADrawInsideItsVisitMayVisitItAgainOrLetItGo) {
  enum class Body { kVisitAgain, kDropIt, kDropHolder };
  for (Layout::ClippingType type : {Layout::ClippingType::STENCIL, Layout::ClippingType::SCISSOR}) {
    for (Body body : {Body::kVisitAgain, Body::kDropIt, Body::kDropHolder}) {
      SCOPED_TRACE(::testing::Message() << (type == Layout::ClippingType::STENCIL ? "stencil " : "scissor ")
                                        << static_cast<int>(body));
      auto driver = std::make_unique<test::FrameDriver>(1.0f / 60, 90, 160);
      Scene* scene = Scene::create();
      driver->show(scene);
      Node* holder = Node::create();
      scene->addChild(holder);
      Layout* layout = paintedLayout(Size(40, 40), Color3B(0, 0, 255));
      layout->setPosition(Vec2(10, 10));
      layout->setClippingType(type);
      layout->setClippingEnabled(true);
      layout->addChild(test::DrawOnceNode::create([=] {
        switch (body) {
          case Body::kVisitAgain:
            layout->visit(Director::getInstance()->getRenderer(), Mat4::IDENTITY, 0);
            break;
          case Body::kDropIt: layout->removeFromParent(); break;
          case Body::kDropHolder: holder->removeFromParent(); break;
        }
      }));
      holder->addChild(layout);
      // Drawn after the layout, outside its box: clipped by nothing.
      Layout* after = paintedLayout(Size(90, 10), Color3B(0, 255, 0));
      after->setPosition(Vec2(0, 140));
      scene->addChild(after);
      ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the holder holds it alone
      driver->runFrames(1);
      const std::vector<uint8_t> f = driver->surface()->lastFrame();
      auto pixel = [&f](int x, int y) {
        const size_t at = (static_cast<size_t>(159 - y) * 90 + static_cast<size_t>(x)) * 4;
        return test::RGBA{f[at], f[at + 1], f[at + 2], f[at + 3]};
      };
      EXPECT_EQ(pixel(20, 20), kBlue) << "drawn in the frame it left in";
      EXPECT_EQ(pixel(5, 145), kGreen);
      EXPECT_EQ(pixel(80, 145), kGreen);
      EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
      EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
      EXPECT_EQ(Layout::getStencilLayer(), -1);
      driver->runFrames(1);
    }
  }
}

}  // namespace
}  // namespace vane
