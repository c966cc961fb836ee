#pragma once
// Small nodes and actions that record what happens to them.
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/ReleasePool.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramStateCache.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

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

// Each frame driver brings a GL context of its own: programs and cached GL
// state from an earlier one must not be used in it.
inline void freshGLState() {
  GLProgramStateCache::destroyInstance();
  GLProgramCache::destroyInstance();
  GLStateTracker::invalidate();
}

inline void drainReleasePool() { ReleasePoolStack::getInstance()->getCurrentPool()->clear(); }

}  // namespace test
}  // namespace vane
