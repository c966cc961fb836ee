// The layout container: its managers (vertical, horizontal, relative), its
// backgrounds, its clipping by scissor and stencil (alone and nested, pixels
// read back), and its entry in the object factory.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/ImageEncoder.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/ObjectFactory.h"
#include "engine/widgets/Scale9Sprite.h"
#include "support/DestroyProbe.h"
#include "HookWidgets.h"
#include "support/FrameDriver.h"
#include "support/GLTestContext.h"
#include "support/RecordingScriptEngine.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using ui::Layout;
using ui::LayoutParameter;
using ui::LinearLayoutParameter;
using ui::Margin;
using ui::RelativeLayoutParameter;
using ui::Widget;
using test::PositionHookWidget;
using test::SizeHookWidget;

const test::RGBA kBlack{0, 0, 0, 255};
const test::RGBA kRed{255, 0, 0, 255};
const test::RGBA kGreen{0, 255, 0, 255};
const test::RGBA kBlue{0, 0, 255, 255};
const test::RGBA kWhite{255, 255, 255, 255};

Widget* box(float w, float h, const Vec2& anchor = Vec2(0.5f, 0.5f)) {
  Widget* widget = Widget::create();
  widget->ignoreContentAdaptWithSize(false);
  widget->setContentSize(Size(w, h));
  widget->setAnchorPoint(anchor);
  return widget;
}

// A layout of the given size painted one solid colour.
Layout* paintedLayout(const Size& size, const Color3B& color) {
  Layout* layout = Layout::create();
  layout->setContentSize(size);
  layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
  layout->setBackGroundColor(color);
  return layout;
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.reset(new test::FrameDriver(1.0f / 60, 90, 160));
    scene = Scene::create();
    driver->show(scene);
  }
  void TearDown() override {
    driver.reset();
    EXPECT_EQ(Layout::getStencilLayer(), -1);
  }
  void frame() { driver->runFrames(1); }
  test::RGBA pixel(int x, int y) {
    const std::vector<uint8_t> f = driver->surface()->lastFrame();
    const size_t at = (static_cast<size_t>(159 - y) * 90 + x) * 4;
    return {f[at], f[at + 1], f[at + 2], f[at + 3]};
  }
  std::unique_ptr<test::FrameDriver> driver;
  Scene* scene = nullptr;
};

TEST_F(LayoutTest, LinearManagersStackAndAlign) {
  Layout* column = Layout::create();
  column->setLayoutType(Layout::Type::VERTICAL);
  column->setContentSize(Size(60, 100));
  Widget* a = box(20, 20);
  Widget* b = box(20, 20);
  Widget* c = box(20, 20);
  column->addChild(a);
  column->addChild(b);
  column->addChild(c);
  static_cast<LinearLayoutParameter*>(c->getLayoutParameter())->setGravity(LinearLayoutParameter::RIGHT);
  static_cast<LinearLayoutParameter*>(b->getLayoutParameter())->setGravity(LinearLayoutParameter::CENTER_HORIZONTAL);
  b->getLayoutParameter()->setMargin(Margin(2, 5, 0, 3));
  scene->addChild(column);
  frame();
  EXPECT_EQ(a->getPosition(), Vec2(10, 90));
  EXPECT_EQ(b->getPosition(), Vec2(32, 65)) << "centred, then margins left 2 and top 5";
  EXPECT_EQ(c->getPosition(), Vec2(50, 42)) << "right edge; below b's bottom margin";

  Layout* row = Layout::create();
  row->setLayoutType(Layout::Type::HORIZONTAL);
  row->setContentSize(Size(90, 40));
  Widget* first = box(20, 10);
  Widget* loose = box(10, 10);
  Widget* second = box(20, 10);
  row->addChild(first);
  static_cast<LinearLayoutParameter*>(first->getLayoutParameter())->setGravity(LinearLayoutParameter::CENTER_VERTICAL);
  // Its current parameter is not a linear one: it keeps its place and does
  // not move the next child.
  row->addChild(loose);
  loose->setLayoutParameter(RelativeLayoutParameter::create());
  loose->setPosition(Vec2(70, 5));
  row->addChild(second);
  row->requestDoLayout();
  scene->addChild(row);
  frame();
  EXPECT_EQ(first->getPosition(), Vec2(10, 20));
  EXPECT_EQ(second->getPosition(), Vec2(30, 35));
  EXPECT_EQ(loose->getPosition(), Vec2(70, 5));
}


// The manager places a child whose setPosition gives it (or the sibling
// placed after it) a new layout parameter, the old one's last reference
// going: the pass goes on with what it read, and the next pass uses the new
// parameter.
TEST_F(LayoutTest, ASetPositionHookThatReplacesAParameterLeavesThePassWhole) {
  const struct {
    const char* name;
    Layout::Type type;
    std::function<LayoutParameter*()> make;
  } cases[] = {
      {"vertical", Layout::Type::VERTICAL, [] { return LinearLayoutParameter::create(); }},
      {"horizontal", Layout::Type::HORIZONTAL, [] { return LinearLayoutParameter::create(); }},
      {"relative", Layout::Type::RELATIVE, [] { return RelativeLayoutParameter::create(); }},
  };
  for (const auto& c : cases) {
    for (bool sibling : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (sibling ? ", the sibling's" : ", its own"));
      Layout* layout = Layout::create();
      layout->setLayoutType(c.type);
      layout->setContentSize(Size(60, 60));
      PositionHookWidget* first = PositionHookWidget::create();
      first->ignoreContentAdaptWithSize(false);
      first->setContentSize(Size(10, 10));
      Widget* second = box(10, 10);
      layout->addChild(first);
      layout->addChild(second);
      for (Widget* w : {static_cast<Widget*>(first), second}) {
        LayoutParameter* p = c.make();
        p->setMargin(Margin(1, 2, 3, 4));
        w->setLayoutParameter(p);
      }
      Widget* target = sibling ? second : static_cast<Widget*>(first);
      LayoutParameter* fresh = c.make();
      fresh->setMargin(Margin(5, 5, 5, 5));
      fresh->retain();
      layout->retain();
      ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the widgets hold their parameters alone
      first->hook = [target, fresh] { target->setLayoutParameter(fresh); };
      scene->addChild(layout);
      frame();
      EXPECT_EQ(target->getLayoutParameter(), fresh);
      layout->requestDoLayout();
      frame();
      EXPECT_EQ(target->getLayoutParameter()->getMargin(), Margin(5, 5, 5, 5));
      fresh->release();
      layout->removeFromParent();
      layout->release();
    }
  }
}

TEST_F(LayoutTest, RelativeManagerResolvesReferencesOverPasses) {
  Layout* layout = Layout::create();
  layout->setLayoutType(Layout::Type::RELATIVE);
  layout->setContentSize(Size(90, 100));
  Widget* below = box(10, 10, Vec2::ZERO);
  Widget* anchor = box(20, 20, Vec2::ZERO);
  Widget* orphan = box(10, 10, Vec2::ZERO);
  Widget* loopA = box(10, 10, Vec2::ZERO);
  Widget* loopB = box(10, 10, Vec2::ZERO);
  loopA->setPosition(Vec2(1, 2));
  loopB->setPosition(Vec2(3, 4));
  // Added before the widget it refers to: placed in the second pass.
  for (Widget* w : {below, anchor, orphan, loopA, loopB}) layout->addChild(w);
  auto parameter = [](Widget* w) { return static_cast<RelativeLayoutParameter*>(w->getLayoutParameter()); };
  parameter(anchor)->setRelativeName("anchor");
  parameter(anchor)->setAlign(RelativeLayoutParameter::CENTER_IN_PARENT);
  parameter(below)->setRelativeToWidgetName("anchor");
  parameter(below)->setAlign(RelativeLayoutParameter::LOCATION_BELOW_LEFTALIGN);
  parameter(below)->setMargin(Margin(0, 4, 0, 0));
  parameter(orphan)->setRelativeToWidgetName("nobody");
  parameter(orphan)->setAlign(RelativeLayoutParameter::LOCATION_RIGHT_OF_CENTER);
  parameter(orphan)->setMargin(Margin(6, 0, 0, 0));
  parameter(loopA)->setRelativeName("a");
  parameter(loopA)->setRelativeToWidgetName("b");
  parameter(loopA)->setAlign(RelativeLayoutParameter::LOCATION_ABOVE_CENTER);
  parameter(loopB)->setRelativeName("b");
  parameter(loopB)->setRelativeToWidgetName("a");
  parameter(loopB)->setAlign(RelativeLayoutParameter::LOCATION_ABOVE_CENTER);
  scene->addChild(layout);
  frame();
  EXPECT_EQ(anchor->getPosition(), Vec2(35, 40));
  EXPECT_EQ(below->getPosition(), Vec2(35, 26)) << "under the anchor, 4 below by its top margin";
  EXPECT_EQ(orphan->getPosition(), Vec2(6, 0)) << "no such sibling: (0, 0) plus margins";
  EXPECT_EQ(loopA->getPosition(), Vec2(1, 2)) << "a cycle leaves both where they were";
  EXPECT_EQ(loopB->getPosition(), Vec2(3, 4));
}

TEST_F(LayoutTest, BackgroundsFollowTypeAndSize) {
  Layout* layout = paintedLayout(Size(40, 30), Color3B(255, 0, 0));
  ASSERT_NE(layout->getColorLayer(), nullptr);
  layout->setBackGroundColor(Color3B(0, 0, 255), Color3B(0, 255, 0));
  layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
  EXPECT_EQ(layout->getColorLayer(), nullptr);
  ASSERT_NE(layout->getGradientLayer(), nullptr);
  EXPECT_EQ(layout->getGradientLayer()->getContentSize(), Size(40, 30));
  layout->setContentSize(Size(50, 60));
  EXPECT_EQ(layout->getGradientLayer()->getContentSize(), Size(50, 60));
  EXPECT_TRUE(layout->getChildren().empty()) << "backgrounds are protected children";
  // Top blue, bottom green (the default vector points down).
  scene->addChild(layout);
  frame();
  EXPECT_GT(pixel(25, 57)[2], 200);
  EXPECT_GT(pixel(25, 2)[1], 200);
}

// The backgrounds are protected children that the public removals can free:
// the layout stops naming them whichever way they go, so a later resize or
// colour change touches nothing freed.
TEST_F(LayoutTest, BackgroundsRemovedAsProtectedChildrenAreForgotten) {
  for (const bool all : {true, false}) {
    SCOPED_TRACE(all ? "all at once" : "one by one");
    Layout* layout = paintedLayout(Size(40, 30), Color3B(255, 0, 0));
    layout->setBackGroundImageScale9Enabled(true);
    ASSERT_NE(layout->getBackGroundImage(), nullptr);
    scene->addChild(layout);
    frame();
    if (all) {
      layout->removeAllProtectedChildren();
    } else {
      layout->removeProtectedChild(layout->getColorLayer());
      layout->removeProtectedChild(layout->getBackGroundImage());
    }
    frame();  // the renderers are freed
    EXPECT_EQ(layout->getColorLayer(), nullptr);
    EXPECT_EQ(layout->getBackGroundImage(), nullptr);
    layout->setContentSize(Size(50, 60));
    layout->setBackGroundColor(Color3B(0, 0, 255));
    layout->setBackGroundColorOpacity(100);
    frame();
    layout->removeFromParent();
  }
}

// With a proxy-kind engine the layout asks first (leaving a from-script
// call's flag set) and a true answer ends its enter; declined, the event is
// asked again by the protected node's enter and by the node's own.
TEST_F(LayoutTest, AScriptEngineMayTakeTheEnterEvent) {
  struct Case {
    const char* name;
    int answer;
    bool fromScript;
    std::vector<std::string> events;
    bool runs;
  };
  const Case cases[] = {
      // The scene's transition has finished, so that event (2) follows.
      {"the engine declines", 0, false, {"layout:0", "layout:0", "layout:0", "layout:2"}, true},
      {"the engine takes it", 1, false, {"layout:0", "layout:2"}, false},
      {"called from script", 1, true, {"layout:2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> events;
    auto install = [&] {
      ScriptEngineManager::getInstance()->setScriptEngine(
          new test::RecordingScriptEngine(c.answer, c.fromScript, &events));
    };
    install();
    Layout* layout = Layout::create();  // of the engine's script kind
    ScriptEngineManager::getInstance()->removeScriptEngine();
    layout->setName("layout");
    layout->setContentSize(Size(20, 20));
    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);  // a layer of no script kind
    install();
    scene->addChild(layout);
    ScriptEngineManager::getInstance()->removeScriptEngine();
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(layout->isRunning(), c.runs);
    EXPECT_EQ(layout->getColorLayer()->isRunning(), c.runs);
    layout->removeFromParent();
  }
}

// Nothing in the engine changes the background image's colour and opacity
// from white and 255; a layout kind may.
class TintedLayout : public Layout {
 public:
  static TintedLayout* create() {
    auto* layout = new TintedLayout();
    layout->init();
    layout->autorelease();
    return layout;
  }
  void tintBackGroundImage(const Color3B& color, uint8_t opacity) {
    _backGroundImageColor = color;
    _backGroundImageOpacity = opacity;
  }
};

TEST_F(LayoutTest, BackgroundImageTakesItsColourAndOpacity) {
  test::ScratchDir dir;
  const std::string white = dir.at("white.png");
  const std::vector<uint8_t> pixels(30 * 30 * 4, 255);
  std::string error;
  ASSERT_TRUE(host::ImageEncoder::writePng(white, 30, 30, pixels.data(), &error)) << error;

  Layout* plain = Layout::create();
  plain->setContentSize(Size(30, 30));
  plain->setPosition(Vec2(50, 10));
  plain->setBackGroundImage(white);
  TintedLayout* tinted = TintedLayout::create();
  tinted->setContentSize(Size(30, 30));
  tinted->setPosition(Vec2(10, 10));
  tinted->tintBackGroundImage(Color3B(255, 0, 0), 255);
  tinted->setBackGroundImage(white);
  scene->addChild(plain);
  scene->addChild(tinted);
  frame();
  EXPECT_EQ(pixel(65, 25), kWhite) << "white and opaque by default";
  EXPECT_EQ(pixel(25, 25), kRed);

  tinted->tintBackGroundImage(Color3B(0, 255, 0), 128);
  tinted->setBackGroundImage(white);
  frame();
  const test::RGBA half = pixel(25, 25);
  EXPECT_EQ(half[0], 0);
  EXPECT_NEAR(half[1], 128, 2) << "half opacity over black";
  EXPECT_EQ(half[2], 0);

  // A nine-sliced image is set again when the kind changes, and takes them too.
  tinted->tintBackGroundImage(Color3B(0, 0, 255), 255);
  tinted->setBackGroundImageScale9Enabled(true);
  frame();
  EXPECT_EQ(pixel(25, 25), kBlue);
  EXPECT_EQ(pixel(12, 12), kBlue);
}

TEST_F(LayoutTest, ScissorClipsAndNestedScissorRestoresTheOuterBox) {
  // Outer clip: x 10..60, y 10..110. Inner clip inside it, shifted right so
  // the parent cuts it: x 40..(70 cut to 60), y 20..50.
  Layout* outer = paintedLayout(Size(50, 100), Color3B(0, 0, 255));
  outer->setPosition(Vec2(10, 10));
  outer->setClippingType(Layout::ClippingType::SCISSOR);
  outer->setClippingEnabled(true);
  Layout* inner = paintedLayout(Size(30, 30), Color3B(255, 0, 0));
  inner->setPosition(Vec2(30, 10));
  inner->setClippingType(Layout::ClippingType::SCISSOR);
  inner->setClippingEnabled(true);
  Layout* redOverflow = paintedLayout(Size(60, 60), Color3B(255, 0, 0));
  inner->addChild(redOverflow);
  outer->addChild(inner);
  // Drawn after the inner layout: must still be clipped by the outer box.
  Layout* afterInner = paintedLayout(Size(80, 10), Color3B(0, 255, 0));
  afterInner->setPosition(Vec2(0, 80));
  outer->addChild(afterInner, 5);
  scene->addChild(outer);
  frame();
  EXPECT_EQ(pixel(45, 35), kRed) << "inside both";
  EXPECT_EQ(pixel(65, 35), kBlack) << "inner overflow right of the outer box";
  EXPECT_EQ(pixel(45, 55), kBlue) << "above the inner box: outer background";
  EXPECT_EQ(pixel(30, 95), kGreen) << "after the inner layout, inside the outer";
  EXPECT_EQ(pixel(70, 95), kBlack) << "after the inner layout, outside the outer: still clipped";
  EXPECT_EQ(inner->getClippingRect(), Rect(40, 20, 20, 30));

  // Moving the outer layout moves both clips.
  outer->setPosition(Vec2(20, 10));
  frame();
  EXPECT_EQ(pixel(15, 95), kBlack);
  EXPECT_EQ(pixel(75, 35), kBlack);
  EXPECT_EQ(pixel(55, 35), kRed);
  EXPECT_EQ(inner->getClippingRect(), Rect(50, 20, 20, 30));
}

// A scissor layout at numbers that are no place, or far off, or under a
// parent scaled far up: its box is held inside GL's integers, a box that is
// not a number is refused with one line and clips everything away, and
// what is drawn after it is not clipped by it.
TEST_F(LayoutTest, ScissorBoxesFromNumbersThatAreNoPlaceOrFarOff) {
  struct Case {
    Vec2 position;
    Size size;
    float parentScale;
    bool refused;
    bool redSeen;
  } cases[] = {
      {Vec2(NAN, 10), Size(40, 40), 1, true, false},
      {Vec2(10, 10), Size(40, NAN), 1, true, false},
      {Vec2(1e30f, 1e30f), Size(40, 40), 1, false, false},
      {Vec2(-1e30f, 10), Size(40, 40), 1, false, false},
      {Vec2(10, 10), Size(1e30f, 1e30f), 1, false, true},
      {Vec2(INFINITY, 10), Size(40, 40), 1, true, false},
      {Vec2(10, 10), Size(40, 40), 1e8f, false, false},
      {Vec2(0, 0), Size(40, 40), 1e8f, false, true},
      {Vec2(0, 0), Size(40, 40), 1e20f, false, true},
  };
  for (const Case& c : cases) {
    scene->removeAllChildren();
    Node* parent = Node::create();
    parent->setScale(c.parentScale);
    Layout* clip = paintedLayout(c.size, Color3B(255, 0, 0));
    clip->setPosition(c.position);
    clip->setClippingType(Layout::ClippingType::SCISSOR);
    clip->setClippingEnabled(true);
    parent->addChild(clip);
    scene->addChild(parent);
    Layout* after = paintedLayout(Size(20, 20), Color3B(0, 255, 0));
    after->setPosition(Vec2(60, 130));
    scene->addChild(after, 1);
    testing::internal::CaptureStdout();
    frame();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("cannot be drawn") != std::string::npos, c.refused) << c.position.x << ": " << out;
    EXPECT_EQ(pixel(70, 140), kGreen) << c.position.x << ", scale " << c.parentScale;
    bool red = false;
    for (int y = 0; y < 120; y += 3) {
      for (int x = 0; x < 90; x += 3) red = red || pixel(x, y) == kRed;
    }
    EXPECT_EQ(red, c.redSeen) << c.position.x << ", " << c.size.width << ", scale " << c.parentScale;
  }
}

TEST_F(LayoutTest, ScissorAndStencilAgreeForAnyAnchor) {
  for (Layout::ClippingType type : {Layout::ClippingType::SCISSOR, Layout::ClippingType::STENCIL}) {
    scene->removeAllChildren();
    Layout* clip = paintedLayout(Size(40, 40), Color3B(0, 0, 255));
    clip->setAnchorPoint(Vec2(0.5f, 0.5f));
    clip->setPosition(Vec2(45, 80));  // covers 25..65, 60..100
    clip->setClippingType(type);
    clip->setClippingEnabled(true);
    Layout* overflow = paintedLayout(Size(90, 160), Color3B(255, 0, 0));
    overflow->setPosition(Vec2(-40, -60));
    clip->addChild(overflow);
    scene->addChild(clip);
    frame();
    const char* name = type == Layout::ClippingType::SCISSOR ? "scissor" : "stencil";
    EXPECT_EQ(pixel(26, 61), kRed) << name;
    EXPECT_EQ(pixel(64, 99), kRed) << name;
    EXPECT_EQ(pixel(23, 80), kBlack) << name;
    EXPECT_EQ(pixel(45, 102), kBlack) << name;
  }
}

TEST_F(LayoutTest, NestedStencilsUseOneBitEachAndRestoreTheState) {
  Layout* outer = paintedLayout(Size(60, 60), Color3B(0, 0, 255));
  outer->setPosition(Vec2(10, 10));
  outer->setClippingEnabled(true);
  Layout* inner = paintedLayout(Size(40, 40), Color3B(255, 0, 0));
  inner->setPosition(Vec2(30, 30));  // 40..80 cut by the outer to 40..70
  inner->setClippingEnabled(true);
  inner->addChild(paintedLayout(Size(100, 100), Color3B(255, 0, 0)));
  outer->addChild(inner);
  ASSERT_NE(outer->getClippingStencil(), nullptr);
  scene->addChild(outer);
  // A plain node after the clipped ones: drawn with the stencil state as before.
  Layout* after = paintedLayout(Size(90, 10), Color3B(0, 255, 0));
  after->setPosition(Vec2(0, 140));
  scene->addChild(after);
  frame();
  EXPECT_EQ(pixel(50, 50), kRed);
  EXPECT_EQ(pixel(75, 50), kBlack) << "inner overflow beyond the outer stencil";
  EXPECT_EQ(pixel(20, 20), kBlue);
  EXPECT_EQ(pixel(5, 145), kGreen) << "stencil test off again after both";
  EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
  GLint writeMask = 0;
  glGetIntegerv(GL_STENCIL_WRITEMASK, &writeMask);
  EXPECT_EQ(static_cast<GLuint>(writeMask) & 0xFF, 0xFFu);

  // Switching the type drops the stencil; back again rebuilds it.
  outer->setClippingType(Layout::ClippingType::SCISSOR);
  EXPECT_EQ(outer->getClippingStencil(), nullptr);
  outer->setClippingType(Layout::ClippingType::STENCIL);
  EXPECT_NE(outer->getClippingStencil(), nullptr);
}

TEST_F(LayoutTest, StencilLayersBeyondTheBitsAreRefused) {
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  ASSERT_GT(bits, 0);
  // One more nesting than there are bits: the deepest draws unclipped
  // instead of reusing the outermost layout's bit.
  Node* parent = scene;
  Layout* deepest = nullptr;
  for (int i = 0; i <= bits; ++i) {
    Layout* layout = Layout::create();
    layout->setContentSize(Size(60 - i, 60 - i));
    layout->setClippingEnabled(true);
    parent->addChild(layout);
    parent = layout;
    deepest = layout;
  }
  // Bands under the paint, so a stencil polygon drawn by mistake would show.
  Layout* paint = paintedLayout(Size(90, 160), Color3B(255, 0, 0));
  deepest->addChild(paint);
  frame();
  EXPECT_EQ(pixel(10, 10), kRed) << "inside every clip";
  EXPECT_EQ(pixel(80, 10), kBlack) << "the outer layouts still clip";
  EXPECT_EQ(pixel(75, 75), kBlack);
}

// A node whose visit begins a render texture and leaves it open.
class LeavesABeginOpen : public Node {
 public:
  static LeavesABeginOpen* create(RenderTexture* texture) {
    auto* node = new LeavesABeginOpen();
    node->_texture = texture;
    node->autorelease();
    return node;
  }
  void visit(Renderer*, const Mat4&, uint32_t) override { _texture->beginWithClear(1, 1, 1, 1); }

 private:
  RenderTexture* _texture = nullptr;
};

// A begin left open inside another group (a stencil clip, an outer render
// texture drawing its children) ends with that group: what is drawn after it
// reaches the screen in the same frame and the frames after, the matrix
// stacks stay where they were, and the texture left open got its clear.
TEST_F(LayoutTest, ABeginLeftOpenInsideAnotherGroupEndsWithIt) {
  enum class Outer { kStencil, kRenderTexture };
  using K = Director::MatrixStackKind;
  for (Outer outer : {Outer::kStencil, Outer::kRenderTexture}) {
    const char* name = outer == Outer::kStencil ? "stencil" : "render texture";
    scene->removeAllChildren();
    RenderTexture* inner = RenderTexture::create(8, 8);
    ASSERT_NE(inner, nullptr);
    inner->retain();
    Node* holder = nullptr;
    if (outer == Outer::kStencil) {
      Layout* clip = Layout::create();
      clip->setContentSize(Size(20, 20));
      clip->setPosition(Vec2(60, 120));
      clip->setClippingType(Layout::ClippingType::STENCIL);
      clip->setClippingEnabled(true);
      holder = clip;
    } else {
      RenderTexture* capture = RenderTexture::create(16, 16);
      ASSERT_NE(capture, nullptr);
      capture->setAutoDraw(true);
      capture->setPosition(Vec2(70, 130));
      holder = capture;
    }
    holder->addChild(LeavesABeginOpen::create(inner));
    scene->addChild(holder);
    scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 40, 40));
    Director* director = Director::getInstance();
    const size_t projection = director->getMatrixStackDepth(K::PROJECTION);
    const size_t modelView = director->getMatrixStackDepth(K::MODELVIEW);
    for (int i = 0; i < 3; ++i) {
      frame();
      EXPECT_EQ(pixel(20, 20), kRed) << name << ", frame " << i;
      EXPECT_EQ(director->getRenderer()->getOpenGroupCount(), 0u) << name;
      EXPECT_EQ(director->getMatrixStackDepth(K::PROJECTION), projection) << name << ", frame " << i;
      EXPECT_EQ(director->getMatrixStackDepth(K::MODELVIEW), modelView) << name << ", frame " << i;
    }
    Image* image = inner->newImage(false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getData()[0], 255) << name << ": the open texture was cleared";
    image->release();
    inner->release();
  }
}

// A child widget whose size hook (a game's override) runs a hook.

// A hook run inside one of the layout's own calls lets the layout go (removes
// it from its only holder): a child's size hook while the layout is resized,
// its stencil's exit while clipping is switched off, its nine-slice
// background's slice leaving while the background is rebuilt. Each call
// finishes on a layout still alive; the layout goes when it returns.
TEST_F(LayoutTest, AHookInsideTheLayoutsOwnCallMayLetItGo) {
  test::ScratchDir dir;
  const std::string white = dir.at("white.png");
  const std::vector<uint8_t> pixels(30 * 30 * 4, 255);
  std::string error;
  ASSERT_TRUE(host::ImageEncoder::writePng(white, 30, 30, pixels.data(), &error)) << error;
  enum class Call { kContentSize, kSizePercent, kIgnoreSize, kClippingOff, kClippingType, kCapInsets, kImage };
  for (Call call : {Call::kContentSize, Call::kSizePercent, Call::kIgnoreSize, Call::kClippingOff, Call::kClippingType,
                    Call::kCapInsets, Call::kImage}) {
    SCOPED_TRACE(static_cast<int>(call));
    scene->removeAllChildren();
    Layout* layout = Layout::create();
    layout->setContentSize(Size(30, 30));
    scene->addChild(layout);
    auto once = std::make_shared<bool>(false);
    auto letGo = [once, layout] {
      if (*once) return;
      *once = true;
      layout->removeFromParent();
    };
    switch (call) {
      case Call::kContentSize:
      case Call::kSizePercent:
      case Call::kIgnoreSize: {
        SizeHookWidget* child = SizeHookWidget::create();
        child->setSizeType(Widget::SizeType::PERCENT);
        child->setSizePercent(Vec2(0.5f, 0.5f));
        layout->addChild(child);
        child->hook = letGo;
        break;
      }
      case Call::kClippingOff:
      case Call::kClippingType:
        layout->setClippingType(Layout::ClippingType::STENCIL);
        layout->setClippingEnabled(true);
        layout->getClippingStencil()->setOnExitCallback(letGo);
        break;
      case Call::kCapInsets:
      case Call::kImage: {
        layout->setBackGroundImageScale9Enabled(true);
        layout->setBackGroundImage(white);
        auto* nine = dynamic_cast<extension::Scale9Sprite*>(layout->getBackGroundImage());
        ASSERT_NE(nine, nullptr);
        ASSERT_NE(nine->getSlice(0), nullptr);
        nine->getSlice(0)->setOnExitCallback(letGo);
        break;
      }
    }
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the scene holds it alone
    switch (call) {
      case Call::kContentSize:
        layout->setContentSize(Size(40, 40));
        break;
      case Call::kSizePercent:
        layout->setSizePercent(Vec2(0.5f, 0.5f));
        break;
      case Call::kIgnoreSize:
        layout->ignoreContentAdaptWithSize(true);
        break;
      case Call::kClippingOff:
        layout->setClippingEnabled(false);
        break;
      case Call::kClippingType:
        layout->setClippingType(Layout::ClippingType::SCISSOR);
        break;
      case Call::kCapInsets:
        layout->setBackGroundImageCapInsets(Rect(2, 2, 4, 4));
        break;
      case Call::kImage:
        layout->setBackGroundImage(white);
        break;
    }
    EXPECT_TRUE(*once);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
  }
}

// While a new nine-slice background loads, an old slice's exit hook takes the
// background away (as a protected child, or by switching nine-slice off):
// the layout finishes on what it has then, and says so.
TEST_F(LayoutTest, ABackgroundTakenAwayWhileItLoadsIsForgotten) {
  test::ScratchDir dir;
  const std::string white = dir.at("white.png");
  const std::vector<uint8_t> pixels(30 * 30 * 4, 255);
  std::string error;
  ASSERT_TRUE(host::ImageEncoder::writePng(white, 30, 30, pixels.data(), &error)) << error;
  enum class Hook { kRemovesIt, kPlainImage };
  for (Hook hook : {Hook::kRemovesIt, Hook::kPlainImage}) {
    SCOPED_TRACE(static_cast<int>(hook));
    Layout* layout = Layout::create();
    layout->setContentSize(Size(30, 30));
    scene->addChild(layout);
    layout->setBackGroundImageScale9Enabled(true);
    layout->setBackGroundImage(white);
    auto* nine = dynamic_cast<extension::Scale9Sprite*>(layout->getBackGroundImage());
    ASSERT_NE(nine, nullptr);
    ASSERT_NE(nine->getSlice(0), nullptr);
    auto once = std::make_shared<bool>(false);
    nine->getSlice(0)->setOnExitCallback([once, layout, hook] {
      if (*once) return;
      *once = true;
      if (hook == Hook::kRemovesIt) layout->removeProtectedChild(layout->getBackGroundImage());
      else layout->setBackGroundImageScale9Enabled(false);
    });
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the layout holds the image alone
    layout->setBackGroundImage(white);
    EXPECT_TRUE(*once);
    if (hook == Hook::kRemovesIt) {
      EXPECT_EQ(layout->getBackGroundImage(), nullptr);
    } else {
      ASSERT_NE(layout->getBackGroundImage(), nullptr);
      EXPECT_EQ(dynamic_cast<extension::Scale9Sprite*>(layout->getBackGroundImage()), nullptr);
    }
    frame();
    layout->removeFromParent();
  }
}

// The stencil's exit hook, run while clipping is switched off, switches it
// on again (or the type back): the layout ends with the clipping the last
// call asked for, a stencil exactly when it clips by stencil, and the old
// stencil let go.
TEST_F(LayoutTest, ClippingSwitchedAgainFromTheStencilsExitHookKeepsTheBooks) {
  enum class Call { kClippingOff, kClippingType };
  for (Call call : {Call::kClippingOff, Call::kClippingType}) {
    SCOPED_TRACE(call == Call::kClippingOff ? "clipping off" : "clipping type");
    scene->removeAllChildren();
    Layout* layout = Layout::create();
    layout->setContentSize(Size(30, 30));
    scene->addChild(layout);
    layout->setClippingType(Layout::ClippingType::STENCIL);
    layout->setClippingEnabled(true);
    DrawNode* old = layout->getClippingStencil();
    ASSERT_NE(old, nullptr);
    bool oldGone = false;
    test::DestroyProbe::watch(old, &oldGone);
    auto once = std::make_shared<bool>(false);
    old->setOnExitCallback([once, layout, call] {
      if (*once) return;
      *once = true;
      if (call == Call::kClippingOff) {
        layout->setClippingEnabled(true);
      } else {
        layout->setClippingType(Layout::ClippingType::STENCIL);
      }
    });
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    if (call == Call::kClippingOff) {
      layout->setClippingEnabled(false);
    } else {
      layout->setClippingType(Layout::ClippingType::SCISSOR);
    }
    EXPECT_TRUE(*once);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    EXPECT_TRUE(oldGone) << "the stencil switched off is let go";
    const bool stencil = layout->isClippingEnabled() && layout->getClippingType() == Layout::ClippingType::STENCIL;
    EXPECT_EQ(layout->getClippingStencil() != nullptr, stencil);
    if (layout->getClippingStencil()) {
      EXPECT_NE(layout->getClippingStencil(), old);
      EXPECT_TRUE(layout->getClippingStencil()->isRunning()) << "the stencil of a running layout runs";
    }
    EXPECT_EQ(driver->runFrames(1), 1);
  }
}

TEST_F(LayoutTest, FactoryMakesLayouts) {
  Ref* made = ObjectFactory::getInstance()->createObject("Layout");
  auto* layout = dynamic_cast<Layout*>(made);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->description(), "Layout");
  EXPECT_EQ(layout->getAnchorPoint(), Vec2::ZERO);
  EXPECT_EQ(layout->getContentSize(), Size::ZERO);
}

// A whole screen: a layout with a nine-slice background holding a clipped
// vertical layout, a clipped relative layout and a draw-node polygon.
TEST_F(LayoutTest, SceneOfNestedLayoutsReadsBackAsExpected) {
  std::vector<uint8_t> pixels(30 * 30 * 4);
  for (int i = 0; i < 30 * 30; ++i) {
    const int x = i % 30, y = i / 30;
    const bool frame = x < 10 || x >= 20 || y < 10 || y >= 20;
    pixels[i * 4 + 0] = frame ? 255 : 40;
    pixels[i * 4 + 1] = frame ? 255 : 40;
    pixels[i * 4 + 2] = frame ? 255 : 40;
    pixels[i * 4 + 3] = 255;
  }
  auto* texture = new Texture2D();
  texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, 30,
                        30, Size(30, 30));
  auto* background = extension::Scale9Sprite::create();
  ASSERT_TRUE(background->initWithBatchNode(SpriteBatchNode::createWithTexture(texture, 9), Rect(), false, Rect()));
  texture->release();

  Layout* screen = Layout::create();
  screen->setContentSize(Size(90, 160));
  background->setPreferredSize(Size(90, 160));
  background->setPosition(Vec2(45, 80));
  screen->addProtectedChild(background, -1, -1);

  Layout* column = Layout::create();
  column->setLayoutType(Layout::Type::VERTICAL);
  column->setContentSize(Size(40, 50));
  column->setPosition(Vec2(15, 90));  // 15..55, 90..140
  column->setClippingType(Layout::ClippingType::SCISSOR);
  column->setClippingEnabled(true);
  for (const Color3B& color : {Color3B(255, 0, 0), Color3B(0, 255, 0), Color3B(0, 0, 255)}) {
    Layout* item = paintedLayout(Size(60, 20), color);  // wider than the column
    column->addChild(item);
  }
  screen->addChild(column);

  Layout* relative = Layout::create();
  relative->setLayoutType(Layout::Type::RELATIVE);
  relative->setContentSize(Size(40, 40));
  relative->setPosition(Vec2(15, 30));  // 15..55, 30..70
  relative->setClippingEnabled(true);    // stencil
  Layout* corner = paintedLayout(Size(30, 30), Color3B(255, 255, 0));
  relative->addChild(corner);
  auto* cornerParameter = static_cast<RelativeLayoutParameter*>(corner->getLayoutParameter());
  cornerParameter->setAlign(RelativeLayoutParameter::PARENT_TOP_RIGHT);
  cornerParameter->setMargin(Margin(0, 0, -20, 0));  // pushed 20 past the right edge
  screen->addChild(relative);

  DrawNode* triangle = DrawNode::create();
  const Vec2 points[] = {Vec2(60, 20), Vec2(85, 20), Vec2(72, 45)};
  triangle->drawPolygon(points, 3, Color4F(1, 0, 1, 1), 0, Color4F(0, 0, 0, 0));
  screen->addChild(triangle);
  scene->addChild(screen);
  frame();

  EXPECT_EQ(pixel(3, 80), kWhite) << "nine-slice frame keeps 10 pixels";
  EXPECT_EQ(pixel(75, 100), (test::RGBA{40, 40, 40, 255})) << "stretched dark centre";
  EXPECT_EQ(pixel(20, 135), kRed) << "first item at the column's top";
  EXPECT_EQ(pixel(20, 115), kGreen);
  EXPECT_EQ(pixel(20, 95), kBlue) << "third item, cut at the column's bottom";
  EXPECT_EQ(pixel(65, 135), (test::RGBA{40, 40, 40, 255})) << "item overflow clipped right of the column";
  EXPECT_EQ(pixel(50, 60), (test::RGBA{255, 255, 0, 255})) << "relative child, inside its clip";
  EXPECT_EQ(pixel(60, 60), (test::RGBA{40, 40, 40, 255})) << "relative child, cut by the stencil";
  EXPECT_EQ(pixel(72, 28), (test::RGBA{255, 0, 255, 255})) << "draw-node polygon";
  EXPECT_EQ(pixel(62, 42), (test::RGBA{40, 40, 40, 255})) << "outside the polygon";
}

// A capture visits the scene into a render texture during the frame's
// update, then the frame visits it to the screen: each clipped layout draws
// what each visit recorded, once, in its own pass. A half-white layer over
// black reads 128 in both, whatever the clipping (192 would be two draws).
TEST_F(LayoutTest, ALayoutVisitedIntoACaptureAndToTheScreenDrawsOnceInEach) {
  enum class Clip { kNone, kScissor, kStencil };
  for (Clip clip : {Clip::kNone, Clip::kScissor, Clip::kStencil}) {
    SCOPED_TRACE(static_cast<int>(clip));
    scene->removeAllChildren();
    Layout* layout = Layout::create();
    layout->setContentSize(Size(40, 40));
    layout->setPosition(Vec2(20, 20));
    if (clip != Clip::kNone) {
      layout->setClippingType(clip == Clip::kScissor ? Layout::ClippingType::SCISSOR
                                                     : Layout::ClippingType::STENCIL);
      layout->setClippingEnabled(true);
    }
    layout->addChild(LayerColor::create(Color4B(255, 255, 255, 128), 40, 40));
    scene->addChild(layout);
    RenderTexture* capture =
        RenderTexture::create(90, 160, Texture2D::PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8_OES);
    ASSERT_NE(capture, nullptr);
    capture->retain();
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    scheduler->schedulePerFrame(
        [this, capture](float) {
          capture->beginWithClear(0, 0, 0, 1);
          scene->visit();
          capture->end();
        },
        this, 0, false);
    frame();
    scheduler->unscheduleUpdate(this);
    EXPECT_NEAR(pixel(40, 40)[0], 128, 2) << "screen";
    EXPECT_EQ(pixel(70, 70), kBlack);
    Image* image = capture->newImage(false);
    ASSERT_NE(image, nullptr);
    const uint8_t* at = image->getData() + (static_cast<size_t>(40) * 90 + 40) * 4;
    EXPECT_NEAR(at[0], 128, 2) << "capture";
    image->release();
    capture->release();
  }
}

}  // namespace
}  // namespace vane
