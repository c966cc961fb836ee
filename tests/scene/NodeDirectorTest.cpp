#include <gtest/gtest.h>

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
  void draw(Renderer*, const Mat4&, uint32_t) override { *_trace += _label; }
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
