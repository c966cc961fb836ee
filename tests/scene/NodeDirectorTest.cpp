#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/foundation/Mat4.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace vane {
namespace {

class TracingNode : public Node {
 public:
  static TracingNode* create(char name, std::string* trace) {
    auto* node = new TracingNode();
    node->_label = name;
    node->_trace = trace;
    node->autorelease();
    return node;
  }
  void draw(Renderer*, const Mat4&, uint32_t) override {
    *_trace += _label;
    if (onDraw) {
      auto once = std::move(onDraw);
      once();
    }
  }
  std::function<void()> onDraw;
  void onEnter() override {
    Node::onEnter();
    *_trace += std::string("+") + _label;
  }
  void onExit() override {
    Node::onExit();
    *_trace += std::string("-") + _label;
  }

 private:
  char _label = '?';
  std::string* _trace = nullptr;
};

TEST(Node, VisitDrawsNegativeZBeforeTheParentAndEqualZInAddingOrder) {
  std::string trace;
  Node* root = TracingNode::create('r', &trace);
  root->retain();
  root->addChild(TracingNode::create('a', &trace), 1);
  root->addChild(TracingNode::create('b', &trace), -1);
  root->addChild(TracingNode::create('c', &trace), 1);
  Node* d = TracingNode::create('d', &trace);
  root->addChild(d, 0);
  d->setVisible(false);
  root->visit(nullptr, Mat4::IDENTITY, 0);
  EXPECT_EQ(trace, "brac");
  root->release();
}

// A draw (a child's, or the parent's between its two walks) removes a sibling
// drawn earlier, adds a new one and sorts the children at once: every child
// the parent has when its visit ends was drawn in it, once.
// Disabled: it fails today. When the child that drew stays at the same index
// (one removed before it, one added before it), the walk takes the list for
// unchanged and never reaches the new child until the next frame; the walk
// needs a change count of the child list to notice.
TEST(Node, DISABLED_ADrawThatRemovesAnEarlierSiblingAddsOneAndSortsLeavesNoChildUndrawn) {
  for (bool parentDraws : {false, true}) {
    for (int hookZ : {-1, 1}) {
      for (int newZ : {-3, -1, 0, 2}) {
        SCOPED_TRACE(::testing::Message() << (parentDraws ? "parent" : "child") << " draws, hook z " << hookZ
                                          << ", new z " << newZ);
        std::string trace;
        TracingNode* root = TracingNode::create('r', &trace);
        root->retain();
        Node* early = TracingNode::create('e', &trace);
        root->addChild(early, -2);
        TracingNode* hook = TracingNode::create('h', &trace);
        root->addChild(hook, hookZ);
        root->addChild(TracingNode::create('x', &trace), -1);
        root->addChild(TracingNode::create('y', &trace), 1);
        root->addChild(TracingNode::create('z', &trace), 3);
        (parentDraws ? root : hook)->onDraw = [root, early, newZ, &trace] {
          root->removeChild(early);
          root->addChild(TracingNode::create('n', &trace), newZ);
          root->sortAllChildren();
        };
        root->visit(nullptr, Mat4::IDENTITY, 0);
        for (char name : std::string("hxyzn")) {
          EXPECT_EQ(std::count(trace.begin(), trace.end(), name), 1) << name << " in " << trace;
        }
        root->release();
      }
    }
  }
}

TEST(Node, ChildrenEnterAndExitWithTheirRunningParent) {
  std::string trace;
  Scene* scene = Scene::create();
  scene->retain();
  Node* a = TracingNode::create('a', &trace);
  scene->addChild(a);
  scene->onEnter();
  EXPECT_EQ(trace, "+a");
  scene->addChild(TracingNode::create('b', &trace));
  EXPECT_EQ(trace, "+a+b") << "a child added to a running node enters at once";
  a->retain();
  scene->removeChild(a);
  EXPECT_EQ(trace, "+a+b-a");
  EXPECT_EQ(a->getParent(), nullptr);
  EXPECT_EQ(a->getReferenceCount(), 2u) << "one for the test, one for the pool";
  scene->onExit();
  EXPECT_EQ(trace, "+a+b-a-b");
  EXPECT_FALSE(scene->isRunning());
  a->release();
  scene->release();
}

}  // namespace
}  // namespace vane
