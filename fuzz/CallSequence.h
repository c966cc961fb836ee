#pragma once
// What the call-sequence targets share: bodies cut from the input, hooked
// enter and exit, touches sent through the view, and objects let go.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/foundation/GLViewProtocol.h"
#include "engine/scene/Node.h"

namespace vane {
namespace fuzz {

using Script = std::shared_ptr<const std::vector<uint8_t>>;

constexpr int kMaxDepth = 3;        // bodies inside bodies
constexpr size_t kMaxObjects = 24;  // objects an input holds
constexpr int kMaxCalls = 256;      // top-level and nested, per input

// Runs the 4-byte calls of `code` while the input's budget lasts; `call`
// takes a call's offset and answers the bytes it used.
template <class Call>
void runCalls(const std::vector<uint8_t>& code, const int& calls, Call call) {
  size_t at = 0;
  while (at + 4 <= code.size() && calls < kMaxCalls) at += call(at);
}

// The `count` 4-byte calls from `start` on (fewer at the end of the input).
inline Script takeBody(const std::vector<uint8_t>& code, size_t start, size_t count) {
  const size_t from = std::min(code.size(), start);
  const size_t len = std::min(code.size() - from, count * 4);
  return std::make_shared<std::vector<uint8_t>>(code.begin() + from, code.begin() + from + len);
}

// A node whose enter and exit run bodies through `run`, after entering and
// before exiting.
template <class Base, class HookSet, void (*run)(Node*, const Script&)>
class EnterExitHooked : public Base {
 public:
  HookSet hooks;
  void onEnter() override {
    Base::onEnter();
    run(this, hooks.onEnter);
  }
  void onExit() override {
    run(this, hooks.onExit);
    Base::onExit();
  }
};

// One touch of phase 0-3 (begin, move, end, cancel) through `view`; `down`
// keeps the touches begun and not ended.
inline void sendTouch(GLViewProtocol* view, std::set<intptr_t>& down, intptr_t id, int phase, float x, float y) {
  if (!view) return;
  intptr_t ids[1] = {id};
  float xs[1] = {x};
  float ys[1] = {y};
  switch (phase % 4) {
    case 0:
      view->handleTouchesBegin(1, ids, xs, ys);
      down.insert(id);
      break;
    case 1: view->handleTouchesMove(1, ids, xs, ys); break;
    case 2:
      down.erase(id);
      view->handleTouchesEnd(1, ids, xs, ys);
      break;
    case 3:
      down.erase(id);
      view->handleTouchesCancel(1, ids, xs, ys);
      break;
  }
}

// Lets go of object `selector % size`: what else holds it decides whether it lives.
inline void letGo(std::vector<Node*>& objects, uint8_t selector) {
  if (objects.empty()) return;
  const size_t i = selector % objects.size();
  Node* node = objects[i];
  objects.erase(objects.begin() + static_cast<ptrdiff_t>(i));
  node->release();
}

}  // namespace fuzz
}  // namespace vane
