/*
 * Checks the plain, colour and gradient layers against the director's window: their default state,
 * the colour each corner gets from colour, opacity and gradient, the pixels a shown scene draws,
 * and how their touch, keyboard and accelerometer switches keep listeners with the event
 * dispatcher. Each test uses the fixture's frame driver: it shows a scene, runs frames, and then
 * reads the last frame's pixels or the renderer's batch and vertex counters. Tests that remove a
 * layer's listeners through the dispatcher call tick before they use the layer again. The listener
 * tests then expect the layer's switches to read what the dispatcher still holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/Layer.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "SceneTestSupport.h"
#include "TouchSupport.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

// Colours are compared as floats built from byte fractions such as 128 / 255 ≈ 0.50196, so each
// channel is allowed this much rounding.
constexpr float kTol = 1e-4f;

// Checks all four channels within kTol and tags each failure with what, so a loop over corners or
// cases says which step failed.
void expectColor(const Color4F& c, float r, float g, float b, float a, const char* what) {
  EXPECT_NEAR(c.r, r, kTol) << what;
  EXPECT_NEAR(c.g, g, kTol) << what;
  EXPECT_NEAR(c.b, b, kTol) << what;
  EXPECT_NEAR(c.a, a, kTol) << what;
}

// Layers read the window size from the director, and draw on its GL view.
class LayerTest : public test::WindowTest {
 protected:
  // Pixel (x, y) of the last frame, y counted from the bottom.
  std::vector<int> pixel(int x, int y) {
    const auto frame = driver->surface()->lastFrame();
    const int w = driver->surface()->width();
    const int h = driver->surface()->height();
    // The frame is read with the top row first, so row h - 1 - y turns a bottom-up y into a row
    // index. In the 90 by 160 window, y = 0 maps to row 159 and pixel (0, 0) starts at byte 159 *
    // 90 * 4 = 57240, four bytes per pixel in RGBA order.
    const size_t at = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
    // The bytes are widened to int so that whole pixels can be compared against brace lists such
    // as {0, 255, 0, 255}.
    return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
  }
};

// A new layer takes the window size of 90 by 160 and ignores its anchor point. So its position
// names its lower-left corner even though the anchor reads as the centre. Touch starts off, in
// all-at-once mode, and swallowing.
TEST_F(LayerTest, LayerIsWindowSizedAndPlacedByItsCorner) {
  Layer* layer = Layer::create();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->getContentSize(), Size(90, 160));
  EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
  EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.5f, 0.5f));
  EXPECT_EQ(layer->getTouchMode(), Layer::ALL_AT_ONCE);
  EXPECT_TRUE(layer->isSwallowsTouches());
  EXPECT_FALSE(layer->isTouchEnabled());
  layer->setTag(7);
  EXPECT_EQ(layer->description(), "<Layer | Tag = 7>");
}

// The corner getters take the caller's index: one outside 0 to 3 is
// refused with a line and answers zero, as the other indexed getters refuse.
TEST_F(LayerTest, ColourLayerCornerIndicesOutsideTheCornersAreRefused) {
  LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 128));
  ASSERT_NE(layer, nullptr);
  // Covers the values just outside 0 to 3 and the int extremes. Each of the three getters below
  // must print exactly one line and answer zero.
  for (int corner : {-1, 4, 1 << 20, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(corner);
    testing::internal::CaptureStdout();
    EXPECT_EQ(layer->getCornerPosition(corner), Vec2());
    EXPECT_EQ(layer->getTransformedCorner(corner), Vec3());
    const Color4F& color = layer->getCornerColor(corner);
    EXPECT_EQ(color.a, 0.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    // Three getters, one refusal line each, make three newlines per index.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
  }
}

TEST_F(LayerTest, ColourLayerCornersFollowColourOpacityAndSize) {
  LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 128));
  ASSERT_NE(layer, nullptr);
  // Corner colours are not premultiplied, so alpha is applied when the layer is blended.
  EXPECT_EQ(layer->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
  EXPECT_EQ(layer->getContentSize(), Size(90, 160));
  // Corners are ordered lower left, lower right, upper left, upper right, and the positions span
  // the content size.
  EXPECT_EQ(layer->getCornerPosition(0), Vec2(0, 0));
  EXPECT_EQ(layer->getCornerPosition(1), Vec2(90, 0));
  EXPECT_EQ(layer->getCornerPosition(2), Vec2(0, 160));
  EXPECT_EQ(layer->getCornerPosition(3), Vec2(90, 160));
  // Alpha 128 becomes 128 / 255 ≈ 0.502 at every corner.
  for (int i = 0; i < 4; ++i) expectColor(layer->getCornerColor(i), 1, 0, 0, 128 / 255.0f, "created");
  EXPECT_EQ(layer->getOpacity(), 128);
  EXPECT_EQ(layer->getColor(), Color3B(255, 0, 0));

  layer->setOpacity(51);
  // Opacity 51 is 51 / 255 = 0.2, and it replaces the alpha while the red stays.
  for (int i = 0; i < 4; ++i) expectColor(layer->getCornerColor(i), 1, 0, 0, 0.2f, "after setOpacity");
  layer->setColor(Color3B(0, 255, 0));
  for (int i = 0; i < 4; ++i) expectColor(layer->getCornerColor(i), 0, 1, 0, 0.2f, "after setColor");

  // The corner positions follow a new content size with no other call.
  layer->setContentSize(Size(10, 20));
  EXPECT_EQ(layer->getCornerPosition(3), Vec2(10, 20));
  EXPECT_EQ(layer->getCornerPosition(1), Vec2(10, 0));

  // With no colour given, every corner is transparent black.
  LayerColor* plain = LayerColor::create();
  for (int i = 0; i < 4; ++i) expectColor(plain->getCornerColor(i), 0, 0, 0, 0, "plain create");
  LayerColor* sized = LayerColor::create(Color4B(1, 2, 3, 4), 30, 40);
  EXPECT_EQ(sized->getContentSize(), Size(30, 40));
  sized->setTag(3);
  EXPECT_EQ(sized->description(), "<LayerColor | Tag = 3>");
}

TEST_F(LayerTest, ColourLayerCascadesOpacityFromItsParent) {
  Node* parent = Node::create();
  parent->setCascadeOpacityEnabled(true);
  LayerColor* layer = LayerColor::create(Color4B(0, 0, 255, 255));
  parent->addChild(layer);
  // With cascading on, the parent's 102 / 255 = 0.4 multiplies the layer's own alpha of 1, so each
  // corner shows 0.4.
  parent->setOpacity(102);
  for (int i = 0; i < 4; ++i) expectColor(layer->getCornerColor(i), 0, 0, 1, 0.4f, "cascaded");
}

// The expected corner colour is s times the start colour plus (1 - s) times the end colour, for
// each channel and for alpha.
struct GradientCase {
  const char* name;
  Vec2 vector;
  bool compressed;
  // Share of the start colour at corners 0..3 (lower left, lower right, upper left, upper right).
  float startShare[4];
};

TEST_F(LayerTest, GradientCornersMixStartAndEndAlongTheVector) {
  const float half = 0.5f;
  const float c = 1.4142135f;
  // The compressed cases reach pure start or end colour at the extreme corners. The diagonal puts
  // the full start colour at the lower left and an even mix at the other two corners. The plain
  // rightwards case expects shares of about 0.854 on the left and 0.146 on the right, so neither
  // edge is a pure colour.
  const GradientCase cases[] = {
      {"default downwards", Vec2(0, -1), true, {0, 0, 1, 1}},
      {"upwards", Vec2(0, 1), true, {1, 1, 0, 0}},
      {"rightwards compressed", Vec2(1, 0), true, {1, 0, 1, 0}},
      {"rightwards plain", Vec2(2, 0), false, {(1 + c) / (2 * c), (c - 1) / (2 * c), (1 + c) / (2 * c), (c - 1) / (2 * c)}},
      {"diagonal", Vec2(1, 1), true, {1, half, half, 0}},
  };
  for (const GradientCase& tc : cases) {
    LayerGradient* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 128), tc.vector);
    ASSERT_NE(layer, nullptr);
    layer->setCompressedInterpolation(tc.compressed);
    layer->setVector(tc.vector);  // recomputes with the flag
    for (int i = 0; i < 4; ++i) {
      const float s = tc.startShare[i];
      // Start is opaque red and end is blue at 128. So red is s, blue is 1 - s, and alpha is s +
      // (1 - s) * 0.502. For example, s = 0.5 gives an alpha of about 0.751.
      expectColor(layer->getCornerColor(i), s, 0, 1 - s, s + (1 - s) * 128 / 255.0f, tc.name);
    }
  }
}

TEST_F(LayerTest, GradientOfZeroVectorDrawsThePlainColour) {
  LayerGradient* layer = LayerGradient::create(Color4B(255, 128, 0, 255), Color4B(0, 0, 255, 255), Vec2(0, 0));
  // A zero vector gives no direction, so every corner takes the start colour, with green at 128 /
  // 255.
  for (int i = 0; i < 4; ++i) expectColor(layer->getCornerColor(i), 1, 128 / 255.0f, 0, 1, "zero vector");
}

TEST_F(LayerTest, GradientOpacitiesScaleWithTheDisplayedOpacity) {
  LayerGradient* layer = LayerGradient::create();
  // The defaults are a black end colour, a start opacity of 255, and a downward vector, which puts
  // the start colour at the top corners.
  EXPECT_EQ(layer->getEndColor(), Color3B::BLACK);
  EXPECT_EQ(layer->getStartOpacity(), 255);
  EXPECT_EQ(layer->getVector(), Vec2(0, -1));
  layer->setStartColor(Color3B(255, 255, 255));
  layer->setEndColor(Color3B(0, 255, 0));
  layer->setStartOpacity(255);
  layer->setEndOpacity(0);
  layer->setOpacity(102);  // 0.4
  // Corner 0 is at the bottom, so it takes the end colour with end opacity 0. Corner 3 takes the
  // white start colour at 1 * 0.4.
  expectColor(layer->getCornerColor(0), 0, 1, 0, 0, "bottom: end");
  expectColor(layer->getCornerColor(3), 1, 1, 1, 0.4f, "top: start");
  layer->setTag(9);
  EXPECT_EQ(layer->description(), "<LayerGradient | Tag = 9>");
}

TEST_F(LayerTest, ColourLayerDrawsHalfOpaqueRedOverTheWholeWindow) {
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create(Color4B(255, 0, 0, 128)));
  driver->show(scene);
  Renderer* renderer = driver->director()->getRenderer();
  // The whole layer is one quad, so it makes one batch of four vertices.
  EXPECT_EQ(renderer->getDrawnBatches(), 1);
  EXPECT_EQ(renderer->getDrawnVertices(), 4);
  for (auto xy : {std::make_pair(1, 1), std::make_pair(88, 158), std::make_pair(45, 80)}) {
    const auto p = pixel(xy.first, xy.second);
    // Red at alpha 128 over black, not premultiplied, gives 255 * 128 / 255 ≈ 128 in red, allowing
    // one step of rounding.
    EXPECT_NEAR(p[0], 128, 1) << xy.first << "," << xy.second;
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
  }
}

// A program state whose program could not be had draws nothing: the colour
// layer is skipped as sprites are, and the frame goes on.
TEST_F(LayerTest, ColourLayerWithAProgramStateWithoutAProgramIsSkipped) {
  Scene* scene = Scene::create();
  LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255));
  auto* state = new GLProgramState();
  // Initialising the state with no program fails, which leaves it holding no program.
  EXPECT_FALSE(state->init(nullptr));
  layer->setGLProgramState(state);
  // The test drops its own reference once the layer has the state.
  state->release();
  scene->addChild(layer);
  driver->show(scene);
  driver->runFrames(1);
  // No batch and a black pixel show that the layer was skipped, while the frame still completed.
  EXPECT_EQ(driver->director()->getRenderer()->getDrawnBatches(), 0);
  EXPECT_EQ(pixel(45, 80), (std::vector<int>{0, 0, 0, 255}));
}

TEST_F(LayerTest, ColourLayerDrawsOnlyItsRectangleAtItsPosition) {
  Scene* scene = Scene::create();
  // At position (10, 40), the 20 by 30 layer covers x from 10 to 30 and y from 40 to 70. The
  // probes below sit just inside that rectangle or just outside it to the left, above and to the
  // right.
  LayerColor* layer = LayerColor::create(Color4B(0, 255, 0, 255), 20, 30);
  layer->setPosition(10, 40);
  scene->addChild(layer);
  driver->show(scene);
  EXPECT_EQ(pixel(15, 45), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(28, 68), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(5, 45)[1], 0) << "left of the layer";
  EXPECT_EQ(pixel(15, 75)[1], 0) << "above the layer";
  EXPECT_EQ(pixel(35, 45)[1], 0) << "right of the layer";

  // Moving it and fading it show at the next frame.
  layer->setPosition(50, 0);
  // After the move the layer covers x from 50 to 70 and y from 0 to 30. The point (55, 5) lies
  // inside it, but at opacity 0 it stays black until opacity 255 brings back full green.
  layer->setOpacity(0);
  driver->runFrames(1);
  EXPECT_EQ(pixel(15, 45)[1], 0);
  EXPECT_EQ(pixel(55, 5)[1], 0) << "transparent";
  layer->setOpacity(255);
  driver->runFrames(1);
  EXPECT_EQ(pixel(55, 5)[1], 255);
}

TEST_F(LayerTest, GradientDrawsStartAtTheTopAndEndAtTheBottom) {
  Scene* scene = Scene::create();
  scene->addChild(LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255)));
  driver->show(scene);
  // With the default downward vector, the top row is red and the bottom row is blue. Halfway up,
  // at y = 80 of 160, each colour is close to 128.
  const auto top = pixel(45, 159);
  const auto bottom = pixel(45, 0);
  const auto middle = pixel(45, 80);
  EXPECT_GT(top[0], 245);
  EXPECT_LT(top[2], 10);
  EXPECT_LT(bottom[0], 10);
  EXPECT_GT(bottom[2], 245);
  EXPECT_NEAR(middle[0], 128, 3);
  EXPECT_NEAR(middle[2], 128, 3);
}

// A layer that notes the touches its handlers get.
class TouchedLayer : public Layer {
 public:
  static TouchedLayer* create(std::vector<std::string>* log) {
    auto* layer = new TouchedLayer();
    // init runs before the log is set, and the handlers write through _log, so the vector passed
    // in must outlive any touch the layer hears.
    layer->init();
    layer->_log = log;
    layer->autorelease();
    return layer;
  }
  bool onTouchBegan(Touch*, Event*) override {
    _log->push_back("began");
    // Returning true keeps the touch for this layer, so its end reaches onTouchEnded, which gives
    // the began then ended log in the tap tests.
    return true;
  }
  void onTouchEnded(Touch*, Event*) override { _log->push_back("ended"); }
  void onTouchCancelled(Touch*, Event*) override { _log->push_back("cancelled"); }
  void onTouchesBegan(const std::vector<Touch*>& touches, Event*) override {
    // Logs the number of touches, so a one-finger tap reads "touchesBegan 1".
    _log->push_back("touchesBegan " + std::to_string(touches.size()));
  }
  void onTouchesEnded(const std::vector<Touch*>&, Event*) override { _log->push_back("touchesEnded"); }

 private:
  std::vector<std::string>* _log = nullptr;
};

TEST_F(LayerTest, TouchListenerFollowsTheModeAndIsBuiltOnce) {
  std::vector<std::string> log;
  Scene* scene = Scene::create();
  TouchedLayer* layer = TouchedLayer::create(&log);
  scene->addChild(layer);
  driver->show(scene);
  EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
  test::Finger finger;

  layer->setTouchMode(Layer::ONE_BY_ONE);
  EXPECT_EQ(layer->getTouchMode(), Layer::ONE_BY_ONE);
  // While touch is off, setting the mode adds no listener.
  EXPECT_TRUE(dispatcher->getListenersForTarget(layer).empty()) << "touch is off: the mode is only stored";

  layer->setTouchEnabled(true);
  // Enabling twice must still leave one listener, not two.
  layer->setTouchEnabled(true);
  ASSERT_EQ(dispatcher->getListenersForTarget(layer).size(), 1u);
  auto* oneByOne = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener());
  ASSERT_NE(oneByOne, nullptr);
  EXPECT_TRUE(oneByOne->isSwallowTouches());
  finger.tap(10, 10);
  EXPECT_EQ(log, (std::vector<std::string>{"began", "ended"}));

  // Changing the swallowing flag while touch is on replaces the listener, and the count stays at
  // one.
  layer->setSwallowsTouches(false);
  oneByOne = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener());
  ASSERT_NE(oneByOne, nullptr);
  EXPECT_FALSE(oneByOne->isSwallowTouches()) << "rebuilt with the new flag";
  EXPECT_EQ(dispatcher->getListenersForTarget(layer).size(), 1u);

  // Changing the mode swaps in an all-at-once listener, so the same tap now goes to the plural
  // handlers.
  layer->setTouchMode(Layer::ALL_AT_ONCE);
  EXPECT_EQ(layer->getTouchListener()->getType(), EventListener::Type::TOUCH_ALL_AT_ONCE);
  EXPECT_EQ(dispatcher->getListenersForTarget(layer).size(), 1u);
  log.clear();
  finger.tap(10, 10);
  EXPECT_EQ(log, (std::vector<std::string>{"touchesBegan 1", "touchesEnded"}));

  // Turning touch off drops the listener from both the layer and the dispatcher, so a later tap
  // logs nothing.
  layer->setTouchEnabled(false);
  EXPECT_EQ(layer->getTouchListener(), nullptr);
  EXPECT_TRUE(dispatcher->getListenersForTarget(layer).empty());
  log.clear();
  finger.tap(10, 10);
  EXPECT_TRUE(log.empty());
}

TEST_F(LayerTest, KeyboardAndAccelerometerListenersComeAndGo) {
  Layer* layer = Layer::create();
  EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
  layer->setKeyboardEnabled(true);
  // The keyboard and keypad setters act on one switch. Setting either is seen by both getters, and
  // the two inputs together add two listeners.
  EXPECT_TRUE(layer->isKeypadEnabled());
  layer->setAccelerometerEnabled(true);
  EXPECT_EQ(dispatcher->getListenersForTarget(layer).size(), 2u);
  layer->setKeypadEnabled(false);
  layer->setAccelerometerEnabled(false);
  EXPECT_FALSE(layer->isKeyboardEnabled());
  EXPECT_TRUE(dispatcher->getListenersForTarget(layer).empty());
}

// A game's layer removes its own listeners through the dispatcher (as the
// game's layers do on exit); the layer's calls that follow still reach live
// listeners and leave none behind.
TEST_F(LayerTest, ListenersRemovedThroughTheDispatcherStayUsableByTheLayer) {
  EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
  const struct {
    const char* name;
    std::function<void(Layer*)> after;
  } cases[] = {
      {"touch off", [](Layer* l) { l->setTouchEnabled(false); }},
      {"swallowing", [](Layer* l) { l->setSwallowsTouches(false); }},
      {"touch mode", [](Layer* l) { l->setTouchMode(Layer::ALL_AT_ONCE); }},
      {"keyboard off", [](Layer* l) { l->setKeyboardEnabled(false); }},
      {"accelerometer off", [](Layer* l) { l->setAccelerometerEnabled(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene* scene = Scene::create();
    Layer* layer = Layer::create();
    scene->addChild(layer);
    driver->show(scene);
    layer->setTouchMode(Layer::ONE_BY_ONE);
    layer->setTouchEnabled(true);
    layer->setKeyboardEnabled(true);
    layer->setAccelerometerEnabled(true);
    ASSERT_EQ(dispatcher->getListenersForTarget(layer).size(), 3u);
    // This removes all three listeners behind the layer's back. After tick, the layer's next call
    // must leave no listener that was removed.
    dispatcher->removeEventListenersForTarget(layer);
    driver->tick();  // the frame's release pool lets go of its references
    c.after(layer);
    const std::vector<EventListener*> left = dispatcher->getListenersForTarget(layer);
    EXPECT_LE(left.size(), 1u);
    // The only listener left may be the one the touch call rebuilt, and it must be the layer's
    // current touch listener.
    for (EventListener* l : left) EXPECT_EQ(l, layer->getTouchListener()) << "only a rebuilt touch listener";
    // Turns the accelerometer off once more after each case, including when its listener has
    // already been removed through the dispatcher.
    layer->setAccelerometerEnabled(false);
  }
}

// Each of a layer's switches says what the dispatcher holds: once the
// dispatcher let go of the layer's listeners the switch reads off, and
// turning it on again gives the layer a listener that hears.
TEST_F(LayerTest, ALayersSwitchesFollowWhatTheDispatcherHolds) {
  EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
  const struct {
    const char* name;
    std::function<void(Layer*, bool)> set;
    std::function<bool(Layer*)> isOn;
  } cases[] = {
      {"touch", [](Layer* l, bool on) { l->setTouchEnabled(on); }, [](Layer* l) { return l->isTouchEnabled(); }},
      {"keyboard", [](Layer* l, bool on) { l->setKeyboardEnabled(on); }, [](Layer* l) { return l->isKeyboardEnabled(); }},
      {"accelerometer", [](Layer* l, bool on) { l->setAccelerometerEnabled(on); },
       [](Layer* l) { return l->isAccelerometerEnabled(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    Scene* scene = Scene::create();
    TouchedLayer* layer = TouchedLayer::create(&log);
    // The mode is set first, so that turning touch on builds a one-by-one listener whose tap log
    // reads began, ended.
    layer->setTouchMode(Layer::ONE_BY_ONE);
    scene->addChild(layer);
    driver->show(scene);
    c.set(layer, true);
    ASSERT_TRUE(c.isOn(layer));
    dispatcher->removeEventListenersForTarget(layer);
    driver->tick();
    // After the dispatcher removed the listener and the tick, the switch must read off even though
    // the layer turned it on.
    EXPECT_FALSE(c.isOn(layer)) << "the dispatcher holds no listener of the layer";
    // Turning it on again must add a fresh listener rather than assume one is still held.
    c.set(layer, true);
    EXPECT_TRUE(c.isOn(layer));
    EXPECT_EQ(dispatcher->getListenersForTarget(layer).size(), 1u);
    // Only touch can be checked end to end here, by tapping and reading the handler log.
    if (std::string(c.name) == "touch") {
      test::Finger finger;
      finger.tap(10, 10);
      EXPECT_EQ(log, (std::vector<std::string>{"began", "ended"}));
    }
    c.set(layer, false);
    EXPECT_FALSE(c.isOn(layer));
    EXPECT_TRUE(dispatcher->getListenersForTarget(layer).empty());
  }
}

// A one-by-one layer whose touch ends while input is off (a transition runs)
// or while it is paused hears a cancel: a drag it tracks does not stay open.
TEST_F(LayerTest, ATouchThatEndsUnheardIsCancelledForTheLayer) {
  EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
  std::vector<std::string> log;
  Scene* scene = Scene::create();
  TouchedLayer* layer = TouchedLayer::create(&log);
  layer->setTouchMode(Layer::ONE_BY_ONE);
  layer->setTouchEnabled(true);
  scene->addChild(layer);
  driver->show(scene);
  for (const bool dispatcherOff : {true, false}) {
    SCOPED_TRACE(dispatcherOff ? "input off" : "paused");
    log.clear();
    test::Finger finger;
    finger.down(10, 10);
    // The finger has gone down and onTouchBegan has already logged began. Either path now stops
    // the layer from hearing the finger lift.
    if (dispatcherOff) dispatcher->setEnabled(false);
    else dispatcher->pauseEventListenersForTarget(layer);
    finger.up(10, 10);
    // Both calls run in each round to restore both the dispatcher and the layer, whichever one was
    // turned off.
    dispatcher->setEnabled(true);
    dispatcher->resumeEventListenersForTarget(layer);
    // The lift was not heard, yet the layer must receive a cancel so that the touch it took does
    // not stay open.
    EXPECT_EQ(log, (std::vector<std::string>{"began", "cancelled"}));
  }
}

// A game's layer that closes itself from its own handler (a back key, a tap
// outside a dialog) and goes on in it: the layer outlives the handler.
class ClosingLayer : public Layer {
 public:
  // Returns true after closing, so the dispatcher goes on with a touch whose layer has already
  // left its parent.
  bool onTouchBegan(Touch*, Event*) override {
    close();
    return true;
  }
  void onTouchesBegan(const std::vector<Touch*>&, Event*) override { close(); }
  void onKeyReleased(KeyCode, Event*) override { close(); }
  int closed = 0;

 private:
  void close() {
    // The parent may hold the only reference, and ++closed then writes to the layer after this
    // removal.
    removeFromParent();
    ++closed;
  }
};

TEST_F(LayerTest, AHandlerMayCloseItsOwnLayer) {
  const struct {
    const char* name;
    std::function<void(Layer*)> enable;
    std::function<void()> send;
  } cases[] = {
      {"one by one",
       [](Layer* l) {
         l->setTouchMode(Layer::ONE_BY_ONE);
         l->setTouchEnabled(true);
       },
       [] { test::Finger().tap(10, 10); }},
      {"all at once", [](Layer* l) { l->setTouchEnabled(true); }, [] { test::Finger().tap(10, 10); }},
      {"keyboard", [](Layer* l) { l->setKeyboardEnabled(true); },
       [] {
         // ClosingLayer answers keys in onKeyReleased, and this event is sent through the
         // director's dispatcher.
         EventKeyboard key(EventKeyboard::KeyCode::KEY_BACK, false);
         Director::getInstance()->getEventDispatcher()->dispatchEvent(&key);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene* scene = Scene::create();
    // The layer is built by hand and initialised without autorelease, so the release below leaves
    // the scene's reference as the only one.
    auto* layer = new ClosingLayer();
    layer->init();
    scene->addChild(layer);
    layer->release();  // the scene holds it alone
    driver->show(scene);
    c.enable(layer);
    c.send();  // the sanitizer build checks the handler's write after the close
    // The layer left the scene from inside its own handler, and the run must reach this point
    // without a fault.
    EXPECT_EQ(scene->getChildrenCount(), 0u);
  }
}

}  // namespace
}  // namespace vane
