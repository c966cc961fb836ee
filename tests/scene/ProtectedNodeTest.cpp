// Protected children (drawn, entered and coloured with their node, hidden from
// the ordinary child operations) and node components.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ScriptEngine.h"
#include "support/RecordingScriptEngine.h"
#include "engine/scene/Component.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/Scene.h"

namespace vane {
namespace {

using test::LoggingNode;

class LoggingProtectedNode : public ProtectedNode {
 public:
  static LoggingProtectedNode* create(std::vector<std::string>* log) {
    auto* node = new LoggingProtectedNode();
    node->_log = log;
    node->autorelease();
    return node;
  }
  void draw(Renderer*, const Mat4&, uint32_t) override { _log->push_back("self"); }

 private:
  std::vector<std::string>* _log = nullptr;
};

class ProtectedNodeTest : public test::WindowTest {};

TEST_F(ProtectedNodeTest, DrawOrderInterleavesOrdinaryAndProtectedChildren) {
  std::vector<std::string> log;
  auto* node = LoggingProtectedNode::create(&log);
  node->retain();
  // Added in an order that the sort has to undo.
  node->addChild(LoggingNode::create("ordinary+1", &log), 1);
  node->addProtectedChild(LoggingNode::create("protected+1", &log), 1);
  node->addProtectedChild(LoggingNode::create("protected-1", &log), -1);
  node->addChild(LoggingNode::create("ordinary-1", &log), -1);
  node->visit(driver->director()->getRenderer(), Mat4::IDENTITY, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"ordinary-1", "protected-1", "self", "protected+1", "ordinary+1"}));
  // After its visit it sorts first among equal siblings.
  EXPECT_EQ(node->getOrderOfArrival(), 0);
  node->release();
}

// A node whose draw runs a hook (a draw override that changes the tree).
class DrawHookNode : public LoggingNode {
 public:
  static DrawHookNode* create(const std::string& name, std::vector<std::string>* log) {
    auto* node = new DrawHookNode();
    node->setName(name);
    node->_hookLog = log;
    node->autorelease();
    return node;
  }
  void draw(Renderer*, const Mat4&, uint32_t) override {
    _hookLog->push_back(getName());
    const std::function<void()> hook = onDraw;
    if (hook) hook();
  }
  std::function<void()> onDraw;

 private:
  std::vector<std::string>* _hookLog = nullptr;
};

// A child's draw that removes itself (its own children still to visit) or an
// earlier sibling, in an ordinary node's list and in both lists of a
// protected node: the visit goes on with the children still there, each drawn
// once, and the child that left stays alive until its visit is done.
TEST_F(ProtectedNodeTest, ADrawThatRemovesItselfOrAnEarlierSiblingLeavesTheVisitWhole) {
  enum class List { kPlainNode, kOrdinary, kProtected };
  enum class Removes { kItself, kEarlierSibling };
  for (List list : {List::kPlainNode, List::kOrdinary, List::kProtected}) {
    for (Removes removes : {Removes::kItself, Removes::kEarlierSibling}) {
      SCOPED_TRACE(std::string(list == List::kPlainNode ? "plain node" : list == List::kOrdinary ? "ordinary" : "protected") +
                   (removes == Removes::kItself ? ", itself" : ", earlier sibling"));
      std::vector<std::string> log;
      ProtectedNode* protectedParent = list == List::kPlainNode ? nullptr : LoggingProtectedNode::create(&log);
      Node* parent = protectedParent ? static_cast<Node*>(protectedParent) : Node::create();
      parent->retain();
      auto add = [&](Node* child) {
        if (list == List::kProtected) protectedParent->addProtectedChild(child);
        else parent->addChild(child);
      };
      auto remove = [&](Node* child) {
        if (list == List::kProtected) protectedParent->removeProtectedChild(child);
        else parent->removeChild(child);
      };
      Node* first = LoggingNode::create("first", &log);
      DrawHookNode* hook = DrawHookNode::create("hook", &log);
      hook->addChild(LoggingNode::create("hook's child", &log));
      add(first);
      add(hook);
      add(LoggingNode::create("last", &log));
      hook->onDraw = [&, hook, first] { remove(removes == Removes::kItself ? hook : first); };
      test::drainReleasePool();  // the parent holds its children's only references
      parent->visit(driver->director()->getRenderer(), Mat4::IDENTITY, 0);
      std::vector<std::string> expected = {"first", "hook", "hook's child", "last"};
      if (protectedParent) expected.insert(expected.begin(), "self");
      EXPECT_EQ(log, expected);
      parent->release();
    }
  }
}

TEST_F(ProtectedNodeTest, OrdinaryChildOperationsLeaveProtectedChildrenAlone) {
  std::vector<std::string> log;
  auto* node = LoggingProtectedNode::create(&log);
  Scene* scene = Scene::create();
  scene->addChild(node);
  driver->show(scene);

  auto* inner = LoggingNode::create("inner", &log);
  inner->setTag(5);
  node->addProtectedChild(inner);
  EXPECT_TRUE(inner->isRunning()) << "added to a running node, so entered";
  EXPECT_EQ(inner->getParent(), node);
  node->addChild(Node::create());
  EXPECT_EQ(node->getChildrenCount(), 1u);
  node->removeAllChildren();
  EXPECT_EQ(node->getProtectedChildByTag(5), inner);
  EXPECT_EQ(node->getChildByTag(5), nullptr);

  // Exits with its node and comes back with it.
  inner->retain();
  node->retain();
  node->removeFromParent();
  EXPECT_FALSE(inner->isRunning());
  scene->addChild(node);
  EXPECT_TRUE(inner->isRunning());
  node->removeProtectedChildByTag(5);
  EXPECT_EQ(node->getProtectedChildByTag(5), nullptr);
  EXPECT_FALSE(inner->isRunning());
  EXPECT_EQ(inner->getParent(), nullptr);
  inner->release();
  node->release();
}

TEST_F(ProtectedNodeTest, ColourAndOpacityCascadeIntoProtectedChildren) {
  auto* node = ProtectedNode::create();
  node->retain();
  auto* inner = Node::create();
  node->addProtectedChild(inner);
  node->setCascadeOpacityEnabled(true);
  node->setCascadeColorEnabled(true);
  node->setOpacity(128);
  node->setColor(Color3B(255, 0, 0));
  EXPECT_EQ(inner->getDisplayedOpacity(), 128);
  EXPECT_EQ(inner->getDisplayedColor(), Color3B(255, 0, 0));
  node->setCascadeOpacityEnabled(false);
  node->setCascadeColorEnabled(false);
  EXPECT_EQ(inner->getDisplayedOpacity(), 255);
  EXPECT_EQ(inner->getDisplayedColor(), Color3B::WHITE);
  node->release();
}

// A protected child's colour hook that takes out the next protected child
// or lets the node go: the cascade passes over the one that left and ends
// whole; the ordinary children still get the value.
TEST_F(ProtectedNodeTest, AColourHookThatChangesTheProtectedListLeavesTheCascadeWhole) {
  using test::ColourHookNode;
  const struct {
    const char* name;
    bool letNodeGo;
  } cases[] = {{"removes the next protected child", false}, {"lets the node go", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node* holder = Node::create();
    holder->retain();
    auto* node = ProtectedNode::create();
    holder->addChild(node);  // its only holder
    node->setCascadeOpacityEnabled(true);
    ColourHookNode* kids[3];
    for (ColourHookNode*& kid : kids) {
      kid = ColourHookNode::create();
      kid->retain();
      node->addProtectedChild(kid);
    }
    ColourHookNode* ordinary = ColourHookNode::create();
    ordinary->retain();
    node->addChild(ordinary);
    const int before[3] = {kids[0]->colourUpdates, kids[1]->colourUpdates, kids[2]->colourUpdates};
    const bool letGo = c.letNodeGo;
    kids[0]->hook = [=] {
      if (letGo) {
        holder->removeChild(node);
      } else {
        node->removeProtectedChild(kids[1]);
      }
    };
    test::drainReleasePool();  // the holder's is the node's last reference
    node->setOpacity(100);
    EXPECT_EQ(before[0] + 1, kids[0]->colourUpdates);
    EXPECT_EQ(before[1] + (letGo ? 1 : 0), kids[1]->colourUpdates);
    EXPECT_EQ(before[2] + 1, kids[2]->colourUpdates);
    EXPECT_EQ(100, kids[2]->getDisplayedOpacity());
    EXPECT_EQ(100, ordinary->getDisplayedOpacity());
    for (ColourHookNode* kid : kids) kid->release();
    ordinary->release();
    holder->release();
    test::drainReleasePool();
  }
}

// The callbacks of a protected child may let the protected node go (remove
// it from its only parent) while the node adds or removes that child: the
// node stays until the call is done, and the child ends out and not running.
TEST_F(ProtectedNodeTest, AChildsCallbacksMayLetTheNodeGoWhileItAddsOrRemovesTheChild) {
  enum Step { kAdd, kRemove, kRemoveAll };
  for (const Step step : {kAdd, kRemove, kRemoveAll}) {
    SCOPED_TRACE(step == kAdd ? "add" : step == kRemove ? "remove" : "remove all");
    Scene* scene = Scene::create();
    driver->show(scene);
    auto* node = ProtectedNode::create();
    scene->addChild(node);
    Node* child = Node::create();
    child->retain();
    if (step != kAdd) node->addProtectedChild(child);
    auto letGo = [node] { node->removeFromParent(); };
    if (step == kAdd) child->setOnEnterCallback(letGo);
    else child->setOnExitCallback(letGo);
    driver->runFrames(1);  // the scene holds the node's only reference now

    if (step == kAdd) node->addProtectedChild(child);
    else if (step == kRemove) node->removeProtectedChild(child);
    else node->removeAllProtectedChildren();
    test::drainReleasePool();
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->getReferenceCount(), 1u);
    child->release();
  }
}

// A child whose own enter moves its node under another running parent, or
// whose own exit puts the node back under one: the child runs exactly when
// it is below the running scene, in either list, its actions going on.
TEST_F(ProtectedNodeTest, AChildThatMovesItsNodeFromItsOwnHookRunsWithIt) {
  enum class List { kOrdinary, kProtected };
  enum class Hook { kEnter, kExit };
  for (List list : {List::kOrdinary, List::kProtected}) {
    for (Hook hook : {Hook::kEnter, Hook::kExit}) {
      SCOPED_TRACE(std::string(list == List::kOrdinary ? "ordinary" : "protected") +
                   (hook == Hook::kEnter ? ", enter" : ", exit"));
      Scene* scene = Scene::create();
      driver->show(scene);
      Node* from = Node::create();
      Node* to = Node::create();
      scene->addChild(to);
      if (hook == Hook::kExit) scene->addChild(from);
      from->retain();
      auto* node = ProtectedNode::create();
      from->addChild(node);
      Node* child = Node::create();
      auto* action = test::CountingAction::create(1000);
      action->retain();
      child->runAction(action);
      if (list == List::kProtected) node->addProtectedChild(child);
      else node->addChild(child);
      // Once: the child leaves again with this case's scene.
      auto moved = std::make_shared<bool>(false);
      auto move = [moved, node, to] {
        if (*moved) return;
        *moved = true;
        RefHold hold(node);
        node->removeFromParentAndCleanup(false);  // moved: its actions go with it
        to->addChild(node);
      };
      if (hook == Hook::kEnter) child->setOnEnterCallback(move);
      else child->setOnExitCallback(move);

      if (hook == Hook::kEnter) scene->addChild(from);
      else from->removeFromParent();
      ASSERT_TRUE(*moved);
      EXPECT_EQ(node->getParent(), to);
      EXPECT_TRUE(node->isRunning());
      EXPECT_TRUE(child->isRunning());
      const int stepped = action->stepped;
      driver->runFrames(2);
      EXPECT_GT(action->stepped, stepped) << "its actions go on";
      action->release();
      from->release();
      scene->removeAllChildrenWithCleanup(true);
    }
  }
}

// Removing all protected children while one's exit callback adds another:
// the new one stays, listed once and naming the node; the node outlives it.
TEST_F(ProtectedNodeTest, AChildAddedWhileAllAreRemovedStaysListed) {
  Scene* scene = Scene::create();
  driver->show(scene);
  auto* node = ProtectedNode::create();
  scene->addChild(node);
  Node* leaving = Node::create();
  node->addProtectedChild(leaving);
  node->addProtectedChild(Node::create());
  Node* added = Node::create();
  leaving->setOnExitCallback([node, added] { node->addProtectedChild(added); });
  node->removeAllProtectedChildren();
  ASSERT_EQ(node->getProtectedChildren().size(), 1u);
  EXPECT_EQ(node->getProtectedChildren().at(0), added);
  EXPECT_EQ(added->getParent(), node);
  EXPECT_TRUE(added->isRunning());
}

// The node leaves; an ordinary child's exit callback removes a protected
// child meanwhile: that child is exited all the same, so nothing runs out of
// the scene and its actions stop stepping.
TEST_F(ProtectedNodeTest, AProtectedChildRemovedWhileItsNodeLeavesIsExited) {
  Scene* scene = Scene::create();
  driver->show(scene);
  auto* node = ProtectedNode::create();
  scene->addChild(node);
  Node* ordinary = Node::create();
  node->addChild(ordinary);
  Node* inner = Node::create();
  inner->retain();
  node->addProtectedChild(inner);
  auto* turning = test::CountingAction::create(1000);
  inner->runAction(turning);
  ordinary->setOnExitCallback([node, inner] { node->removeProtectedChild(inner, false); });
  node->retain();
  node->removeFromParentAndCleanup(false);
  EXPECT_EQ(inner->getParent(), nullptr);
  EXPECT_FALSE(inner->isRunning());
  const int stepped = turning->stepped;
  driver->runFrames(2);
  EXPECT_EQ(turning->stepped, stepped);
  inner->cleanup();
  inner->release();
  node->release();
}

// A protected child's setLocalZOrder re-sorts the protected list.
TEST_F(ProtectedNodeTest, AProtectedChildsNewZReordersItsList) {
  std::vector<std::string> log;
  auto* node = LoggingProtectedNode::create(&log);
  node->retain();
  LoggingNode* a = LoggingNode::create("a", &log);
  node->addProtectedChild(a, 1);
  node->addProtectedChild(LoggingNode::create("b", &log), 2);
  node->visit(driver->director()->getRenderer(), Mat4::IDENTITY, 0);
  a->setLocalZOrder(3);
  log.clear();
  node->visit(driver->director()->getRenderer(), Mat4::IDENTITY, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"self", "b", "a"}));
  node->release();
}

// With a proxy-kind engine the protected node asks first, through the
// sender that leaves a from-script call's flag set; a true answer ends its
// enter: the node and its protected children stay out of the scene.
TEST_F(ProtectedNodeTest, AScriptEngineMayTakeTheEnterEvent) {
  struct Case {
    const char* name;
    int answer;
    bool fromScript;
    std::vector<std::string> events;
    bool runs;
  };
  const Case cases[] = {
      // The node's own ask, then the one every proxy-kind node makes; the
      // scene's transition has finished, so that event (2) follows.
      {"the engine declines", 0, false, {"node:0", "node:0", "node:2"}, true},
      {"the engine takes it", 1, false, {"node:0", "node:2"}, false},
      // The flag stays for the node's own ask, which clears it and sends nothing.
      {"called from script", 1, true, {"node:2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene* scene = Scene::create();
    driver->show(scene);
    Node* inner = Node::create();  // made before the engine: no script kind
    std::vector<std::string> events;
    ScriptEngineManager::getInstance()->setScriptEngine(new test::RecordingScriptEngine(c.answer, c.fromScript, &events));
    auto* node = ProtectedNode::create();
    node->setName("node");
    node->addProtectedChild(inner);
    scene->addChild(node);
    ScriptEngineManager::getInstance()->removeScriptEngine();
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(node->isRunning(), c.runs);
    EXPECT_EQ(inner->isRunning(), c.runs);
    node->removeFromParent();
  }
}

class CountingComponent : public Component {
 public:
  static CountingComponent* create(const std::string& name, std::string* trace) {
    auto* component = new CountingComponent(name);
    component->_trace = trace;
    component->autorelease();
    return component;
  }
  void onAdd() override { *_trace += "+" + getName(); }
  void onRemove() override { *_trace += "-" + getName(); }
  void update(float) override {
    *_trace += "u" + getName();
    ++updates;
  }
  int updates = 0;

 private:
  explicit CountingComponent(const std::string& name) : Component(name) {}
  std::string* _trace = nullptr;
};

TEST_F(ProtectedNodeTest, ComponentsRunWithTheirOwnersUpdate) {
  std::string trace;
  Scene* scene = Scene::create();
  Node* owner = Node::create();
  scene->addChild(owner);
  driver->show(scene);

  auto* first = CountingComponent::create("a", &trace);
  EXPECT_TRUE(owner->addComponent(first));
  EXPECT_FALSE(owner->addComponent(CountingComponent::create("a", &trace))) << "a second 'a' is refused";
  EXPECT_EQ(owner->getComponent("a"), first);
  EXPECT_EQ(first->getOwner(), owner);
  EXPECT_EQ(trace, "+a");

  driver->director()->getScheduler()->scheduleUpdate(owner, 0, false);
  driver->runFrames(3);
  EXPECT_EQ(first->updates, 3);

  EXPECT_FALSE(owner->removeComponent("missing"));
  first->retain();
  owner->removeAllComponents();
  EXPECT_EQ(first->getOwner(), nullptr);
  EXPECT_EQ(owner->getComponent("a"), nullptr);
  driver->runFrames(2);
  EXPECT_EQ(first->updates, 3) << "removeAll also stops the owner's update";
  EXPECT_EQ(first->getReferenceCount(), 1u);
  first->release();

  auto* second = CountingComponent::create("b", &trace);
  EXPECT_TRUE(owner->addComponent(second));
  EXPECT_TRUE(owner->removeComponent("b"));
  EXPECT_EQ(trace, "+auauaua-a+b-b");
}

TEST_F(ProtectedNodeTest, ANodesEndRunsEachComponentsRemoveHook) {
  std::string trace;
  Node* owner = Node::create();
  owner->retain();
  auto* kept = CountingComponent::create("k", &trace);
  kept->retain();  // outlives its owner
  owner->addComponent(kept);
  owner->addComponent(CountingComponent::create("g", &trace));
  trace.clear();
  owner->release();
  test::drainReleasePool();
  EXPECT_NE(trace.find("-k"), std::string::npos) << trace;
  EXPECT_NE(trace.find("-g"), std::string::npos) << trace;
  EXPECT_EQ(trace.size(), 4u) << trace;
  EXPECT_EQ(kept->getOwner(), nullptr);
  EXPECT_EQ(kept->getReferenceCount(), 1u);
  kept->release();
}

// A remove hook that removes its own component while the node ends (or while
// all are removed) finds nothing left to remove: the map being walked stays whole.
class SelfRemovingComponent : public Component {
 public:
  static SelfRemovingComponent* create(const std::string& name, std::string* trace) {
    auto* component = new SelfRemovingComponent(name);
    component->_trace = trace;
    component->autorelease();
    return component;
  }
  void onRemove() override {
    const bool removed = getOwner() && getOwner()->removeComponent(getName());
    *_trace += removed ? "!" + getName() : "-" + getName();
  }

 private:
  explicit SelfRemovingComponent(const std::string& name) : Component(name) {}
  std::string* _trace = nullptr;
};

TEST_F(ProtectedNodeTest, ARemoveHookThatRemovesItselfDuringRemoveAllIsSafe) {
  for (const bool byNodesEnd : {false, true}) {
    SCOPED_TRACE(byNodesEnd ? "node's end" : "removeAllComponents");
    std::string trace;
    Node* owner = Node::create();
    owner->retain();
    owner->addComponent(SelfRemovingComponent::create("a", &trace));
    owner->addComponent(SelfRemovingComponent::create("b", &trace));
    if (byNodesEnd) {
      owner->release();
      test::drainReleasePool();
    } else {
      owner->removeAllComponents();
      EXPECT_EQ(owner->getComponent("a"), nullptr);
      owner->release();
    }
    EXPECT_EQ(trace.size(), 4u) << trace;
    EXPECT_EQ(trace.find('!'), std::string::npos) << trace;
  }
}

}  // namespace
}  // namespace vane
