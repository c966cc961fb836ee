#pragma once
// Small nodes and actions that record what happens to them, and a fixture
// with a window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/ReleasePool.h"
#include "engine/scene/Action.h"
#include "engine/scene/Node.h"
#include "support/FrameDriver.h"

namespace vane {
namespace test {

// Counts its steps and is done after `steps` of them; `onStep` runs inside each step.
class CountingAction : public Action {
 public:
  static CountingAction* create(int steps, int tag = kInvalidTag) {
    auto* action = new CountingAction();
    action->_steps = steps;
    action->setTag(tag);
    action->autorelease();
    return action;
  }
  CountingAction* clone() const override { return create(_steps, getTag()); }
  CountingAction* reverse() const override { return clone(); }
  bool isDone() const override { return stepped >= _steps; }
  void step(float) override {
    ++stepped;
    if (onStep) onStep();
  }
  void stop() override {
    ++stopped;
    Action::stop();
  }

  int stepped = 0;
  int stopped = 0;
  std::function<void()> onStep;

 private:
  int _steps = 1;
};

// A node that notes its name in a shared log when drawn and when a timer fires.
class LoggingNode : public Node {
 public:
  static LoggingNode* create(const std::string& name, std::vector<std::string>* log) {
    auto* node = new LoggingNode();
    node->setName(name);
    node->_log = log;
    node->autorelease();
    return node;
  }
  void draw(Renderer*, const Mat4&, uint32_t flags) override {
    lastFlags = flags;
    if (_log) _log->push_back(getName());
  }
  void tick(float) { ++ticks; }

  uint32_t lastFlags = 0;
  int ticks = 0;

 private:
  std::vector<std::string>* _log = nullptr;
};

// A running director on a 90 x 160 headless view of its own for each test.
// Counts its colour hooks; the first one after `hook` is set runs it.
class ColourHookNode : public Node {
 public:
  static ColourHookNode* create() {
    auto* node = new ColourHookNode();
    node->init();
    node->autorelease();
    return node;
  }
  std::function<void()> hook;
  int colourUpdates = 0;

 protected:
  void updateColor() override {
    ++colourUpdates;
    if (!hook) return;
    std::function<void()> once = std::move(hook);
    hook = nullptr;
    once();
  }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { driver.reset(new FrameDriver(1.0f / 60, 90, 160)); }
  // The director's purge drops the programs while their context is still there.
  void TearDown() override { driver.reset(); }

  std::unique_ptr<FrameDriver> driver;
};

inline void drainReleasePool() { ReleasePoolStack::getInstance()->getCurrentPool()->clear(); }

}  // namespace test
}  // namespace vane
