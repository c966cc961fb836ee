// Sequences, spawns, endless repeats and the leaf interval actions, run on
// real nodes through the action manager with exact deltas.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "ActionTestSupport.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"

namespace vane {
namespace {

using test::ActionFixture;
using test::ProbeAction;
using Log = std::vector<std::string>;

// Runs composites (Sequence, Spawn, RepeatForever and eases around them) and leaf actions (moves,
// scale, rotation, fades, delays, CallFunc and RemoveSelf) on fixture nodes. Time advances through
// tick, and the tests read back node state and ProbeAction logs. The first tick after runAction
// starts an action and updates it at 0, so elapsed time counts only from the second tick, and
// every timing below relies on that. The tests pin the edge durations: zero and NaN become
// FLT_EPSILON, a negative one ends on the first step, an infinite one never ends, and an
// overflowing sum clamps to FLT_MAX. They also pin the composite rules: variadic create nests from
// the left, a spawn pads its shorter side with a delay, an instant child runs once per start, and
// a composite stopped from its own call goes no further.
class IntervalTest : public ActionFixture {};

// A sequence has actions 0 and 1: another index is refused with a line.
TEST_F(IntervalTest, ASequenceRefusesAnIndexPastItsTwoActions) {
  Log log;
  Sequence* sequence = Sequence::create(ProbeAction::create("a", 0.5f, &log), ProbeAction::create("b", 0.5f, &log),
                                        nullptr);
  ASSERT_NE(nullptr, sequence);
  // The cases are a negative index, one past the end, and both int extremes; each must return
  // null.
  for (int index : {-1, 2, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(index);
    testing::internal::CaptureStdout();
    EXPECT_EQ(sequence->getAction(index), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // Counting newlines pins exactly one printed line for each refused index.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
  EXPECT_NE(sequence->getAction(0), nullptr);
  EXPECT_NE(sequence->getAction(1), nullptr);
}

TEST_F(IntervalTest, SingleActionSequenceLastsAsLongAsTheAction) {
  Log log;
  Sequence* sequence = Sequence::create(ProbeAction::create("a", 0.5f, &log), nullptr);
  ASSERT_NE(nullptr, sequence);
  EXPECT_EQ(0.5f, sequence->getDuration());
  // A lone action is paired with an ExtraAction in the second slot, so the sequence still has two
  // actions and lasts as long as the first.
  EXPECT_NE(nullptr, dynamic_cast<ExtraAction*>(sequence->getAction(1)));
  // A null first action makes variadic create return null instead of aborting, unlike
  // createWithTwoActions in the death test below.
  EXPECT_EQ(nullptr, Sequence::create(nullptr, nullptr));
  EXPECT_EQ(nullptr, Spawn::create(nullptr, nullptr));

  node->runAction(sequence);
  tick(0.25f);  // the first tick shows the start
  tick(0.25f);
  EXPECT_EQ(1u, node->getNumberOfRunningActions());
  tick(0.25f);
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
  // The start tick gives u0, the next tick gives 0.25/0.5, and the third gives u1 and then the
  // stop.
  EXPECT_EQ((Log{"a:start", "a:u0", "a:u0.5", "a:u1", "a:stop"}), log);
}

// 0 and a NaN (0 / 0 from a distance over a speed) last the smallest step:
// the action reaches its end value in its second step and ends, alone or
// first in a sequence, also when set later on a created action.
TEST_F(IntervalTest, ZeroAndNaNDurationsLastTheSmallestStep) {
  const float zero = 0;
  // zero is a variable, so zero / zero yields a NaN at run time.
  for (float duration : {zero / zero, 0.0f}) {
    node->setPosition(Vec2::ZERO);
    MoveBy* move = MoveBy::create(duration, Vec2(10, 0));
    EXPECT_EQ(move->getDuration(), FLT_EPSILON) << duration;
    node->runAction(move);
    tick(0);
    // One sixtieth of a second far exceeds FLT_EPSILON, so the second tick completes the move.
    tick(1.0f / 60);
    EXPECT_EQ(node->getPosition(), Vec2(10, 0)) << duration;
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << duration;

    node->setPosition(Vec2::ZERO);
    node->runAction(Sequence::create(MoveBy::create(duration, Vec2(10, 0)), MoveBy::create(0.1f, Vec2(0, 10)),
                                     nullptr));
    // Ten ticks cover about 0.167 s: the start tick, the epsilon move and the 0.1 s move. The
    // tolerance absorbs float drift in the summed y.
    for (int i = 0; i < 10; ++i) tick(1.0f / 60);
    EXPECT_NEAR(node->getPosition().x, 10, 1e-4) << duration;
    EXPECT_NEAR(node->getPosition().y, 10, 1e-4) << duration;
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << duration;

    MoveBy* reset = MoveBy::create(5.0f, Vec2(10, 0));
    // setDuration applies the same rule as create: a NaN or zero becomes FLT_EPSILON.
    reset->setDuration(duration);
    EXPECT_EQ(reset->getDuration(), FLT_EPSILON) << duration;
  }
}

// A negative duration is kept and ends on the first step; an infinite delay
// never ends, alone, first in a sequence (which then never reaches its
// second action), or set later.
TEST_F(IntervalTest, NegativeDurationsEndAtOnceAndInfiniteOnesNever) {
  // Both -1 and -infinity are stored as given rather than normalized.
  for (float duration : {-1.0f, -INFINITY}) {
    DelayTime* delay = DelayTime::create(duration);
    EXPECT_EQ(delay->getDuration(), duration);
    node->runAction(delay);
    tick(1.0f / 60);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << duration;
  }
  int calls = 0;
  DelayTime* endless = DelayTime::create(INFINITY);
  EXPECT_EQ(endless->getDuration(), INFINITY);
  node->runAction(endless);
  node->runAction(Sequence::create(DelayTime::create(INFINITY), CallFunc::create([&calls] { ++calls; }), nullptr));
  DelayTime* later = DelayTime::create(1);
  later->setDuration(INFINITY);
  node->runAction(later);
  // Five thousand seconds pass, but the three infinite actions stay running while the negative
  // delays are already gone.
  for (int i = 0; i < 5; ++i) tick(1000.0f);
  EXPECT_EQ(node->getNumberOfRunningActions(), 3u);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(endless->isDone());
  // Stops the endless actions so that they do not outlive this test.
  node->stopAllActions();
}

// Two durations whose sum overflows a float: the sequence lasts as long as a
// finite duration can, and its first action runs, instead of an infinite
// total that ends the sequence at once.
TEST_F(IntervalTest, SequenceWhoseDurationsOverflowLastsTheLargestFiniteDuration) {
  Log log;
  Sequence* sequence =
      Sequence::create(ProbeAction::create("a", FLT_MAX, &log), ProbeAction::create("b", FLT_MAX, &log), nullptr);
  // FLT_MAX + FLT_MAX overflows to infinity in float; the sequence clamps its total to FLT_MAX.
  EXPECT_EQ(sequence->getDuration(), FLT_MAX);
  node->runAction(sequence);
  // Five thousand seconds is nothing against FLT_MAX, so the sequence is still in a's share and b
  // never starts.
  for (int i = 0; i < 5; ++i) tick(1000.0f);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  EXPECT_FALSE(sequence->isDone());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "a:start");
  EXPECT_EQ(std::count(log.begin(), log.end(), "b:start"), 0);
  // A finite sum stays exact.
  Sequence* finite = Sequence::create(DelayTime::create(FLT_MAX / 2), DelayTime::create(FLT_MAX / 4), nullptr);
  // FLT_MAX / 2 + FLT_MAX / 4 is 0.75 * FLT_MAX, which is finite and kept exactly.
  EXPECT_EQ(finite->getDuration(), FLT_MAX / 2 + FLT_MAX / 4);
}

// A finite action beside an endless delay runs in its own time (a composite
// of an endless one cannot hand it a fraction of infinity), and the
// composite never ends; what comes after the endless part never runs.
// Nested, repeated, eased and reversed forms behave the same.
TEST_F(IntervalTest, AFiniteActionBesideAnEndlessDelayRunsInItsOwnTime) {
  using Make = std::function<FiniteTimeAction*(int* calls)>;
  auto move = [] { return MoveBy::create(1, Vec2(100, 0)); };
  auto endless = [] { return DelayTime::create(INFINITY); };
  auto call = [](int* calls) { return CallFunc::create([calls] { ++*calls; }); };
  struct Case {
    const char* name;
    Make make;
    // Case values, for example: "two moves then endless" reaches 200 at 3 s because the inner move
    // runs from 1 s to 2 s, and "reversed spawn" moves by -100.
    float x[3];  // at 0.5 s, 1 s and 3 s
    int calls;
  };
  const Case cases[] = {
      {"sequence, move first", [&](int*) { return Sequence::create(move(), endless(), nullptr); }, {50, 100, 100}, 0},
      {"sequence, endless first", [&](int* c) { return Sequence::create(endless(), call(c), move(), nullptr); },
       {0, 0, 0}, 0},
      {"sequence, call and move first",
       [&](int* c) { return Sequence::create(call(c), move(), endless(), call(c), nullptr); }, {50, 100, 100}, 1},
      {"sequence, two moves then endless",
       [&](int*) { return Sequence::create(move(), Sequence::create(move(), endless(), nullptr), nullptr); },
       {50, 100, 200}, 0},
      {"spawn, move first", [&](int*) { return Spawn::create(move(), endless(), nullptr); }, {50, 100, 100}, 0},
      {"spawn, endless first", [&](int*) { return Spawn::create(endless(), move(), nullptr); }, {50, 100, 100}, 0},
      {"spawn in a sequence",
       [&](int* c) { return Sequence::create(Spawn::create(endless(), move(), nullptr), call(c), nullptr); },
       {50, 100, 100}, 0},
      {"repeat forever",
       [&](int*) { return RepeatForever::create(Sequence::create(move(), endless(), nullptr)); }, {50, 100, 100}, 0},
      {"ease", [&](int*) { return EaseSineIn::create(Sequence::create(move(), endless(), nullptr)); },
       {50, 100, 100}, 0},
      {"ease in a repeat",
       [&](int*) { return RepeatForever::create(EaseBounceOut::create(Spawn::create(endless(), move(), nullptr))); },
       {50, 100, 100}, 0},
      {"reversed sequence (endless first)",
       [&](int*) { return Sequence::create(move(), endless(), nullptr)->reverse(); }, {0, 0, 0}, 0},
      {"reversed spawn", [&](int*) { return Spawn::create(move(), endless(), nullptr)->reverse(); },
       {-50, -100, -100}, 0},
      {"cloned sequence", [&](int*) { return Sequence::create(move(), endless(), nullptr)->clone(); },
       {50, 100, 100}, 0},
  };
  for (const Case& c : cases) {
    int calls = 0;
    node->setPosition(Vec2(0, 0));
    FiniteTimeAction* action = c.make(&calls);
    ASSERT_NE(nullptr, action) << c.name;
    // A RepeatForever reports a duration of 0, not infinity, so only the other shapes check for
    // INFINITY.
    if (!dynamic_cast<RepeatForever*>(action)) {
      EXPECT_EQ(INFINITY, action->getDuration()) << c.name;
    }
    node->runAction(action);
    tick(0.25f);  // the first tick shows the start
    EXPECT_EQ(0.0f, node->getPositionX()) << c.name;
    const float steps[] = {0.5f, 0.5f, 2.0f};
    for (int i = 0; i < 3; ++i) {
      tick(steps[i]);
      EXPECT_FLOAT_EQ(c.x[i], node->getPositionX()) << c.name << " step " << i;
    }
    for (int i = 0; i < 3; ++i) tick(1000.0f);
    // Even after 3000 s more, each shape is still running.
    EXPECT_EQ(1u, node->getNumberOfRunningActions()) << c.name;
    EXPECT_EQ(c.calls, calls) << c.name;
    node->stopAllActions();
  }
}

TEST_F(IntervalTest, VariadicCreatePairsFromTheLeft) {
  Log log;
  // Three actions nest as Sequence(Sequence(a, b), c), so the total is 1 + 2 + 3 = 6 s and the
  // first slot holds the 3 s pair.
  Sequence* s = Sequence::create(ProbeAction::create("a", 1, &log), ProbeAction::create("b", 2, &log),
                                 ProbeAction::create("c", 3, &log), nullptr);
  EXPECT_EQ(6.0f, s->getDuration());
  auto* inner = dynamic_cast<Sequence*>(s->getAction(0));
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ(3.0f, inner->getDuration());

  node->runAction(s);
  // Seven one-second ticks are the start tick plus the six seconds. c's updates fall on thirds
  // because c lasts 3 s.
  for (int i = 0; i < 7; ++i) tick(1);
  EXPECT_EQ((Log{"a:start", "a:u0", "a:u1", "a:stop", "b:start", "b:u0", "b:u0.5", "b:u1", "b:stop",
                 "c:start", "c:u0", "c:u0.333333", "c:u0.666667", "c:u1", "c:stop"}),
            log);
}

TEST_F(IntervalTest, FadeOutThenRemoveSelfThenCallRunsTheCallInTheSameStep) {
  node->setOpacity(200);
  int calls = 0;
  Sequence* s = Sequence::create(FadeOut::create(0.2f), RemoveSelf::create(true),
                                 CallFunc::create([&] {
                                   ++calls;
                                   // When the call runs, RemoveSelf has already detached the node
                                   // in the same step.
                                   EXPECT_EQ(nullptr, node->getParent());
                                 }),
                                 nullptr);
  node->runAction(s);
  drain();
  tick(0.1f);
  EXPECT_EQ(200, node->getOpacity());
  tick(0.1f);
  // Halfway through the 0.2 s fade, 200 drops by 100.
  EXPECT_EQ(100, node->getOpacity());
  EXPECT_EQ(node, parent->getChildren().front());
  tick(0.1f);  // t reaches 1: faded out, removed, and the call still runs
  EXPECT_EQ(0, node->getOpacity());
  EXPECT_TRUE(parent->getChildren().empty());
  EXPECT_EQ(1, calls);
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
}

TEST_F(IntervalTest, SplitOfAFadeAndARemoveIsOne) {
  Sequence* s = Sequence::create(FadeOut::create(0.2f), RemoveSelf::create(true), nullptr);
  s->startWithTarget(node);
  // The remove adds no time, so the fade takes 0.2 of the 0.2 s, a split of 1.
  EXPECT_EQ(1.0f, s->getSplit());
}

TEST_F(IntervalTest, TwoInstantActionsRunInTheFirstStepAndEndInTheSecond) {
  std::vector<int> calls;
  Sequence* s = Sequence::create(CallFunc::create([&] { calls.push_back(1); }),
                                 CallFunc::create([&] { calls.push_back(2); }), nullptr);
  // Two instant actions sum to no time, which is raised to FLT_EPSILON like a zero duration.
  EXPECT_EQ(FLT_EPSILON, s->getDuration());
  node->runAction(s);
  tick(0.016f);
  EXPECT_EQ((std::vector<int>{1, 2}), calls);
  // Both calls ran in the start tick, but the sequence only ends on the next tick.
  EXPECT_EQ(1u, node->getNumberOfRunningActions());
  tick(0.016f);
  EXPECT_EQ((std::vector<int>{1, 2}), calls);
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
}

TEST_F(IntervalTest, DelayThenCallCallsOnceWhenTheDelayIsOver) {
  int calls = 0;
  node->runAction(Sequence::create(DelayTime::create(0.3f), CallFunc::create([&] { ++calls; }), nullptr));
  tick(0.1f);  // first tick
  tick(0.1f);
  tick(0.1f);
  EXPECT_EQ(0, calls);
  // Elapsed time reaches 0.3 on the fourth tick, because the first tick only started the sequence.
  tick(0.1f);  // elapsed 0.3
  EXPECT_EQ(1, calls);
  tick(0.1f);
  EXPECT_EQ(1, calls);
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
}

TEST_F(IntervalTest, SpawnPadsTheShorterActionWithADelay) {
  Log log;
  ProbeAction* a = ProbeAction::create("a", 1, &log);
  ProbeAction* b = ProbeAction::create("b", 3, &log);
  Spawn* spawn = Spawn::create(a, b, nullptr);
  EXPECT_EQ(3.0f, spawn->getDuration());
  // The 1 s action a is padded into Sequence(a, DelayTime(2)) to match b's 3 s; when the shorter
  // action comes second, the padding goes in the second slot.
  auto* padded = dynamic_cast<Sequence*>(spawn->getFirst());
  ASSERT_NE(nullptr, padded);
  EXPECT_EQ(a, padded->getAction(0));
  auto* delay = dynamic_cast<DelayTime*>(padded->getAction(1));
  ASSERT_NE(nullptr, delay);
  EXPECT_EQ(2.0f, delay->getDuration());
  EXPECT_EQ(b, spawn->getSecond());
  EXPECT_NE(nullptr, dynamic_cast<Sequence*>(Spawn::createWithTwoActions(b, a)->getSecond()));

  node->runAction(spawn);
  for (int i = 0; i < 3; ++i) tick(1);
  EXPECT_EQ(1u, node->getNumberOfRunningActions());
  tick(1);
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
  // At 1 s the padded sequence is at a third, which is a's whole share, so a gets 0 and then 1 and
  // is done.
  EXPECT_EQ((std::vector<float>{0, 1}), a->updates);  // done after a third of the spawn
  EXPECT_EQ((std::vector<float>{0, 1.0f / 3, 2.0f / 3, 1}), b->updates);
  EXPECT_EQ(1, a->stops);
  EXPECT_EQ(1, b->stops);
}

TEST_F(IntervalTest, RepeatForeverCarriesItsOvershootIntoTheNextCycle) {
  ProbeAction* inner = ProbeAction::create("i", 1, nullptr);
  RepeatForever* repeat = RepeatForever::create(inner);
  // A RepeatForever reports a duration of 0.
  EXPECT_EQ(0.0f, repeat->getDuration());
  node->runAction(repeat);
  tick(0.016f);  // first tick: update 0
  // Elapsed 2.5 s in a 1 s inner action: the inner action finishes with update 1, restarts at 0,
  // and fmodf reduces the 1.5 s overshoot to 0.5.
  tick(2.5f);    // overshoot 1.5 exceeds the duration: fmodf gives 0.5
  EXPECT_EQ((std::vector<float>{0, 1, 0, 0.5f}), inner->updates);
  tick(0.25f);
  EXPECT_EQ(0.75f, inner->updates.back());
  // 0.75 + 0.5 = 1.25 gives an overshoot of 0.25, which is below the duration and so kept
  // unchanged.
  tick(0.5f);  // overshoot 0.25, kept as it is
  EXPECT_EQ(0.25f, inner->updates.back());
  EXPECT_FALSE(repeat->isDone());
  EXPECT_EQ(1u, node->getNumberOfRunningActions());
  // The inner action restarts each lap without ever being stopped.
  EXPECT_EQ(0, inner->stops);
}

TEST_F(IntervalTest, StackedMovesAddUpAndKeepOutsideMoves) {
  node->setPosition(Vec2(10, 10));
  node->runAction(MoveBy::create(1, Vec2(100, 0)));
  node->runAction(MoveBy::create(1, Vec2(0, 40)));
  tick(0.5f);
  EXPECT_EQ(Vec2(10, 10), node->getPosition());
  tick(0.5f);
  // Each move adds half its delta to the current position: (10 + 50, 10 + 20).
  EXPECT_EQ(Vec2(60, 30), node->getPosition());
  node->setPosition(node->getPosition() + Vec2(-5, 5));  // a drag
  tick(0.5f);
  // Moves add their remaining half to wherever the node is, so the drag survives: (55, 35) + (50,
  // 20) = (105, 55).
  EXPECT_EQ(Vec2(105, 55), node->getPosition());
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
}

TEST_F(IntervalTest, MoveToFixesItsDeltaAtTheStart) {
  node->setPosition(Vec2(10, 20));
  MoveTo* move = MoveTo::create(2, Vec2(30, 0));
  EXPECT_EQ(Vec2::ZERO, move->reverse()->getPositionDelta());  // no delta before a start
  node->runAction(move);
  // runAction starts the move at once, fixing its delta at (30 - 10, 0 - 20) = (20, -20); the
  // reverse is the opposite delta.
  EXPECT_EQ(Vec2(-20, 20), move->reverse()->getPositionDelta());
  tick(0);
  tick(1);
  EXPECT_EQ(Vec2(20, 10), node->getPosition());
  tick(1);
  EXPECT_EQ(Vec2(30, 0), node->getPosition());
}

TEST_F(IntervalTest, ScaleToScalesEveryAxisAndHasNoReverse) {
  node->setScaleX(1);
  node->setScaleY(2);
  node->setScaleZ(3);
  ScaleTo* scale = ScaleTo::create(1, 5);
  EXPECT_EQ(nullptr, scale->reverse());
  node->runAction(scale);
  tick(0);
  tick(0.5f);
  // Each axis goes halfway from its own start to 5: 1 to 3, 2 to 3.5, and 3 to 4.
  EXPECT_EQ(3.0f, node->getScaleX());
  EXPECT_EQ(3.5f, node->getScaleY());
  EXPECT_EQ(4.0f, node->getScaleZ());
}

TEST_F(IntervalTest, RotateByTurnsWholeOrBySkewWhenTheAnglesDiffer) {
  node->setRotation(10);
  node->runAction(RotateBy::create(1, 90));
  tick(0);
  tick(0.5f);
  // Equal skews turn together, 10 + 45 = 55.
  EXPECT_EQ(55.0f, node->getRotationSkewX());
  EXPECT_EQ(55.0f, node->getRotationSkewY());

  Node* skewed = makeNode();
  parent->addChild(skewed);
  skewed->setRotationSkewX(10);
  skewed->setRotationSkewY(20);
  skewed->runAction(RotateBy::create(1, 90));
  tick(0);
  tick(0.5f);
  // Unequal skews each turn by 45 from their own start.
  EXPECT_EQ(55.0f, skewed->getRotationSkewX());
  EXPECT_EQ(65.0f, skewed->getRotationSkewY());

  Node* turned = makeNode();
  parent->addChild(turned);
  turned->setRotation3D(Vec3(1, 2, 3));
  RotateBy* rotate3D = RotateBy::createWithVec3(1, Vec3(10, 20, 30));
  turned->runAction(rotate3D);
  tick(0);
  tick(0.5f);
  // Halfway through the 3D turn: (1, 2, 3) + (5, 10, 15).
  EXPECT_EQ(Vec3(6, 12, 18), turned->getRotation3D());
  skewed->cleanup();
  turned->cleanup();
}

TEST_F(IntervalTest, FadeReversedFadesBackToWhereItStarted) {
  node->setOpacity(180);
  FadeOut* out = FadeOut::create(1);
  node->runAction(out);
  tick(0);
  tick(1);
  EXPECT_EQ(0, node->getOpacity());

  // The reverse is a FadeIn back to 180, the opacity the fade out started from.
  FadeTo* back = out->reverse();
  ASSERT_NE(nullptr, dynamic_cast<FadeIn*>(back));
  node->runAction(back);
  drain();  // the FadeOut is now held only by its reverse
  tick(0);
  tick(0.5f);
  EXPECT_EQ(90, node->getOpacity());
  tick(0.5f);
  EXPECT_EQ(180, node->getOpacity());
}

TEST_F(IntervalTest, FadesClampAnOvershootInsteadOfWrapping) {
  struct Case {
    const char* name;
    std::function<FadeTo*()> make;
    uint8_t from;
    float t;
    uint8_t expected;
  };
  // Worked overshoots: a fade in from 0 at t = 1.08 would give about 275, and a fade out from 200
  // at t = -0.5 would give 300; both clamp to 255 instead of wrapping in the byte.
  const Case cases[] = {
      {"in past the end", [] { return FadeIn::create(1); }, 0, 1.08f, 255},
      {"in before the start", [] { return FadeIn::create(1); }, 0, -0.09f, 0},
      {"out past the end", [] { return FadeOut::create(1); }, 255, 1.08f, 0},
      {"out before the start", [] { return FadeOut::create(1); }, 200, -0.5f, 255},
      {"in within range", [] { return FadeIn::create(1); }, 55, 0.5f, 155},
  };
  for (const Case& c : cases) {
    node->setOpacity(c.from);
    FadeTo* fade = c.make();
    fade->startWithTarget(node);
    fade->update(c.t);
    EXPECT_EQ(c.expected, node->getOpacity()) << c.name;
  }
}

TEST_F(IntervalTest, EasedFadeOvershootHoldsFullOpacity) {
  node->setOpacity(0);
  node->runAction(EaseBackOut::create(FadeIn::create(1)));
  tick(0);
  tick(0.5f);  // the curve is about 1.0877 here
  // The back-out curve gives about 1.0877, so 255 * 1.0877 is about 277, which clamps to full
  // opacity.
  EXPECT_EQ(255, node->getOpacity());
}

// A sequence driven backwards across an instant child must not repeat it.
TEST_F(IntervalTest, InstantChildrenRunOnceWhenProgressMovesBackwards) {
  int calls = 0;
  Sequence* s = Sequence::create(MoveBy::create(1, Vec2(10, 0)), CallFunc::create([&] { ++calls; }), nullptr);
  s->startWithTarget(node);
  // Progress moves back to 0.9 and 0.5 and crosses the call again several times, yet the call
  // fires only once.
  for (float t : {0.0f, 0.5f, 1.0f, 0.9f, 1.0f, 0.5f, 1.0f}) s->update(t);
  EXPECT_EQ(1, calls);

  int firstCalls = 0;
  Sequence* leading = Sequence::create(CallFunc::create([&] { ++firstCalls; }),
                                       MoveBy::create(1, Vec2(10, 0)), nullptr);
  leading->startWithTarget(node);
  // Progress dips below 0 and comes back, yet the leading call does not fire again.
  for (float t : {0.0f, -0.05f, -0.1f, 0.2f, 1.0f}) leading->update(t);
  EXPECT_EQ(1, firstCalls);

  // A fresh start runs them again.
  s->startWithTarget(node);
  s->update(1);
  EXPECT_EQ(2, calls);
}

TEST_F(IntervalTest, EaseThatDipsBelowZeroCallsTheLeadingFunctionOnce) {
  int calls = 0;
  node->runAction(EaseBackIn::create(
      Sequence::create(CallFunc::create([&] { ++calls; }), MoveBy::create(1, Vec2(10, 0)), nullptr)));
  // Back in dips below 0 early on, moving the inner progress back across the leading call; the
  // twelve ticks cover the start tick and the full second.
  for (int i = 0; i < 12; ++i) tick(0.1f);
  EXPECT_EQ(1, calls);
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
}

TEST_F(IntervalTest, ClonesCopyParametersAndReversesPlayBackwards) {
  struct Case {
    const char* name;
    std::function<FiniteTimeAction*()> make;
    const std::type_info& reverseType;
  };
  const Case cases[] = {
      {"sequence", [] { return Sequence::create(MoveBy::create(1, Vec2(1, 0)), DelayTime::create(2), nullptr); },
       typeid(Sequence)},
      {"spawn", [] { return Spawn::create(MoveBy::create(1, Vec2(1, 0)), DelayTime::create(2), nullptr); },
       typeid(Spawn)},
      {"rotate", [] { return RotateBy::createWithAngles(2, 10, 20); }, typeid(RotateBy)},
      {"move by", [] { return MoveBy::create(2, Vec2(3, 4)); }, typeid(MoveBy)},
      {"move to", [] { return MoveTo::create(2, Vec2(3, 4)); }, typeid(MoveBy)},
      {"fade in", [] { return FadeIn::create(2); }, typeid(FadeOut)},
      {"fade out", [] { return FadeOut::create(2); }, typeid(FadeIn)},
      {"delay", [] { return DelayTime::create(2); }, typeid(DelayTime)},
  };
  for (const Case& c : cases) {
    FiniteTimeAction* action = c.make();
    // A tag and a target are set so the clone can show that it copies neither.
    action->setTag(3);
    action->startWithTarget(node);
    FiniteTimeAction* copy = action->clone();
    EXPECT_EQ(typeid(*action), typeid(*copy)) << c.name;
    EXPECT_EQ(action->getDuration(), copy->getDuration()) << c.name;
    EXPECT_EQ(Action::kInvalidTag, copy->getTag()) << c.name;
    EXPECT_EQ(nullptr, copy->getTarget()) << c.name;
    FiniteTimeAction* back = action->reverse();
    ASSERT_NE(nullptr, back) << c.name;
    EXPECT_EQ(c.reverseType, typeid(*back)) << c.name;
    EXPECT_EQ(action->getDuration(), back->getDuration()) << c.name;
    // The original was started without the action manager, so it is stopped here directly.
    action->stop();
  }
}

TEST_F(IntervalTest, ReversedSequenceAndRotationUndoTheChange) {
  node->setPosition(Vec2(0, 0));
  Sequence* s = Sequence::create(MoveBy::create(1, Vec2(10, 0)), MoveBy::create(1, Vec2(0, 5)), nullptr);
  Sequence* back = s->reverse();
  // Reversing swaps the order of the actions and reverses each delta.
  EXPECT_EQ(Vec2(0, -5), dynamic_cast<MoveBy*>(back->getAction(0))->getPositionDelta());
  EXPECT_EQ(Vec2(-10, 0), dynamic_cast<MoveBy*>(back->getAction(1))->getPositionDelta());
  node->runAction(Sequence::create(s, back, nullptr));
  // Five ticks are the start tick plus the 4 s of both sequences, ending back at the origin.
  for (int i = 0; i < 5; ++i) tick(1);
  EXPECT_EQ(Vec2(0, 0), node->getPosition());

  node->setRotation3D(Vec3(0, 0, 0));
  RotateBy* turn = RotateBy::createWithVec3(1, Vec3(1, 2, 3));
  node->runAction(Sequence::create(turn, turn->reverse(), nullptr));
  for (int i = 0; i < 3; ++i) tick(1);
  EXPECT_EQ(Vec3(0, 0, 0), node->getRotation3D());
}

TEST_F(IntervalTest, CompositesOfAnIrreversibleActionHaveNoReverse) {
  // One irreversible part leaves each kind of composite without a reverse.
  EXPECT_EQ(nullptr, Sequence::create(DelayTime::create(1), ScaleTo::create(1, 2), nullptr)->reverse());
  EXPECT_EQ(nullptr, Spawn::create(ScaleTo::create(1, 2), DelayTime::create(1), nullptr)->reverse());
  EXPECT_EQ(nullptr, RepeatForever::create(ScaleTo::create(1, 2))->reverse());
  EXPECT_EQ(nullptr, EaseSineIn::create(ScaleTo::create(1, 2))->reverse());
}

using IntervalDeathTest = IntervalTest;

// A function in a composite that stops the composite through its node (all
// actions, by tag, or the action itself): what comes after it in the
// composite does not run, and an endless repeat starts no other lap.
TEST_F(IntervalTest, ACompositeStoppedFromItsOwnCallStepsNoFurther) {
  Action* running = nullptr;
  const struct {
    const char* name;
    std::function<void(Node*)> stop;
  } stops[] = {
      {"stopAllActions", [](Node* n) { n->stopAllActions(); }},
      {"stopActionByTag", [](Node* n) { n->stopActionByTag(7); }},
      {"removeAction", [&running](Node* n) { n->getActionManager()->removeAction(running); }},
  };
  // Each shape runs `stop` and counts in `fired` what must not happen after it.
  using Make = std::function<ActionInterval*(CallFunc* stop, CallFunc* fire)>;
  const struct {
    const char* name;
    Make make;
    int laps;  // the calls of `fire` that come before the stop
  } shapes[] = {
      {"repeat of spawn, delay, stop",
       [](CallFunc* stop, CallFunc* fire) {
         return RepeatForever::create(Sequence::create(fire, DelayTime::create(0.1f), stop, nullptr));
       },
       1},
      {"sequence of stop, fire", [](CallFunc* stop, CallFunc* fire) { return Sequence::create(stop, fire, nullptr); },
       0},
      {"spawn of stop, fire", [](CallFunc* stop, CallFunc* fire) { return Spawn::create(stop, fire, nullptr); }, 0},
      {"ease of a sequence",
       [](CallFunc* stop, CallFunc* fire) { return EaseSineIn::create(Sequence::create(stop, fire, nullptr)); }, 0},
      {"sequence in a sequence",
       [](CallFunc* stop, CallFunc* fire) {
         return Sequence::create(DelayTime::create(0.05f), Sequence::create(stop, fire, nullptr), nullptr);
       },
       0},
      {"spawn in a repeat",
       [](CallFunc* stop, CallFunc* fire) {
         return RepeatForever::create(Spawn::create(stop, fire, nullptr));
       },
       0},
  };
  for (const auto& shape : shapes) {
    for (const auto& how : stops) {
      SCOPED_TRACE(std::string(shape.name) + " / " + how.name);
      int fired = 0;
      Node* n = node;
      // The node pointer is captured by value; the stop method comes from the current entry of
      // stops.
      CallFunc* stop = CallFunc::create([n, &how] { how.stop(n); });
      CallFunc* fire = CallFunc::create([&fired] { ++fired; });
      ActionInterval* action = shape.make(stop, fire);
      action->setTag(7);
      // Makes this action the one that the removeAction variant removes.
      running = action;
      node->runAction(action);
      // Eight ticks of 0.05 s cover the start tick, the 0.1 s delay and the stop call.
      for (int i = 0; i < 8; ++i) tick(0.05f);
      EXPECT_EQ(shape.laps, fired);
      // Whichever stop was used, nothing stays running, and fired counts only what came before the
      // stop.
      EXPECT_EQ(0u, node->getNumberOfRunningActions());
      drain();
    }
  }
}

TEST_F(IntervalDeathTest, NullActionsAreRefused) {
  // The threadsafe style runs each death check in a freshly executed child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A null in either slot aborts with a message that names the class.
  EXPECT_DEATH(Sequence::createWithTwoActions(DelayTime::create(1), nullptr), "Sequence: an action is null");
  EXPECT_DEATH(Sequence::createWithTwoActions(nullptr, DelayTime::create(1)), "Sequence: an action is null");
  EXPECT_DEATH(Spawn::createWithTwoActions(nullptr, DelayTime::create(1)), "Spawn: an action is null");
  EXPECT_DEATH(RepeatForever::create(nullptr), "RepeatForever: the action is null");
  EXPECT_DEATH(EaseBackOut::create(nullptr), "ActionEase: the inner action is null");
}

}  // namespace
}  // namespace vane
