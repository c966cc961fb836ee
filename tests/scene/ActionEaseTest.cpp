// The easing curves and the ease actions around real moves.
#include <cmath>
#include <functional>
#include <typeinfo>

#include "ActionTestSupport.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/TweenFunction.h"

namespace vane {
namespace {

using test::ActionFixture;
using test::ProbeAction;

// Checks the easing curves on their own, then the ease actions that wrap an interval action and
// run on a real node through ActionFixture's tick. The curve tests pin both endpoints and the
// value at one half. The bounce test recomputes each branch in float at the edges of its range.
// The action tests check four things: an ease takes its inner action's duration; it passes curved
// progress to the inner action's update instead of stepping it; it stops the inner action when it
// ends; and it clones into the same class and reverses into the opposite one.
TEST(TweenFunctionTest, CurvesStartAtZeroEndAtOneAndMeetTheirMidpoints) {
  struct Case {
    const char* name;
    float (*curve)(float);
    float atHalf;
  };
  // Worked midpoints: sine in gives 1 - cos(pi/4) = 0.2929 and sine out gives sin(pi/4) = 0.7071.
  // Back in dips below 0 by exactly what back out overshoots 1 by. For bounce out at 0.5, u = 0.5
  // - 0.54545 = -0.04545, so 7.5625 * u * u + 0.75 = 0.765625, and bounce in is 1 minus that.
  const Case cases[] = {
      {"sine in", easeSineInCurve, 0.29289323f},  {"sine out", easeSineOutCurve, 0.70710677f},
      {"back in", easeBackInCurve, -0.0876975f},  {"back out", easeBackOutCurve, 1.0876975f},
      {"bounce in", easeBounceInCurve, 0.234375f}, {"bounce out", easeBounceOutCurve, 0.765625f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(0.0f, c.curve(0), 1e-6f) << c.name;
    EXPECT_NEAR(1.0f, c.curve(1), 1e-6f) << c.name;
    EXPECT_NEAR(c.atHalf, c.curve(0.5f), 1e-6f) << c.name;
  }
}

TEST(TweenFunctionTest, BounceBranchLimitsAreComparedInDouble) {
  // Each float nearest a limit is not below the double limit, so it takes
  // the next branch; the float just below takes the earlier one.
  struct Case {
    float t;
    float offset;  // 0: first branch
    float lift;
  };
  // The float just below the float nearest 1/2.75, which must still take the first branch.
  const float third = std::nextafter(0.36363637f, 0.0f);
  // Each case pairs a branch with its offset (1.5, 2.25 or 2.625 over 2.75) and its lift; 1.0f
  // lands in the last branch.
  const Case cases[] = {
      {third, 0, 0},
      {0.36363637f, 0.54545456f, 0.75f},
      {std::nextafter(0.72727275f, 0.0f), 0.54545456f, 0.75f},
      {0.72727275f, 0.8181818f, 0.9375f},
      {std::nextafter(0.90909094f, 0.0f), 0.8181818f, 0.9375f},
      {0.90909094f, 0.95454544f, 0.984375f},
      {1.0f, 0.95454544f, 0.984375f},
  };
  for (const Case& c : cases) {
    float expected;
    if (c.offset == 0) {
      // Recomputed in float, in the same order of operations, so EXPECT_EQ can demand the
      // identical bits.
      expected = (c.t * 7.5625f) * c.t;
    } else {
      float u = c.t - c.offset;
      expected = u * (u * 7.5625f) + c.lift;
    }
    EXPECT_EQ(expected, bounceCurve(c.t)) << c.t;
  }
  // Shows that the float nearest 1/2.75 is not below the double limit, which is why the second
  // case takes the second branch.
  EXPECT_FALSE(static_cast<double>(0.36363637f) < 1.0 / 2.75);
}

class EaseTest : public ActionFixture {};

TEST_F(EaseTest, EaseLastsAsLongAsItsInnerActionAndStopsIt) {
  MoveBy* move = MoveBy::create(0.3f, Vec2(30, 0));
  EaseSineOut* ease = EaseSineOut::create(move);
  EXPECT_EQ(0.3f, ease->getDuration());
  EXPECT_EQ(move, ease->getInnerAction());

  node->setPosition(Vec2(0, 0));
  node->runAction(ease);
  // The first tick starts the ease, and the ease starts its inner move on the same node.
  tick(0.1f);
  EXPECT_EQ(node, move->getTarget());
  tick(0.1f);
  tick(0.1f);
  EXPECT_EQ(1u, node->getNumberOfRunningActions());
  // After the start tick, two ticks have passed, so the elapsed time is 0.2 of 0.3.
  EXPECT_FLOAT_EQ(30 * easeSineOutCurve(0.2f / 0.3f), node->getPosition().x);
  tick(0.1f);
  // The fourth tick reaches 0.3, and the ease and the move end together.
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
  EXPECT_EQ(30.0f, node->getPosition().x);
  EXPECT_EQ(nullptr, move->getTarget());  // stopped with the ease
  EXPECT_EQ(0.0f, move->getElapsed());    // never stepped itself
}

TEST_F(EaseTest, BackOutOvershootsTheEndOfAMove) {
  node->setPosition(Vec2(0, 0));
  node->runAction(EaseBackOut::create(MoveTo::create(1, Vec2(100, 0))));
  // tick(0) only starts the action, so the half-second tick lands exactly at t = 0.5.
  tick(0);
  tick(0.5f);
  EXPECT_FLOAT_EQ(100 * easeBackOutCurve(0.5f), node->getPosition().x);
  // Back out is about 1.0877 at one half, so x is about 108.8, past the move's end.
  EXPECT_GT(node->getPosition().x, 100.0f);
  tick(0.5f);
  EXPECT_FLOAT_EQ(100.0f, node->getPosition().x);
}

TEST_F(EaseTest, ClonesKeepTheClassAndReversesTakeTheOpposite) {
  struct Case {
    const char* name;
    std::function<ActionEase*(ActionInterval*)> make;
    const std::type_info& reverseType;
  };
  const Case cases[] = {
      {"sine in", [](ActionInterval* a) { return EaseSineIn::create(a); }, typeid(EaseSineOut)},
      {"sine out", [](ActionInterval* a) { return EaseSineOut::create(a); }, typeid(EaseSineIn)},
      {"back in", [](ActionInterval* a) { return EaseBackIn::create(a); }, typeid(EaseBackOut)},
      {"back out", [](ActionInterval* a) { return EaseBackOut::create(a); }, typeid(EaseBackIn)},
      {"bounce in", [](ActionInterval* a) { return EaseBounceIn::create(a); }, typeid(EaseBounceOut)},
      {"bounce out", [](ActionInterval* a) { return EaseBounceOut::create(a); }, typeid(EaseBounceIn)},
  };
  for (const Case& c : cases) {
    ActionEase* ease = c.make(MoveBy::create(0.4f, Vec2(10, 0)));
    ActionEase* copy = ease->clone();
    EXPECT_EQ(typeid(*ease), typeid(*copy)) << c.name;
    // The clone holds its own copy of the inner action, not a shared pointer.
    EXPECT_NE(ease->getInnerAction(), copy->getInnerAction()) << c.name;
    EXPECT_EQ(0.4f, copy->getDuration()) << c.name;

    ActionEase* back = ease->reverse();
    ASSERT_NE(nullptr, back) << c.name;
    EXPECT_EQ(c.reverseType, typeid(*back)) << c.name;
    auto* innerBack = dynamic_cast<MoveBy*>(back->getInnerAction());
    ASSERT_NE(nullptr, innerBack) << c.name;
    // Reversing an ease also reverses its inner move: the delta (10, 0) becomes (-10, 0).
    EXPECT_EQ(Vec2(-10, 0), innerBack->getPositionDelta()) << c.name;
  }
}

TEST_F(EaseTest, EaseUpdatesTheInnerActionWithTheCurve) {
  ProbeAction* probe = ProbeAction::create("p", 1, nullptr);
  node->runAction(EaseBounceIn::create(probe));
  tick(0);
  // The elapsed time goes 0, 0.25, then 1 after the 0.75 tick, and each value reaches the probe
  // through the curve.
  tick(0.25f);
  tick(0.75f);
  EXPECT_EQ((std::vector<float>{easeBounceInCurve(0), easeBounceInCurve(0.25f), easeBounceInCurve(1)}),
            probe->updates);
  // No steps reach the probe, because the ease calls update directly; the single stop comes when
  // the ease ends.
  EXPECT_EQ(0, probe->steps);
  EXPECT_EQ(1, probe->stops);
}

}  // namespace
}  // namespace vane
