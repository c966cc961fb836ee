#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/PhysicsBody.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Node.h"

namespace vane {
namespace {

using test::CountingAction;
using test::LoggingNode;

Vec2 apply(const Mat4& m, float x, float y) {
  Vec3 out;
  m.transformVector(x, y, 0, 1, &out);
  return Vec2(out.x, out.y);
}

#define EXPECT_POINT(expected, actual)             \
  do {                                             \
    const Vec2 e_ = (expected), a_ = (actual);     \
    EXPECT_NEAR(e_.x, a_.x, 1e-3f) << "x";         \
    EXPECT_NEAR(e_.y, a_.y, 1e-3f) << "y";         \
  } while (0)

class NodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Node::create();
    root->retain();
  }
  void TearDown() override {
    if (root->isRunning()) root->onExit();
    root->cleanup();
    root->release();
    test::drainReleasePool();
  }

  LoggingNode* child(const std::string& name, Node* parent = nullptr, int z = 0) {
    LoggingNode* node = LoggingNode::create(name, &drawn);
    (parent ? parent : root)->addChild(node, z);
    return node;
  }
  void visit() { root->visit(nullptr, Mat4::IDENTITY, 0); }
  void tick(float dt) { root->getScheduler()->update(dt); }

  Node* root = nullptr;
  std::vector<std::string> drawn;
};

// --- transforms -----------------------------------------------------------

TEST_F(NodeTest, RotatedAnchoredNodeMapsItsCentreToItsPosition) {
  Node* n = child("n");
  n->setContentSize(Size(100, 50));
  n->setAnchorPoint(Vec2(0.5f, 0.5f));
  n->setRotation(90);
  const Mat4& m = n->getNodeToParentTransform();
  EXPECT_POINT(Vec2(0, 0), apply(m, 50, 25));
  EXPECT_POINT(Vec2(-25, 50), apply(m, 0, 0));
  EXPECT_POINT(Vec2(0, -50), apply(m, 100, 25));
  // The same through the world conversions, with the parent moved.
  root->setPosition(10, 20);
  EXPECT_POINT(Vec2(10, 20), n->convertToWorldSpace(Vec2(50, 25)));
  EXPECT_POINT(Vec2(100, 25), n->convertToNodeSpace(Vec2(10, -30)));
  // The inverse matches the matrix.
  EXPECT_POINT(Vec2(0, 0), apply(n->getParentToNodeTransform(), -25, 50));
}

TEST_F(NodeTest, IgnoringTheAnchorPutsTheLowerLeftCornerAtThePosition) {
  Node* n = child("n");
  n->setContentSize(Size(40, 30));
  n->setAnchorPoint(Vec2(0.5f, 0.5f));
  EXPECT_POINT(Vec2(-20, -15), apply(n->getNodeToParentTransform(), 0, 0));
  n->setIgnoreAnchorPointForPosition(true);
  EXPECT_POINT(Vec2(0, 0), apply(n->getNodeToParentTransform(), 0, 0));
  const Rect box = n->getBoundingBox();
  EXPECT_TRUE(box.equals(Rect(0, 0, 40, 30)));
}

TEST_F(NodeTest, SkewsScalesAndSeparateRotations) {
  Node* n = child("n");
  n->setRotation(30);
  n->setRotationSkewY(0);
  EXPECT_FLOAT_EQ(30, n->getRotation());
  const Mat4& m = n->getNodeToParentTransform();
  // The two axes are no longer perpendicular.
  const float dot = m.m[0] * m.m[4] + m.m[1] * m.m[5];
  EXPECT_GT(std::fabs(dot), 0.1f);

  Node* s = child("s");
  s->setContentSize(Size(10, 10));
  s->setSkewX(45);
  EXPECT_POINT(Vec2(10, 10), apply(s->getNodeToParentTransform(), 10, 0));
  s->setScale(2);
  s->setSkewX(0);
  EXPECT_POINT(Vec2(20, 0), apply(s->getNodeToParentTransform(), 10, 0));
  s->setPositionZ(5);
  EXPECT_FLOAT_EQ(5, s->getGlobalZOrder());
}

TEST_F(NodeTest, UnchangedSettersLeaveTheCachedMatrix) {
  Node* n = child("n");
  n->setPosition(3, 4);
  n->getNodeToParentTransform();
  const uint64_t before = Node::getMatrixComputations();
  n->setPosition(3, 4);
  n->setScale(1);
  n->setRotation(0);
  n->setAnchorPoint(Vec2::ZERO);
  n->setContentSize(Size::ZERO);
  n->getNodeToParentTransform();
  EXPECT_EQ(before, Node::getMatrixComputations());
  n->setPositionX(5);
  n->getNodeToParentTransform();
  EXPECT_EQ(before + 1, Node::getMatrixComputations());
}

// --- hierarchy ------------------------------------------------------------

TEST_F(NodeTest, AddingKeepsTheTagOrNameNotGiven) {
  Node* a = Node::create();
  a->setTag(7);
  a->setName("a");
  root->addChild(a);
  EXPECT_EQ(7, a->getTag());
  EXPECT_EQ("a", a->getName());
  EXPECT_EQ(root, a->getParent());

  Node* b = Node::create();
  b->setName("b");
  root->addChild(b, 3, 9);
  EXPECT_EQ("b", b->getName());
  EXPECT_EQ(9, b->getTag());
  EXPECT_EQ(3, b->getLocalZOrder());

  Node* c = Node::create();
  c->setTag(11);
  root->addChild(c, 0, std::string("c"));
  EXPECT_EQ(11, c->getTag());

  EXPECT_EQ(b, root->getChildByTag(9));
  EXPECT_EQ(c, root->getChildByName("c"));
  EXPECT_EQ(nullptr, root->getChildByName("missing"));
  EXPECT_EQ(nullptr, root->getChildByTag(1234));

  root->removeChildByTag(9);
  root->removeChildByName("c");
  root->removeChild(b);  // no longer there: nothing happens
  EXPECT_EQ(1u, root->getChildrenCount());
  a->removeFromParent();
  EXPECT_EQ(0u, root->getChildrenCount());
}

TEST_F(NodeTest, RemovingReleasesAndUnparents) {
  Node* n = Node::create();
  n->retain();
  root->addChild(n);
  test::drainReleasePool();
  EXPECT_EQ(2u, n->getReferenceCount());
  root->removeAllChildren();
  EXPECT_EQ(nullptr, n->getParent());
  EXPECT_EQ(1u, n->getReferenceCount());
  n->release();
}

using NodeDeathTest = NodeTest;

TEST_F(NodeDeathTest, AddingThatWouldCorruptTheTreeIsRefused) {
  Node* a = child("a");
  Node* b = child("b", a);
  Node* other = Node::create();
  EXPECT_DEATH(other->addChild(b), "already has a parent");
  EXPECT_DEATH(b->addChild(root), "ancestors");
  root->removeChild(a, false);
  a->retain();
  // a is now free of any parent but is b's ancestor.
  EXPECT_DEATH(b->addChild(a), "ancestors");
  EXPECT_DEATH(a->addChild(a), "ancestors");
  a->release();
}

// --- ordering -------------------------------------------------------------

TEST_F(NodeTest, NegativeChildrenAreDrawnBeforeTheirParent) {
  LoggingNode* parent = child("parent");
  child("zero", parent, 0);
  child("minus2", parent, -2);
  child("plus1", parent, 1);
  child("minus1", parent, -1);
  visit();
  EXPECT_EQ((std::vector<std::string>{"minus2", "minus1", "parent", "zero", "plus1"}), drawn);
}

TEST_F(NodeTest, EqualZKeepsArrivalOrderAndReorderingMovesLast) {
  child("first");
  child("second");
  LoggingNode* third = child("third");
  visit();
  EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), drawn);

  root->reorderChild(root->getChildByName("first"), 0);
  drawn.clear();
  visit();
  EXPECT_EQ((std::vector<std::string>{"second", "third", "first"}), drawn);

  // The same value again changes nothing and tells the dispatcher nothing.
  third->setLocalZOrder(0);
  drawn.clear();
  visit();
  EXPECT_EQ((std::vector<std::string>{"second", "third", "first"}), drawn);
  third->setLocalZOrder(-1);
  drawn.clear();
  visit();
  EXPECT_EQ((std::vector<std::string>{"third", "second", "first"}), drawn);
}

TEST_F(NodeTest, SortingIsStableForEqualKeys) {
  // Enough children that an unstable sort would reorder equal keys.
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    LoggingNode* n = child("n" + std::to_string(i), nullptr, i % 3);
    n->setOrderOfArrival(5);
  }
  for (int z = 0; z < 3; ++z) {
    for (int i = z; i < 40; i += 3) expected.push_back("n" + std::to_string(i));
  }
  visit();
  EXPECT_EQ(expected, drawn);
}

// --- patterns -------------------------------------------------------------

TEST_F(NodeTest, EnumeratingByPattern) {
  Node* a = child("a");
  child("ab");
  Node* b = child("b");
  child("x", a);
  child("y", a);
  child("x", b);
  Node* deep = child("deep", b);
  child("x", deep);

  struct Case {
    std::string pattern;
    std::vector<std::string> found;  // name and parent name of each match
  };
  const Case cases[] = {
      {"a", {"a/"}},                            // whole-name match: not "ab"
      {"a.*", {"a/", "ab/"}},
      {"a/x", {"x/a"}},
      {"[ab]/x", {"x/a", "x/b"}},
      {"//x", {"x/a", "x/b", "x/deep"}},        // own children first, then subtree by subtree
      {"//deep/x", {"x/deep"}},
      {"b/.*/x", {"x/deep"}},
      {"x/..", {"x/a", "x/b"}},                // not the parents: the x one level down
      {"missing", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    root->enumerateChildren(c.pattern, [&](Node* n) {
      const Node* p = n->getParent();
      found.push_back(n->getName() + "/" + (p == root ? "" : p->getName()));
      return false;
    });
    EXPECT_EQ(c.found, found) << c.pattern;
  }

  int offered = 0;
  root->enumerateChildren("//x", [&](Node*) { return ++offered == 2; });
  EXPECT_EQ(2, offered);
}

// A search whose callback changes the tree: each match removed (so freed),
// children added beside each match (the list grows under the walk), each
// match moved to another parent, or the searched node itself let go (its
// parent held the only reference). The search offers what was there when it
// reached each list, skips what left meanwhile, and touches no freed memory.
TEST_F(NodeTest, ASearchMayChangeTheTreeItWalks) {
  struct Case {
    const char* name;
    std::function<void(Node* searched, Node* match, Node* elsewhere)> body;
    bool takesMatches;   // the matches leave the searched subtree
    bool freesSearched;  // nothing is left to look at afterwards
  };
  const Case cases[] = {
      {"removes each match", [](Node*, Node* match, Node*) { match->removeFromParent(); }, true, false},
      {"adds children beside each match",
       [](Node*, Node* match, Node*) {
         for (int i = 0; i < 8; ++i) match->getParent()->addChild(Node::create());
       },
       false, false},
      {"moves each match away",
       [](Node*, Node* match, Node* elsewhere) {
         match->retain();
         match->removeFromParent();
         elsewhere->addChild(match);
         match->release();
       },
       true, false},
      {"lets the searched node go", [](Node* searched, Node*, Node*) { searched->removeFromParent(); }, false, true},
  };
  for (const Case& c : cases) {
    for (const std::string pattern : {"dot", "//dot", "box/dot"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + pattern);
      Node* elsewhere = child("elsewhere");
      Node* searched = child("searched");
      Node* box = child("box", searched);
      for (int i = 0; i < 2; ++i) {
        child("dot", searched);
        child("dot", box);
      }
      size_t offered = 0;
      searched->enumerateChildren(pattern, [&](Node* match) {
        ++offered;
        c.body(searched, match, elsewhere);
        return false;
      });
      const size_t expected = pattern == "//dot" ? 4 : 2;
      EXPECT_EQ(offered, expected);
      if (!c.freesSearched) {
        size_t left = 0;
        searched->enumerateChildren("//dot", [&](Node*) { return ++left, false; });
        EXPECT_EQ(left, c.takesMatches ? 4 - expected : 4);
      }
      root->removeAllChildren();
    }
  }
}

TEST_F(NodeTest, AMalformedPatternIsRefusedWithoutThrowing) {
  child("a");
  int offered = 0;
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(root->enumerateChildren("a/[", [&](Node*) { return ++offered, false; }));
  EXPECT_NO_THROW(root->enumerateChildren("//(", [&](Node*) { return ++offered, false; }));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, offered);
  EXPECT_NE(std::string::npos, out.find("malformed pattern")) << out;
}

// --- visiting -------------------------------------------------------------

TEST_F(NodeTest, AStillFrameRecomputesNoMatrix) {
  Node* a = child("a");
  Node* b = child("b", a);
  child("c", b);
  a->setPosition(5, 5);
  visit();
  const uint64_t afterFirst = Node::getMatrixComputations();
  visit();
  EXPECT_EQ(afterFirst, Node::getMatrixComputations());

  // Moving the parent moves every descendant, though their own transforms stayed.
  const Mat4 before = b->getModelViewTransform();
  root->setPosition(100, 0);
  visit();
  const Mat4& after = b->getModelViewTransform();
  EXPECT_FLOAT_EQ(before.m[12] + 100, after.m[12]);
  EXPECT_EQ(1u, static_cast<LoggingNode*>(b->getChildByName("c"))->lastFlags & Node::FLAGS_TRANSFORM_DIRTY);
}

TEST_F(NodeTest, AnInvisibleParentHidesAndFreezesItsSubtree) {
  Node* a = child("a");
  child("b", a);
  visit();
  a->setVisible(false);
  root->setPosition(1, 1);
  drawn.clear();
  const uint64_t before = Node::getMatrixComputations();
  visit();
  EXPECT_EQ((std::vector<std::string>{}), drawn);
  // Only the root's own matrix was rebuilt.
  EXPECT_EQ(before + 2, Node::getMatrixComputations());
  a->setVisible(true);
  visit();
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), drawn);
}

TEST_F(NodeTest, ANormalizedPositionTakesEffectAfterTheFirstVisit) {
  root->setContentSize(Size(200, 100));
  Node* n = child("n");
  visit();
  visit();
  n->setNormalizedPosition(Vec2(0.5f, 0.25f));
  visit();
  EXPECT_POINT(Vec2(100, 25), n->getPosition());
  EXPECT_FLOAT_EQ(100, n->getModelViewTransform().m[12]);
  // A change of the parent's size carries through.
  root->setContentSize(Size(400, 100));
  visit();
  EXPECT_POINT(Vec2(200, 25), n->getPosition());
  // A plain position ends it.
  n->setPosition(1, 2);
  root->setContentSize(Size(10, 10));
  visit();
  EXPECT_POINT(Vec2(1, 2), n->getPosition());
}

// --- colour cascade ---------------------------------------------------------

TEST_F(NodeTest, OpacityCascades) {
  Node* parent = child("p");
  Node* full = child("full", parent);
  Node* part = child("part", parent);
  part->setOpacity(100);
  parent->setCascadeOpacityEnabled(true);
  parent->setOpacity(128);
  EXPECT_EQ(128, full->getDisplayedOpacity());
  EXPECT_EQ(50, part->getDisplayedOpacity());  // 100 x 128 / 255 = 50.19
  EXPECT_EQ(100, part->getOpacity());
  // A child added later takes the parent's value at once.
  Node* late = child("late", parent);
  EXPECT_EQ(128, late->getDisplayedOpacity());

  parent->setCascadeOpacityEnabled(false);
  EXPECT_EQ(255, full->getDisplayedOpacity());
  EXPECT_EQ(100, part->getDisplayedOpacity());
  EXPECT_EQ(128, parent->getDisplayedOpacity());
}

TEST_F(NodeTest, ColourCascadesAndTurningItOffLeavesTheParent) {
  Node* grand = child("g");
  Node* parent = child("p", grand);
  Node* kid = child("k", parent);
  grand->setCascadeColorEnabled(true);
  parent->setCascadeColorEnabled(true);
  kid->setColor(Color3B(200, 100, 255));
  grand->setColor(Color3B(128, 255, 0));
  EXPECT_EQ(Color3B(128, 255, 0), parent->getDisplayedColor());
  EXPECT_EQ(Color3B(100, 100, 0), kid->getDisplayedColor());  // 200 x 128 / 255 = 100.4

  parent->setCascadeColorEnabled(false);
  EXPECT_EQ(Color3B(128, 255, 0), parent->getDisplayedColor());
  EXPECT_EQ(Color3B(200, 100, 255), kid->getDisplayedColor());
}

// A colour hook run by a cascade may change the tree under the walk: take
// out the next sibling, the walking parent (its last holder let go), or add
// enough siblings to move the list. The cascade reaches each child still
// there once, none that left, and the new ones take the value at their add.
TEST_F(NodeTest, AColourHookThatChangesTheTreeLeavesTheCascadeWhole) {
  using test::ColourHookNode;
  struct Trigger {
    const char* name;
    std::function<void(Node*)> run;
    uint8_t opacity;  // what the children show afterwards
    Color3B colour;
  };
  const Trigger triggers[] = {
      {"opacity", [](Node* p) { p->setOpacity(100); }, 100, Color3B(10, 20, 30)},
      {"colour", [](Node* p) { p->setColor(Color3B(40, 50, 60)); }, 50, Color3B(40, 50, 60)},
      {"opacity off", [](Node* p) { p->setCascadeOpacityEnabled(false); }, 255, Color3B(10, 20, 30)},
      {"colour off", [](Node* p) { p->setCascadeColorEnabled(false); }, 50, Color3B::WHITE},
  };
  struct Tree {
    Node* grand;
    Node* parent;
    ColourHookNode* kids[3];
  };
  struct Body {
    const char* name;
    std::function<void(Tree&)> run;
    bool parentLeaves;
    int updates[3];  // colour hooks each child runs; -1: one or more
  };
  const Body bodies[] = {
      {"removes the next sibling", [](Tree& t) { t.parent->removeChild(t.kids[1]); }, false, {1, 0, 1}},
      {"removes every child", [](Tree& t) { t.parent->removeAllChildren(); }, false, {1, 0, 0}},
      {"lets the parent go", [](Tree& t) { t.grand->removeChild(t.parent); }, true, {1, 1, 1}},
      {"adds siblings",
       [](Tree& t) {
         for (int i = 0; i < 40; ++i) t.parent->addChild(Node::create());  // each add cascades again
       },
       false, {-1, -1, -1}},
  };
  for (const Trigger& trigger : triggers) {
    for (const Body& body : bodies) {
      SCOPED_TRACE(std::string(trigger.name) + ", " + body.name);
      Tree t;
      t.grand = Node::create();
      t.grand->retain();
      t.parent = Node::create();
      t.grand->addChild(t.parent);  // its only holder
      t.parent->setCascadeOpacityEnabled(true);
      t.parent->setCascadeColorEnabled(true);
      t.parent->setOpacity(50);
      t.parent->setColor(Color3B(10, 20, 30));
      for (ColourHookNode*& kid : t.kids) {
        kid = ColourHookNode::create();
        kid->retain();  // kept by the test to read afterwards
        t.parent->addChild(kid);
      }
      const int before[3] = {t.kids[0]->colourUpdates, t.kids[1]->colourUpdates, t.kids[2]->colourUpdates};
      Tree* tree = &t;
      t.kids[0]->hook = [tree, &body] { body.run(*tree); };
      test::drainReleasePool();  // the grandparent's is the parent's last reference
      if (body.parentLeaves) {
        trigger.run(t.parent);
      } else {
        RefHold keep(t.parent);
        trigger.run(t.parent);
        // Every child still listed shows the cascaded value.
        for (Node* kid : t.parent->getChildren()) {
          EXPECT_EQ(trigger.opacity, kid->getDisplayedOpacity());
          EXPECT_EQ(trigger.colour, kid->getDisplayedColor());
        }
      }
      for (int i = 0; i < 3; ++i) {
        if (body.updates[i] < 0) {
          EXPECT_LT(before[i], t.kids[i]->colourUpdates) << i;
        } else {
          EXPECT_EQ(before[i] + body.updates[i], t.kids[i]->colourUpdates) << i;
        }
      }
      for (ColourHookNode* kid : t.kids) kid->release();
      t.grand->release();
      test::drainReleasePool();
    }
  }
}

// --- life cycle, actions and timers -------------------------------------------

TEST_F(NodeTest, ActionsAndTimersOfANodeOutsideTheSceneWaitForEnter) {
  LoggingNode* n = child("n");
  CountingAction* action = CountingAction::create(100, 4);
  n->runAction(action);
  n->schedule(selectorOf(&LoggingNode::tick), 0);
  tick(0.1f);
  tick(0.1f);
  EXPECT_EQ(0, action->stepped);
  EXPECT_EQ(0, n->ticks);
  EXPECT_EQ(1u, n->getNumberOfRunningActions());
  EXPECT_EQ(action, n->getActionByTag(4));

  root->onEnter();
  EXPECT_TRUE(n->isRunning());
  tick(0.1f);  // a timer's first update only starts its count
  tick(0.1f);
  EXPECT_EQ(2, action->stepped);
  EXPECT_EQ(1, n->ticks);

  root->onExit();
  tick(0.1f);
  EXPECT_EQ(2, action->stepped);
  EXPECT_EQ(1, n->ticks);

  root->onEnter();
  tick(0.1f);
  EXPECT_EQ(3, action->stepped);

  // Cleanup ends them for good, also across a later enter.
  root->onExit();
  root->cleanup();
  root->onEnter();
  tick(0.1f);
  EXPECT_EQ(0u, n->getNumberOfRunningActions());
  EXPECT_EQ(2, n->ticks);
  EXPECT_EQ(3, action->stepped);
  EXPECT_EQ(nullptr, n->getActionByTag(4));
}

TEST_F(NodeTest, StoppingActionsByTagAndScheduleOnce) {
  root->onEnter();
  LoggingNode* n = child("n");
  CountingAction* keep = CountingAction::create(100, 1);
  keep->retain();
  n->runAction(keep);
  n->runAction(CountingAction::create(100, 2));
  n->stopActionByTag(2);
  EXPECT_EQ(1u, n->getNumberOfRunningActions());
  EXPECT_EQ(nullptr, n->getActionByTag(2));
  n->scheduleOnce(selectorOf(&LoggingNode::tick), 0);
  for (int i = 0; i < 4; ++i) tick(0.1f);
  EXPECT_EQ(1, n->ticks);
  EXPECT_EQ(4, keep->stepped);
  n->stopAllActions();
  keep->release();
}

TEST_F(NodeTest, ListenersFollowTheirNodesState) {
  struct Listener : EventListener {
    static Listener* create() {
      auto* l = new Listener();
      l->init(Type::CUSTOM, "ping", [](Event*) {});
      l->autorelease();
      return l;
    }
    bool checkAvailable() override { return EventListener::checkAvailable(); }
    Listener* clone() override { return create(); }
  };
  Node* n = child("n");
  Listener* listener = Listener::create();
  listener->retain();
  n->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, n);
  EXPECT_TRUE(listener->isPaused());
  root->onEnter();
  EXPECT_FALSE(listener->isPaused());
  root->onExit();
  EXPECT_TRUE(listener->isPaused());
  root->onEnter();
  // A node leaving the tree for good takes its listeners with it.
  n->removeFromParent();
  test::drainReleasePool();
  EXPECT_FALSE(listener->isRegistered());
  EXPECT_EQ(1u, listener->getReferenceCount());
  listener->release();
}

TEST_F(NodeTest, LifeCycleCallbacksMayAddAndRemoveChildren) {
  Node* parent = child("parent");
  Node* extra = nullptr;
  Node* first = child("first", parent);
  Node* second = child("second", parent);
  first->setOnEnterCallback([&] {
    if (!extra) {
      extra = Node::create();
      parent->addChild(extra);
    }
  });
  root->onEnter();
  ASSERT_NE(nullptr, extra);
  EXPECT_TRUE(extra->isRunning());
  EXPECT_TRUE(second->isRunning());

  // Exiting one child removes a sibling that has not exited yet: the sibling
  // is exited all the same and nothing freed is touched.
  second->retain();
  first->setOnExitCallback([&] { parent->removeChild(second); });
  root->onExit();
  EXPECT_FALSE(second->isRunning());
  EXPECT_EQ(nullptr, second->getParent());
  EXPECT_FALSE(first->isRunning());
  second->release();

  // Removing all children while a callback adds one keeps the new one whole.
  root->onEnter();
  Node* added = nullptr;
  first->setOnExitCallback([&] {
    if (!added) {
      added = Node::create();
      parent->addChild(added);
    }
  });
  parent->removeAllChildren();
  ASSERT_NE(nullptr, added);
  EXPECT_EQ(1u, parent->getChildrenCount());
  EXPECT_EQ(parent, added->getParent());
  EXPECT_EQ(added, parent->getChildren().at(0));
}

// A node whose enter leaves it not running: a subclass that does not reach
// the base. After `kGiveIn` enters it gives in and does, so a walk that asked
// it again would end and show the count instead of hanging.
constexpr int kGiveIn = 50;

class StubbornNode : public Node {
 public:
  static StubbornNode* create(std::vector<std::string>* log, const std::string& name) {
    auto* node = new StubbornNode();
    node->setName(name);
    node->_log = log;
    node->autorelease();
    return node;
  }
  void onEnter() override {
    _log->push_back(getName());
    if (++enters >= kGiveIn) Node::onEnter();
  }
  int enters = 0;

 private:
  std::vector<std::string>* _log = nullptr;
};

// A script engine that takes the enter event of every node it was asked
// about, until it gives in as the node above does.
class EnterTakingEngine : public ScriptEngineProtocol {
 public:
  explicit EnterTakingEngine(std::map<Node*, int>* enters) : _enters(enters) {}
  int getScriptType() override { return kScriptTypeProxy; }
  void removeScriptObjectByObject(Ref*) override {}
  void removeScriptHandler(int) override {}
  int sendEvent(ScriptEvent* event) override {
    auto* data = static_cast<NodeScriptData*>(event->data);
    if (*data->action != kNodeOnEnter) return 0;
    return ++(*_enters)[data->node] < kGiveIn ? 1 : 0;
  }
  void setCalledFromScript(bool) override {}
  bool isCalledFromScript() const override { return false; }

 private:
  std::map<Node*, int>* _enters;
};

TEST_F(NodeTest, EachChildIsEnteredOnceEvenWhenItDoesNotRun) {
  std::vector<std::string> log;
  std::map<Node*, int> scriptEnters;
  Node* parent = child("parent");
  StubbornNode* stubborn = StubbornNode::create(&log, "stubborn");
  StubbornNode* added = StubbornNode::create(&log, "added");
  added->retain();
  Node* plain = child("plain", parent);
  parent->addChild(stubborn);
  // Nodes made while the engine is installed have its script kind.
  ScriptEngineManager::getInstance()->setScriptEngine(new EnterTakingEngine(&scriptEnters));
  Node* scripted = Node::create();
  scripted->setOnEnterCallback([&] { log.push_back("scripted"); });
  parent->addChild(scripted);
  // A child added during the walk, one that does not run either.
  plain->setOnEnterCallback([&] {
    log.push_back("plain");
    if (!added->getParent()) parent->addChild(added);
  });
  root->onEnter();
  ScriptEngineManager::destroyInstance();

  EXPECT_EQ(log, (std::vector<std::string>{"plain", "stubborn", "scripted", "added"}));
  EXPECT_EQ(stubborn->enters, 1);
  EXPECT_EQ(added->enters, 1);
  EXPECT_EQ(scriptEnters[scripted], 1);
  EXPECT_FALSE(stubborn->isRunning());
  EXPECT_FALSE(scripted->isRunning());
  EXPECT_TRUE(plain->isRunning());
  EXPECT_TRUE(parent->isRunning());
  added->release();
}

// A child entered, then removed (so exited) and added back by a later
// sibling's enter, runs again once its parent does.
TEST_F(NodeTest, AChildRemovedAndAddedBackDuringTheWalkIsEnteredAgain) {
  Node* parent = child("parent");
  Node* first = child("first", parent);
  Node* second = child("second", parent);
  int firstEnters = 0;
  first->setOnEnterCallback([&] { ++firstEnters; });
  second->setOnEnterCallback([&] {
    first->retain();
    parent->removeChild(first, false);
    parent->addChild(first);
    first->release();
  });
  root->onEnter();
  EXPECT_EQ(firstEnters, 2);
  EXPECT_TRUE(first->isRunning());
  EXPECT_TRUE(second->isRunning());
}

TEST_F(NodeTest, AChildRemovingItselfWhileExitingIsDetachedOnce) {
  root->onEnter();
  Node* n = child("n");
  n->retain();
  n->setOnExitCallback([&] { n->removeFromParent(); });
  n->runAction(CountingAction::create(100));
  root->removeChild(n);
  EXPECT_EQ(0u, root->getChildrenCount());
  EXPECT_EQ(nullptr, n->getParent());
  EXPECT_EQ(0u, n->getNumberOfRunningActions());
  test::drainReleasePool();
  EXPECT_EQ(1u, n->getReferenceCount());
  n->release();
}

// Runs `ahead` once at the start of its onExit, ahead of Node's, as an
// override doing its own work would.
class WorkAheadNode : public Node {
 public:
  static WorkAheadNode* create() {
    auto* node = new WorkAheadNode();
    node->autorelease();
    return node;
  }
  void onExit() override {
    std::function<void()> work;
    work.swap(ahead);
    if (work) work();
    Node::onExit();
  }
  std::function<void()> ahead;
};

// A node that leaves its parent from its own exit (its callback, or an
// override's work ahead of Node's), while an ancestor's exit walks it, is
// exited once: it and its child hear one exit each, and moved to another
// node it stays there.
TEST_F(NodeTest, ANodeLeavingFromItsOwnExitExitsOnce) {
  root->onEnter();
  for (const bool inOverride : {false, true}) {
    for (const bool moveElsewhere : {false, true}) {
      SCOPED_TRACE(std::string(inOverride ? "override" : "callback") + (moveElsewhere ? ", moved" : ", taken out"));
      Node* holder = child("holder");
      WorkAheadNode* n = WorkAheadNode::create();
      holder->addChild(n);
      Node* inner = child("inner", n);
      Node* elsewhere = Node::create();
      int exits = 0;
      int innerExits = 0;
      auto leave = [&] {
        RefHold hold(n);
        n->removeFromParent();
        if (moveElsewhere && !n->getParent()) elsewhere->addChild(n);
      };
      n->setOnExitCallback([&] {
        ++exits;
        if (!inOverride) leave();
      });
      if (inOverride) n->ahead = leave;
      inner->setOnExitCallback([&] { ++innerExits; });
      root->removeChild(holder);
      EXPECT_EQ(exits, 1);
      EXPECT_EQ(innerExits, 1);
      EXPECT_FALSE(n->isRunning());
      EXPECT_FALSE(inner->isRunning());
      EXPECT_EQ(n->getParent(), moveElsewhere ? elsewhere : nullptr);
    }
  }
}

// A node put back while it leaves (its child, exiting, puts it back on the
// parent it is leaving): the put-back came later and stands. The node ends on
// the parent and running, its child too, its actions stepping and its
// listeners awake; through the exit callback or an override's work alike.
TEST_F(NodeTest, ANodePutBackWhileItLeavesEndsOnItsParentRunning) {
  root->onEnter();
  for (const bool inOverride : {false, true}) {
    SCOPED_TRACE(inOverride ? "put back by an override" : "put back by the exit callback");
    Node* panel = child("panel");
    WorkAheadNode* inner = WorkAheadNode::create();
    panel->addChild(inner);
    CountingAction* turning = CountingAction::create(100);
    panel->runAction(turning);
    EventListenerCustom* touches = EventListenerCustom::create("ping", [](EventCustom*) {});
    panel->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, panel);
    bool done = false;
    auto putBack = [&] {
      if (done) return;
      done = true;
      panel->retain();
      panel->removeFromParentAndCleanup(false);
      root->addChild(panel);
      panel->release();
    };
    if (inOverride) inner->ahead = putBack;
    else inner->setOnExitCallback(putBack);

    panel->removeFromParentAndCleanup(false);
    EXPECT_TRUE(done);
    EXPECT_EQ(panel->getParent(), root);
    EXPECT_TRUE(panel->isRunning());
    EXPECT_TRUE(inner->isRunning());
    EXPECT_FALSE(touches->isPaused());
    const int before = turning->stepped;
    tick(0.1f);
    EXPECT_EQ(turning->stepped, before + 1);
    root->removeAllChildren();
  }
}

// The other way round: a node taken out while it enters (its child's enter
// removes it) ends out and not running, its actions and listeners asleep.
TEST_F(NodeTest, ANodeTakenOutWhileItEntersEndsOutAndNotRunning) {
  root->onEnter();
  Node* panel = Node::create();
  panel->retain();
  Node* inner = Node::create();
  panel->addChild(inner);
  CountingAction* turning = CountingAction::create(100);
  panel->runAction(turning);
  EventListenerCustom* touches = EventListenerCustom::create("ping", [](EventCustom*) {});
  panel->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, panel);
  bool done = false;
  inner->setOnEnterCallback([&] {
    if (done) return;
    done = true;
    panel->removeFromParentAndCleanup(false);
  });

  root->addChild(panel);
  EXPECT_TRUE(done);
  EXPECT_EQ(panel->getParent(), nullptr);
  EXPECT_FALSE(panel->isRunning());
  EXPECT_FALSE(inner->isRunning());
  EXPECT_TRUE(touches->isPaused());
  tick(0.1f);
  EXPECT_EQ(turning->stepped, 0);
  panel->cleanup();  // the action manager holds it while it has actions
  panel->release();
}

// A child that, in its own enter (after the base's), takes itself out and is
// added back to its parent, which is still entering: it runs once the parent does.
TEST_F(NodeTest, AChildReaddedInItsOwnEnterRunsWithItsParent) {
  struct Readding : Node {
    void onEnter() override {
      Node::onEnter();
      if (done) return;
      done = true;
      Node* parent = getParent();
      retain();
      removeFromParentAndCleanup(false);
      parent->addChild(this);
      release();
    }
    bool done = false;
  };
  Node* parent = child("parent");
  auto* readding = new Readding();
  parent->addChild(readding);
  readding->release();
  root->onEnter();
  EXPECT_TRUE(readding->done);
  EXPECT_EQ(readding->getParent(), parent);
  EXPECT_TRUE(parent->isRunning());
  EXPECT_TRUE(readding->isRunning());
}

// A life-cycle callback that replaces itself goes on using its own captures.
TEST_F(NodeTest, ALifeCycleCallbackMayReplaceItselfAndUseItsCaptures) {
  root->onEnter();
  Node* n = child("n");
  const std::string word(64, 'w');
  std::string heard;
  n->setOnExitCallback([n, word, &heard] {
    n->setOnExitCallback(nullptr);
    heard = word;
  });
  root->removeChild(n);
  EXPECT_EQ(heard, word);
}

// Counts its timer's calls somewhere that outlives it.
class CountingTimerNode : public Node {
 public:
  explicit CountingTimerNode(int* calls) : _calls(calls) {}
  void tick(float) { ++*_calls; }

 private:
  int* _calls;
};

TEST_F(NodeTest, AReleasedNodeWithTimersIsNeverCalledBack) {
  root->onEnter();
  int calls = 0;
  auto* n = new CountingTimerNode(&calls);
  root->addChild(n);
  n->schedule(selectorOf(&CountingTimerNode::tick), 0);
  tick(0.1f);
  tick(0.1f);
  ASSERT_GT(calls, 0);          // the timer is armed
  const int before = calls;
  root->removeChild(n, false);  // no cleanup: the timer stays
  const SelSchedule selector = selectorOf(&CountingTimerNode::tick);
  const void* gone = n;
  n->release();                 // the node is gone
  EXPECT_FALSE(root->getScheduler()->isScheduled(selector, static_cast<Ref*>(const_cast<void*>(gone))));
  tick(0.1f);
  EXPECT_EQ(calls, before);
}

// A timer or per-frame update that takes its own node out of the tree, then
// goes on in its node.
class LeavingTimerNode : public Node {
 public:
  void leave(float) {
    removeFromParent();
    ++ticks;
  }
  void update(float dt) override { leave(dt); }
  int ticks = 0;
};

TEST_F(NodeTest, ATimerOrUpdateMayTakeItsOwnNodeOut) {
  for (const bool perFrame : {false, true}) {
    SCOPED_TRACE(perFrame ? "per-frame update" : "timer");
    root->onEnter();
    auto* n = new LeavingTimerNode();
    root->addChild(n);
    n->release();  // the parent holds it alone
    if (perFrame) root->getScheduler()->scheduleUpdate(n, 0, false);
    else n->schedule(selectorOf(&LeavingTimerNode::leave), 0);
    tick(0.1f);  // a timer's first update only starts its count
    tick(0.1f);  // the node goes once its call returns (the sanitizer build checks this)
    EXPECT_EQ(root->getChildrenCount(), 0u);
    tick(0.1f);
  }
}

TEST_F(NodeTest, ReplacingServicesDropsTheOldEntries) {
  root->onEnter();
  Node* n = child("n");
  n->runAction(CountingAction::create(100));
  ActionManager* other = new ActionManager();
  ActionManager* old = n->getActionManager();
  n->setActionManager(other);
  EXPECT_EQ(0u, old->getNumberOfRunningActionsInTarget(n));
  n->runAction(CountingAction::create(100));
  EXPECT_EQ(1u, other->getNumberOfRunningActionsInTarget(n));
  n->stopAllActions();
  n->setActionManager(old);
  other->release();
}

TEST_F(NodeTest, PhysicsBodiesPinTheAnchorToTheCentre) {
  Node* n = child("n");
  PhysicsWorld world;
  PhysicsBody* first = PhysicsBody::create();
  world.addBody(first);
  n->setPhysicsBody(first);
  EXPECT_POINT(Vec2(0.5f, 0.5f), n->getAnchorPoint());
  n->setAnchorPoint(Vec2(0, 0));
  EXPECT_POINT(Vec2(0.5f, 0.5f), n->getAnchorPoint());
  // A new body takes the old one's place in its world.
  PhysicsBody* second = PhysicsBody::create();
  n->setPhysicsBody(second);
  EXPECT_EQ(nullptr, first->getWorld());
  EXPECT_EQ(&world, second->getWorld());
  n->setPhysicsBody(nullptr);
  n->setAnchorPoint(Vec2(0, 0));
  EXPECT_POINT(Vec2(0, 0), n->getAnchorPoint());
}

TEST_F(NodeTest, Description) { EXPECT_EQ("<Node | Tag = -1", root->description()); }

}  // namespace
}  // namespace vane
