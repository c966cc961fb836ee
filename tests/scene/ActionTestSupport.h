#pragma once
// Shared pieces of the action tests: a scheduler that steps an action
// manager as the director does, a running parent with one child, and an
// interval action that records what is done to it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Node.h"

namespace vane {
namespace test {

// Records its starts, updates and stops into a shared log ("name:u0.5").
class ProbeAction : public ActionInterval {
 public:
  static ProbeAction* create(const std::string& name, float duration, std::vector<std::string>* log,
                             bool* destroyed = nullptr) {
    auto* action = new ProbeAction();
    action->initWithDuration(duration);
    action->_name = name;
    action->_log = log;
    action->_destroyed = destroyed;
    action->autorelease();
    return action;
  }
  // Runs inside step, after the interval timing.
  std::function<void()> onStep;
  int steps = 0;
  int stops = 0;
  std::vector<float> updates;

  void startWithTarget(Node* target) override {
    ActionInterval::startWithTarget(target);
    if (_log) _log->push_back(_name + ":start");
  }
  void step(float dt) override {
    ++steps;
    ActionInterval::step(dt);
    if (onStep) onStep();
  }
  void update(float t) override {
    updates.push_back(t);
    if (_log) _log->push_back(_name + ":u" + format(t));
  }
  void stop() override {
    ++stops;
    if (_log) _log->push_back(_name + ":stop");
    ActionInterval::stop();
  }
  ProbeAction* clone() const override { return create(_name, _duration, _log); }
  ProbeAction* reverse() const override { return create(_name + "'", _duration, _log); }

 private:
  ~ProbeAction() override {
    if (_destroyed) *_destroyed = true;
  }
  static std::string format(float t) {
    char text[32];
    snprintf(text, sizeof text, "%g", t);
    return text;
  }
  std::string _name;
  std::vector<std::string>* _log = nullptr;
  bool* _destroyed = nullptr;
};

// A node whose destruction can be observed.
class WatchedNode : public Node {
 public:
  static WatchedNode* create(bool* destroyed) {
    auto* node = new WatchedNode();
    node->_destroyed = destroyed;
    node->autorelease();
    return node;
  }

 private:
  ~WatchedNode() override {
    if (_destroyed) *_destroyed = true;
  }
  bool* _destroyed = nullptr;
};

// A running parent with one child; both use the fixture's action manager,
// which the fixture's scheduler steps first in every update.
class ActionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    _pool = std::make_unique<FrameReleasePool>("action test pool");
    scheduler = new Scheduler();
    manager = new ActionManager();
    scheduler->scheduleUpdate(manager, Scheduler::kPriorityLowest, false);
    parent = makeNode();
    node = makeNode();
    parent->retain();
    node->retain();
    parent->addChild(node);
    parent->onEnter();
  }
  void TearDown() override {
    parent->onExit();
    parent->cleanup();
    node->cleanup();
    manager->removeAllActions();
    scheduler->unscheduleUpdate(manager);
    _pool.reset();
    parent->release();
    node->release();
    manager->release();
    scheduler->release();
  }
  Node* makeNode() {
    Node* n = Node::create();
    n->setActionManager(manager);
    return n;
  }
  // Hands the autoreleased objects their release, so that from here on only
  // their real owners keep them alive (and the sanitizers see any misuse).
  void drain() { _pool->clear(); }
  // One frame of the scheduler.
  void tick(float dt) { scheduler->update(dt); }

  Scheduler* scheduler = nullptr;
  ActionManager* manager = nullptr;
  Node* parent = nullptr;
  Node* node = nullptr;

 private:
  std::unique_ptr<FrameReleasePool> _pool;
};

}  // namespace test
}  // namespace vane
