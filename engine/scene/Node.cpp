#include "engine/scene/Node.h"

#include <algorithm>

#include "engine/foundation/Assert.h"
#include "engine/scene/ActionManager.h"

namespace vane {

Node* Node::create() {
  Node* node = new Node();
  if (node->init()) {
    node->autorelease();
    return node;
  }
  delete node;
  return nullptr;
}

Node::~Node() {
  safeRelease(_actionManager);
  for (Node* child : _children) {
    child->setParent(nullptr);
    child->release();
  }
}

void Node::addChild(Node* child) { addChild(child, child ? child->getLocalZOrder() : 0, child ? child->getTag() : 0); }

void Node::addChild(Node* child, int localZOrder) { addChild(child, localZOrder, child ? child->getTag() : 0); }

void Node::addChild(Node* child, int localZOrder, int tag) {
  if (!child || child == this || child->_parent) return;
  child->retain();
  _children.push_back(child);
  child->_localZOrder = localZOrder;
  child->_tag = tag;
  child->setParent(this);
  _reorderChildDirty = true;
  if (_running) {
    child->onEnter();
    if (_isTransitionFinished) child->onEnterTransitionFinished();
  }
}

void Node::removeChild(Node* child, bool cleanup) {
  auto it = std::find(_children.begin(), _children.end(), child);
  if (it == _children.end()) return;
  if (_running) {
    child->onExitTransitionStarted();
    child->onExit();
  }
  if (cleanup) child->cleanup();
  child->setParent(nullptr);
  _children.erase(std::find(_children.begin(), _children.end(), child));
  child->release();
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
  std::vector<Node*> children;
  children.swap(_children);
  for (Node* child : children) {
    if (_running) {
      child->onExitTransitionStarted();
      child->onExit();
    }
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    child->release();
  }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
  if (_parent) _parent->removeChild(this, cleanup);
}

Node* Node::getChildByTag(int tag) const {
  for (Node* child : _children) {
    if (child->_tag == tag) return child;
  }
  return nullptr;
}

void Node::setLocalZOrder(int z) {
  if (_localZOrder == z) return;
  _localZOrder = z;
  if (_parent) _parent->_reorderChildDirty = true;
}

void Node::onEnter() {
  _isTransitionFinished = false;
  _running = true;
  // A copy: a child's onEnter may add or remove siblings.
  const std::vector<Node*> children = _children;
  for (Node* child : children) child->onEnter();
  resume();
}

void Node::onEnterTransitionFinished() {
  _isTransitionFinished = true;
  const std::vector<Node*> children = _children;
  for (Node* child : children) child->onEnterTransitionFinished();
}

void Node::onExitTransitionStarted() {
  const std::vector<Node*> children = _children;
  for (Node* child : children) child->onExitTransitionStarted();
}

void Node::onExit() {
  pause();
  _running = false;
  const std::vector<Node*> children = _children;
  for (Node* child : children) child->onExit();
}

void Node::cleanup() {
  if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
  const std::vector<Node*> children = _children;
  for (Node* child : children) child->cleanup();
}

void Node::setRotation3D(const Vec3& rotation) {
  _rotationX = rotation.x;
  _rotationY = rotation.y;
  _rotationZ_X = _rotationZ_Y = rotation.z;
}

void Node::setActionManager(ActionManager* actionManager) {
  if (actionManager == _actionManager) return;
  if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
  safeRetain(actionManager);
  safeRelease(_actionManager);
  _actionManager = actionManager;
}

Action* Node::runAction(Action* action) {
  VANE_ASSERT(_actionManager != nullptr, "Node: no action manager to run the action");
  _actionManager->addAction(action, this, !_running);
  return action;
}

void Node::stopAllActions() {
  if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
}

void Node::stopActionByTag(int tag) {
  if (_actionManager) _actionManager->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) { return _actionManager ? _actionManager->getActionByTag(tag, this) : nullptr; }

size_t Node::getNumberOfRunningActions() const {
  return _actionManager ? _actionManager->getNumberOfRunningActionsInTarget(this) : 0;
}

void Node::pause() {
  if (_actionManager) _actionManager->pauseTarget(this);
}

void Node::resume() {
  if (_actionManager) _actionManager->resumeTarget(this);
}

void Node::sortAllChildren() {
  if (!_reorderChildDirty) return;
  std::stable_sort(_children.begin(), _children.end(),
                   [](const Node* a, const Node* b) { return a->_localZOrder < b->_localZOrder; });
  _reorderChildDirty = false;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!_visible) return;
  sortAllChildren();
  size_t i = 0;
  for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i) {
    _children[i]->visit(renderer, parentTransform, parentFlags);
  }
  draw(renderer, parentTransform, parentFlags);
  for (; i < _children.size(); ++i) _children[i]->visit(renderer, parentTransform, parentFlags);
}

void Node::draw(Renderer*, const Mat4&, uint32_t) {}

}  // namespace vane
