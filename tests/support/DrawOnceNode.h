#pragma once
// A node whose draw runs a test's body once, standing for a game's code
// inside a visit.
#include <functional>
#include <utility>

#include "engine/scene/Node.h"

namespace vane {
namespace test {

class DrawOnceNode : public Node {
 public:
  static DrawOnceNode* create(std::function<void()> body) {
    auto* node = new DrawOnceNode();
    node->init();
    node->_body = std::move(body);
    node->autorelease();
    return node;
  }
  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override {
    Node::draw(renderer, transform, flags);
    if (!_body) return;
    // Taken out first: the body may draw this node again.
    std::function<void()> body = std::move(_body);
    _body = nullptr;
    body();
  }

 private:
  std::function<void()> _body;
};

}  // namespace test
}  // namespace vane
