// The action protocol, the shared interval timing and the instant actions.
#include <cfloat>
#include <functional>
#include <vector>

#include "ActionTestSupport.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"

namespace vane {
namespace {

using test::ActionFixture;
using test::ProbeAction;

// Uses the fixture's running parent and child and its scheduler-driven manager unchanged.
class ActionTest : public ActionFixture {};

TEST_F(ActionTest, EveryActionDescribesItselfByTag) {
  // Covers instant, composite, interval and eased actions. Each must start with kInvalidTag, and
  // its description must equal the given string exactly.
  const std::vector<std::function<Action*()>> makers = {
      [] { return Show::create(); },
      [] { return Hide::create(); },
      [] { return RemoveSelf::create(true); },
      [] { return CallFunc::create(nullptr); },
      [] { return ExtraAction::create(); },
      [] { return Sequence::create(DelayTime::create(1), nullptr); },
      [] { return Spawn::create(DelayTime::create(1), DelayTime::create(2), nullptr); },
      [] { return RepeatForever::create(DelayTime::create(1)); },
      [] { return RotateBy::create(1, 90); },
      [] { return MoveBy::create(1, Vec2(1, 2)); },
      [] { return MoveTo::create(1, Vec2(1, 2)); },
      [] { return ScaleTo::create(1, 2); },
      [] { return FadeIn::create(1); },
      [] { return FadeOut::create(1); },
      [] { return DelayTime::create(1); },
      [] { return EaseSineIn::create(DelayTime::create(1)); },
      [] { return EaseBounceOut::create(DelayTime::create(1)); },
  };
  // The index is streamed so that a failure names the maker that failed.
  for (size_t i = 0; i < makers.size(); ++i) {
    Action* action = makers[i]();
    EXPECT_EQ(Action::kInvalidTag, action->getTag()) << i;
    action->setTag(7);
    EXPECT_EQ("<Action | Tag = 7", action->description()) << i;
  }
}

// A zero duration is stored as FLT_EPSILON. The first step gives t = 0 even with dt 5, and the
// second step's 0.016 s is far past epsilon, so it is clamped to t = 1 and the action is done.
TEST_F(ActionTest, ZeroDurationIsStoredAsEpsilonAndEndsOnTheSecondStep) {
  std::vector<std::string> log;
  ProbeAction* probe = ProbeAction::create("p", 0, &log);
  EXPECT_EQ(FLT_EPSILON, probe->getDuration());
  EXPECT_EQ(-2, DelayTime::create(-2)->getDuration());  // a negative is kept: it ends on its first step

  probe->startWithTarget(node);
  probe->step(5);  // the first step shows the start, whatever dt is
  EXPECT_FALSE(probe->isDone());
  probe->step(0.016f);
  EXPECT_TRUE(probe->isDone());
  EXPECT_EQ((std::vector<float>{0, 1}), probe->updates);
}

TEST_F(ActionTest, IntervalTimingClampsAndRestartsOnEveryStart) {
  ProbeAction* probe = ProbeAction::create("p", 2, nullptr);
  probe->startWithTarget(node);
  for (float dt : {9.0f, 0.5f, 1.0f, 1.0f}) probe->step(dt);
  EXPECT_EQ((std::vector<float>{0, 0.25f, 0.75f, 1}), probe->updates);
  EXPECT_TRUE(probe->isDone());

  // Starting again resets elapsed to 0 and the first-step rule, so a dt of 1 once more gives t =
  // 0.
  probe->startWithTarget(node);
  EXPECT_FALSE(probe->isDone());
  EXPECT_EQ(0, probe->getElapsed());
  probe->step(1);
  EXPECT_EQ(0, probe->updates.back());
}

// stop clears only the current target; the original target set by startWithTarget stays.
TEST_F(ActionTest, StopForgetsTheTargetButKeepsTheOriginalTarget) {
  MoveBy* move = MoveBy::create(1, Vec2(1, 0));
  move->startWithTarget(node);
  EXPECT_EQ(node, move->getTarget());
  move->stop();
  EXPECT_EQ(nullptr, move->getTarget());
  EXPECT_EQ(node, move->getOriginalTarget());
}

// Show has a duration of 0 and is done after one step. Its reverse is a Hide, whose reverse is a
// Show, and clone keeps the type.
TEST_F(ActionTest, ShowHideAndTheirReverses) {
  node->setVisible(false);
  Show* show = Show::create();
  show->startWithTarget(node);
  show->step(0);
  EXPECT_TRUE(node->isVisible());
  EXPECT_TRUE(show->isDone());
  EXPECT_EQ(0, show->getDuration());

  ActionInstant* hide = show->reverse();
  ASSERT_NE(nullptr, dynamic_cast<Hide*>(hide));
  hide->startWithTarget(node);
  hide->update(0.3f);  // t is ignored
  EXPECT_FALSE(node->isVisible());
  EXPECT_NE(nullptr, dynamic_cast<Show*>(hide->reverse()));
  EXPECT_NE(nullptr, dynamic_cast<Hide*>(Hide::create()->clone()));
}

// runAction alone does not make the node visible; the first tick does, and in the same tick the
// finished action is dropped.
TEST_F(ActionTest, ShowRunThroughTheManagerActsInTheFirstFrameAndIsDropped) {
  node->setVisible(false);
  node->runAction(Show::create());
  EXPECT_FALSE(node->isVisible());
  tick(0.016f);
  EXPECT_TRUE(node->isVisible());
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
}

// The clone and the reverse call the same function as the original, so the count is 3. A null
// function makes execute and its clone do nothing.
TEST_F(ActionTest, CallFuncCallsItsFunctionAndItsCopies) {
  int calls = 0;
  CallFunc* call = CallFunc::create([&calls] { ++calls; });
  call->execute();
  call->clone()->execute();
  call->reverse()->execute();
  EXPECT_EQ(3, calls);

  CallFunc* empty = CallFunc::create(nullptr);
  empty->execute();  // nothing to call
  empty->clone()->execute();
  EXPECT_EQ(3, calls);
}

// A selector target whose member function CallFunc may call.
class Counter : public Ref {
 public:
  void bump() { ++count; }
  int count = 0;
};

// Gives a CallFunc the member-function form, which only clone otherwise sets.
class MemberCall : public CallFunc {
 public:
  // initWithTarget takes a reference to counter, which makes the count 2 that the next test
  // checks. _callFunc is set directly to select the member-function form.
  static MemberCall* create(Counter* counter) {
    auto* call = new MemberCall();
    call->initWithTarget(counter);
    call->_callFunc = static_cast<MemberFunction>(&Counter::bump);
    call->autorelease();
    return call;
  }
};

// The clone retains the target a second time, making 3. Setting the same target again adds
// nothing, and after our release both actions still keep counter alive and callable.
TEST_F(ActionTest, CallFuncCloneKeepsTheMemberFunctionAndRetainsItsTarget) {
  auto* counter = new Counter();
  MemberCall* call = MemberCall::create(counter);
  EXPECT_EQ(2u, counter->getReferenceCount());
  CallFunc* copy = call->clone();
  EXPECT_EQ(3u, counter->getReferenceCount());
  copy->initWithTarget(counter);  // the same target again stays retained once
  EXPECT_EQ(3u, counter->getReferenceCount());
  call->execute();
  copy->execute();
  EXPECT_EQ(2, counter->count);
  counter->release();
  copy->execute();  // still held by the actions
  EXPECT_EQ(3, counter->count);
}

// Only the actions hold the probes after the drain. Tick one steps "other" and gives the
// zero-duration "first" t = 0. Tick two brings "first" to 1, and then RemoveSelf(true) detaches
// node and removes all of its actions.
TEST_F(ActionTest, RemoveSelfWithCleanupStopsTheNodesActionsItselfIncluded) {
  bool otherDestroyed = false, sequenceChildDestroyed = false;
  ProbeAction* other = ProbeAction::create("other", 10, nullptr, &otherDestroyed);
  node->runAction(other);
  node->runAction(Sequence::create(ProbeAction::create("first", 0, nullptr, &sequenceChildDestroyed),
                                   RemoveSelf::create(true), nullptr));
  drain();
  tick(0.1f);
  EXPECT_EQ(1, other->steps);
  tick(0.1f);  // the RemoveSelf runs inside the sequence's step
  EXPECT_EQ(nullptr, node->getParent());
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
  EXPECT_TRUE(otherDestroyed);  // removed, not stopped, and let go
  EXPECT_TRUE(sequenceChildDestroyed);  // the running sequence went after its step
}

// Clone and reverse keep a false cleanup flag, while create() with no argument gives true. Run on
// node, the clone detaches node in the first tick but leaves the move running.
TEST_F(ActionTest, RemoveSelfClonesAndReversesKeepTheFlag) {
  RemoveSelf* keep = RemoveSelf::create(false);
  EXPECT_FALSE(keep->clone()->isCleanup());
  EXPECT_FALSE(keep->reverse()->isCleanup());
  EXPECT_TRUE(RemoveSelf::create()->reverse()->isCleanup());

  node->runAction(MoveBy::create(5, Vec2(1, 1)));
  node->runAction(keep->clone());
  tick(0.1f);
  EXPECT_EQ(nullptr, node->getParent());
  EXPECT_EQ(1u, node->getNumberOfRunningActions());  // no cleanup: the move goes on
}

}  // namespace
}  // namespace vane
