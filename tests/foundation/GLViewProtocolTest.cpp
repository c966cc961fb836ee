// The GL view base: the design resolution's numbers (float, as the game
// lays out with them) and the five touch slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/Touch.h"
#include "engine/platform/linux/GLView.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

// The smallest concrete view: it stubs the hooks the base leaves virtual, so the base's resolution
// and touch arithmetic can run without a window.
struct BareView : GLViewProtocol {
  void end() override {}
  bool isOpenGLReady() override { return false; }
  void swapBuffers() override {}
  void setIMEKeyboardState(bool) override {}
};

// Frame 640x1136 against design 1080x1920 gives scales 640/1080 = 0.5925926 and 1136/1920 =
// 0.5916667. NO_BORDER takes the larger scale, so the design is 1920 × 0.5925926 = 1137.78 pixels
// tall, centred at y -0.889; only 1136 / 0.5925926 = 1917 units show, from y 1.5. SHOW_ALL takes
// the smaller scale, so the design is 1080 × 0.5916667 = 639 pixels wide, centred at x 0.5.
TEST(GLViewProtocol, DesignResolutionOnA640By1136Screen) {
  const struct {
    ResolutionPolicy policy;
    float scaleX, scaleY;
    Rect viewport;
    Size design, visibleSize;
    Vec2 visibleOrigin;
  } cases[] = {
      {ResolutionPolicy::NO_BORDER, 0.5925926f, 0.5925926f, Rect(0, -0.888916f, 640, 1137.7778f), Size(1080, 1920),
       Size(1080, 1917), Vec2(0, 1.5f)},
      {ResolutionPolicy::SHOW_ALL, 0.5916667f, 0.5916667f, Rect(0.5f, 0, 639, 1136), Size(1080, 1920),
       Size(1080, 1920), Vec2(0, 0)},
      {ResolutionPolicy::FIXED_HEIGHT, 0.5916667f, 0.5916667f, Rect(-0.0916443f, 0, 640.1833f, 1136), Size(1082, 1920),
       Size(1082, 1920), Vec2(0, 0)},
      {ResolutionPolicy::FIXED_WIDTH, 0.5925926f, 0.5925926f, Rect(0, 0, 640, 1136), Size(1080, 1917),
       Size(1080, 1917), Vec2(0, 0)},
      {ResolutionPolicy::EXACT_FIT, 0.5925926f, 0.5916667f, Rect(0, 0, 640, 1136), Size(1080, 1920),
       Size(1080, 1920), Vec2(0, 0)},
  };
  // FIXED_HEIGHT derives the width 640 / 0.5916667 = 1081.69, stored as 1082, which is 640.18
  // pixels wide and starts at x -0.092. FIXED_WIDTH derives the height 1136 / 0.5925926 = 1917.
  // EXACT_FIT keeps each scale on its own axis.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.policy));
    BareView view;
    view.setFrameSize(640, 1136);
    view.setDesignResolutionSize(1080, 1920, c.policy);
    EXPECT_NEAR(view.getScaleX(), c.scaleX, 1e-6);
    EXPECT_NEAR(view.getScaleY(), c.scaleY, 1e-6);
    EXPECT_EQ(view.getDesignResolutionSize().width, c.design.width);
    EXPECT_EQ(view.getDesignResolutionSize().height, c.design.height);
    const Rect& vp = view.getViewPortRect();
    EXPECT_NEAR(vp.origin.x, c.viewport.origin.x, 2e-3);
    EXPECT_NEAR(vp.origin.y, c.viewport.origin.y, 2e-3);
    EXPECT_NEAR(vp.size.width, c.viewport.size.width, 2e-3);
    EXPECT_NEAR(vp.size.height, c.viewport.size.height, 2e-3);
    EXPECT_NEAR(view.getVisibleSize().width, c.visibleSize.width, 1e-3);
    EXPECT_NEAR(view.getVisibleSize().height, c.visibleSize.height, 1e-3);
    EXPECT_NEAR(view.getVisibleOrigin().x, c.visibleOrigin.x, 1e-3);
    EXPECT_NEAR(view.getVisibleOrigin().y, c.visibleOrigin.y, 1e-3);
    EXPECT_EQ(view.getVisibleRect().origin, view.getVisibleOrigin());
  }
}

// A zero side makes the call do nothing: the policy stays UNKNOWN and the width still reads the
// frame's 640. A negative side is stored, but the scale stays 1 and the viewport width 0.
TEST(GLViewProtocol, AZeroSideIsIgnoredAndANegativeOneComputesNothing) {
  BareView view;
  view.setFrameSize(640, 1136);
  view.setDesignResolutionSize(0, 1920, ResolutionPolicy::NO_BORDER);
  EXPECT_EQ(view.getResolutionPolicy(), ResolutionPolicy::UNKNOWN);
  EXPECT_EQ(view.getDesignResolutionSize().width, 640);
  view.setDesignResolutionSize(-10, 1920, ResolutionPolicy::SHOW_ALL);
  EXPECT_EQ(view.getDesignResolutionSize().width, -10);
  EXPECT_EQ(view.getScaleX(), 1.0f);
  EXPECT_EQ(view.getViewPortRect().size.width, 0);
}

// A design side that is not finite or beyond the int range (also one a
// fixed-side policy computes) is refused with one line; the design stays.
TEST(GLViewProtocol, DesignSizesBeyondTheIntRangeAreRefused) {
  const struct {
    float width, height;
    ResolutionPolicy policy;
  } cases[] = {
      {INFINITY, 1920, ResolutionPolicy::SHOW_ALL}, {1080, -INFINITY, ResolutionPolicy::SHOW_ALL},
      {NAN, 1920, ResolutionPolicy::SHOW_ALL},      {3e9f, 1920, ResolutionPolicy::EXACT_FIT},
      {1080, -3e9f, ResolutionPolicy::NO_BORDER},   {10, 1e9f, ResolutionPolicy::FIXED_HEIGHT},
  };
  // Each view first gets a valid 400x1 SHOW_ALL design on a 4000x10 frame, which gives scale 10,
  // so a refused call is seen to leave design, policy and scale alone. The FIXED_HEIGHT case
  // passes finite sides, but its derived width, 4000 / (10 / 1e9) = 4e11, is beyond int.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    BareView view;
    view.setFrameSize(4000, 10);
    view.setDesignResolutionSize(400, 1, ResolutionPolicy::SHOW_ALL);
    ::testing::internal::CaptureStdout();
    view.setDesignResolutionSize(c.width, c.height, c.policy);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("design resolution"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(view.getDesignResolutionSize().width, 400);
    EXPECT_EQ(view.getDesignResolutionSize().height, 1);
    EXPECT_EQ(view.getResolutionPolicy(), ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(view.getScaleX(), 10.0f);
  }
}

// Touch slots on the director's view: screen 90x160 shown 1:1 unless a
// test sets another design resolution.
class TouchSlotsTest : public ::testing::Test {
 protected:
  // Shows a fresh scene and attaches one all-at-once listener. It logs each phase as a letter
  // followed by the touch IDs, which are slot numbers rather than the ids given to the view: three
  // fingers beginning log "b012". It also records every location in view.
  void SetUp() override {
    scene = Scene::create();
    driver.show(scene);
    view = driver.view();
    auto* listener = EventListenerTouchAllAtOnce::create();
    auto note = [this](char code) {
      return [this, code](const std::vector<Touch*>& touches, Event*) {
        std::string entry(1, code);
        for (Touch* t : touches) entry += std::to_string(t->getID());
        log.push_back(entry);
        for (Touch* t : touches) points.push_back(t->getLocationInView());
      };
    };
    listener->onTouchesBegan = note('b');
    listener->onTouchesMoved = note('m');
    listener->onTouchesEnded = note('e');
    listener->onTouchesCancelled = note('c');
    driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
  }
  void TearDown() override {
    // Whatever a test left down goes, so the process-wide slots start empty.
    std::vector<intptr_t> ids;
    for (const auto& entry : touchIdToSlot) ids.push_back(entry.first);
    std::vector<float> zeros(ids.size(), 0.0f);
    // Cancelling every id still mapped frees its slot; a test that leaks one then fails on the
    // mask.
    if (!ids.empty()) view->handleTouchesCancel(static_cast<int>(ids.size()), ids.data(), zeros.data(), zeros.data());
    EXPECT_EQ(touchSlotMask, 0u);
  }

  void begin(std::vector<intptr_t> ids) { call(&GLViewProtocol::handleTouchesBegin, ids); }
  void move(std::vector<intptr_t> ids) { call(&GLViewProtocol::handleTouchesMove, ids); }
  void end(std::vector<intptr_t> ids) { call(&GLViewProtocol::handleTouchesEnd, ids); }
  // ids is taken by value because the handlers take non-const pointers. Each finger sits at pixel
  // (id, 2·id), so id 5 lands at (5, 10) and a recorded position can be traced back to its finger.
  void call(void (GLViewProtocol::*handler)(int, intptr_t*, float*, float*), std::vector<intptr_t> ids) {
    std::vector<float> xs, ys;
    for (intptr_t id : ids) {
      xs.push_back(static_cast<float>(id));
      ys.push_back(static_cast<float>(2 * id));
    }
    (view->*handler)(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
  }

  test::FrameDriver driver;
  Scene* scene = nullptr;
  GLView* view = nullptr;
  std::vector<std::string> log;
  std::vector<Vec2> points;
};

using Log = std::vector<std::string>;

// touchSlotMask has one bit per taken slot, so five fingers give 0x1f. Finger 106 gets no slot,
// and its move and end are dropped as well. Ending 103 frees slot 2, and 107 takes that free slot.
TEST_F(TouchSlotsTest, ASixthFingerIsIgnoredForItsWholeLifeAndFreedSlotsAreReused) {
  begin({101, 102, 103, 104, 105, 106});
  EXPECT_EQ(log, (Log{"b01234"}));
  EXPECT_EQ(touchSlotMask, 0x1fu);
  move({106});
  end({106});
  EXPECT_EQ(log.size(), 1u) << "the sixth finger produces nothing later either";
  end({103});
  begin({107});
  EXPECT_EQ(log, (Log{"b01234", "e2", "b2"})) << "the next finger takes the freed slot";
  end({101, 102, 104, 105, 107});
  EXPECT_EQ(touchSlotMask, 0u);
  EXPECT_TRUE(touchIdToSlot.empty());
}

// A began for a finger already down sends nothing. A move or end for unknown id 99 is dropped, and
// a mixed end reports only the finger it knows.
TEST_F(TouchSlotsTest, RepeatsAndUnknownTouchesAreDropped) {
  begin({7});
  begin({7});
  EXPECT_EQ(log, (Log{"b0"})) << "a repeated began alone sends nothing";
  move({99});
  end({7, 99});
  EXPECT_EQ(log, (Log{"b0", "e0"})) << "only the known touch ends";
}

TEST_F(TouchSlotsTest, PositionsBecomeDesignUnitsAndTheFirstStoreIsTheStart) {
  view->setFrameSize(90, 160);
  // Positions are divided by the scale: pixel (5, 10) becomes (10, 20), and the move to (20, 30)
  // becomes (40, 60). The move for unknown id 6 changes nothing, so the move for id 5 finds the
  // start as its previous location.
  view->setDesignResolutionSize(180, 320, ResolutionPolicy::SHOW_ALL);  // scale 0.5
  Touch* kept = nullptr;
  auto* grab = EventListenerTouchAllAtOnce::create();
  grab->onTouchesBegan = [&](const std::vector<Touch*>& ts, Event*) {
    kept = ts[0];
    // Retained so the touch outlives the view's release at the end, which the reference count of 1
    // then shows.
    kept->retain();
  };
  driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(grab, scene);
  begin({5});  // pixel (5, 10)
  move({6});   // unknown: nothing
  std::vector<intptr_t> id{5};
  std::vector<float> x{20}, y{30};
  view->handleTouchesMove(1, id.data(), x.data(), y.data());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->getStartLocationInView(), Vec2(10, 20));
  EXPECT_EQ(kept->getPreviousLocationInView(), Vec2(10, 20));
  EXPECT_EQ(kept->getLocationInView(), Vec2(40, 60));
  end({5});
  EXPECT_EQ(kept->getReferenceCount(), 1u) << "the view let go after the end; the listener's retain remains";
  kept->release();
  EXPECT_EQ(driver.director()->getWinSize().width, 180) << "the director lays out in the design size";
}

TEST_F(TouchSlotsTest, ATouchAtTheTopOfA640By1136ScreenLandsInsideTheCutOffDesign) {
  view->setFrameSize(640, 1136);
  // From the NO_BORDER row above: x 320 maps to 320 / 0.5925926 = 540, and pixel y 0 maps to (0 +
  // 0.889) / 0.5925926 = 1.5, inside the 1.5 units cut off at the top.
  view->setDesignResolutionSize(1080, 1920, ResolutionPolicy::NO_BORDER);
  std::vector<intptr_t> id{1};
  std::vector<float> x{320}, y{0};
  view->handleTouchesBegin(1, id.data(), x.data(), y.data());
  ASSERT_EQ(points.size(), 1u);
  EXPECT_NEAR(points[0].x, 540, 1e-3);
  EXPECT_NEAR(points[0].y, 1.5, 1e-3);
  end({1});
}

TEST_F(TouchSlotsTest, AnEndThatStopsHalfWayStillSendsAndFreesWhatItTook) {
  begin({1, 2, 3});
  ASSERT_EQ(log, (Log{"b012"}));
  Touch* broken = touchSlots[1];
  // The end stops at finger 2, yet finger 1's touch is still sent as "e0", and its slot and mask
  // bit are freed. Fingers 2 and 3 stay taken until the second end.
  touchSlots[1] = nullptr;  // tables out of step: finger 2 has no touch
  end({1, 2, 3});
  EXPECT_EQ(log, (Log{"b012", "e0"}));
  EXPECT_EQ(touchSlots[0], nullptr);
  EXPECT_EQ(touchSlotMask & 1u, 0u);
  // The rest stays as it was; put the broken slot back for the tear-down.
  touchSlots[1] = broken;
  end({2, 3});
  EXPECT_EQ(log.back(), "e12");
}

// A front listener that cancels the touches from its own began: the touch
// is freed by the view as soon as its cancel is heard, so nobody behind is
// offered it, nobody claims it, and the all-at-once listener hears only the
// cancel.
TEST_F(TouchSlotsTest, ATouchCancelledFromAFrontBeganReachesNobodyBehind) {
  EventDispatcher* dispatcher = driver.director()->getEventDispatcher();
  // One case cancels every touch under way through the static call; the other cancels id 7 through
  // the view. Both run from inside the front listener's began.
  const struct {
    const char* name;
    std::function<void()> cancel;
  } cases[] = {
      {"cancelTouchesUnderWay", [&] { GLViewProtocol::cancelTouchesUnderWay(dispatcher); }},
      {"handleTouchesCancel",
       [&] {
         intptr_t id = 7;
         float x = 0, y = 0;
         view->handleTouchesCancel(1, &id, &x, &y);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Node* back = Node::create();
    Node* front = Node::create();
    scene->addChild(back);
    scene->addChild(front);
    auto* behind = EventListenerTouchOneByOne::create();
    behind->onTouchBegan = [this](Touch* t, Event*) {
      log.push_back("behind" + std::to_string(t->getID()));
      return true;
    };
    auto* canceller = EventListenerTouchOneByOne::create();
    // Retained so it stays alive for the claimed-touches check after its node leaves the scene; it
    // is released at the end of each round.
    canceller->retain();
    canceller->onTouchBegan = [&c](Touch*, Event*) {
      c.cancel();
      return true;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(behind, back);
    dispatcher->addEventListenerWithSceneGraphPriority(canceller, front);
    begin({7});
    EXPECT_EQ(log, (Log{"c0"}));
    EXPECT_TRUE(canceller->getClaimedTouches().empty());
    EXPECT_TRUE(behind->getClaimedTouches().empty());
    EXPECT_EQ(touchSlotMask, 0u);
    back->removeFromParent();
    front->removeFromParent();
    canceller->release();
  }
}

// A director ended with fingers down: its scene hears them cancelled, and
// the next director starts with every slot free, so it neither hears of a
// touch it never saw begin nor runs out of slots.
TEST(TouchSlotsAcrossDirectors, TheTouchesUnderWayAreCancelledWhenTheDirectorEnds) {
  // Five fingers fill every slot on the first director, and leaving the block ends that director.
  // The second director is sent a move and an end for id 11 from the old set, both dropped as
  // unknown, then a fresh finger that takes slot 0.
  std::vector<intptr_t> five{11, 12, 13, 14, 15};
  std::vector<float> xs(5, 1.0f), ys(5, 2.0f);
  Log first, second;
  auto listen = [](test::FrameDriver& driver, Log* log) {
    Scene* scene = Scene::create();
    driver.show(scene);
    auto* listener = EventListenerTouchAllAtOnce::create();
    auto note = [log](char code) {
      return [log, code](const std::vector<Touch*>& touches, Event*) {
        std::string entry(1, code);
        for (Touch* t : touches) entry += std::to_string(t->getID());
        log->push_back(entry);
      };
    };
    listener->onTouchesBegan = note('b');
    listener->onTouchesMoved = note('m');
    listener->onTouchesEnded = note('e');
    listener->onTouchesCancelled = note('c');
    driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
  };
  {
    test::FrameDriver driver;
    listen(driver, &first);
    driver.view()->handleTouchesBegin(5, five.data(), xs.data(), ys.data());
    ASSERT_EQ(touchSlotMask, 0x1fu);
  }  // the driver ends its director
  EXPECT_EQ(first, (Log{"b01234", "c01234"}));
  EXPECT_EQ(touchSlotMask, 0u);
  EXPECT_TRUE(touchIdToSlot.empty());
  for (Touch* touch : touchSlots) EXPECT_EQ(touch, nullptr);

  test::FrameDriver driver;
  listen(driver, &second);
  GLView* view = driver.view();
  // A count of 1 sends only the first id, 11.
  view->handleTouchesMove(1, five.data(), xs.data(), ys.data());
  view->handleTouchesEnd(1, five.data(), xs.data(), ys.data());
  std::vector<intptr_t> fresh{21};
  view->handleTouchesBegin(1, fresh.data(), xs.data(), ys.data());
  view->handleTouchesEnd(1, fresh.data(), xs.data(), ys.data());
  EXPECT_EQ(second, (Log{"b0", "e0"})) << "only the new finger, in the first slot";
}

}  // namespace
}  // namespace vane
