/*
 * Keeps a second child list, the protected children, beside the ordinary ones, with its own dirty
 * flag and sort. Adds, removes and z-order changes go through Node's shared helpers, tagged
 * ChildList::PROTECTED, so they follow the ordinary rules. A visit draws both lists around the
 * node's own draw. Life cycle, cleanup and the colour and opacity cascades run Node's step for the
 * ordinary children first, then repeat it over held copies of the protected list.
 */
#include "engine/scene/ProtectedNode.h"

#include <algorithm>

#include "engine/foundation/Assert.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"

namespace vane {

// On a failed init the node is deleted and nullptr returned; otherwise the caller gets it
// autoreleased.
ProtectedNode* ProtectedNode::create() {
  auto* node = new ProtectedNode();
  if (!node->init()) {
    delete node;
    return nullptr;
  }
  node->autorelease();
  return node;
}

ProtectedNode::~ProtectedNode() {
  // Released without being exited: this node is going away with them.
  for (Node* child : _protectedChildren) child->setParent(nullptr);
}

// A null child is ignored; the missing z-order and tag are taken from the child itself.
void ProtectedNode::addProtectedChild(Node* child) {
  if (child) addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder) {
  if (child) addProtectedChild(child, localZOrder, child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag) {
  // The same add as an ordinary child's (refusals included), into the other list.
  insertChild(_protectedChildren, ChildList::PROTECTED, &_reorderProtectedChildDirty, child, localZOrder, tag,
              nullptr);
}

// Searches the protected list only, in its current order, so with duplicate tags the first one
// there wins.
Node* ProtectedNode::getProtectedChildByTag(int tag) {
  for (Node* child : _protectedChildren) {
    if (child->getTag() == tag) return child;
  }
  return nullptr;
}

// A child held elsewhere (an ordinary child included) is left alone rather than detached.
void ProtectedNode::removeProtectedChild(Node* child, bool cleanup) {
  if (!child || !holds(child, ChildList::PROTECTED)) return;
  detachFrom(_protectedChildren, ChildList::PROTECTED, child, cleanup);
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup) {
  if (Node* child = getProtectedChildByTag(tag)) removeProtectedChild(child, cleanup);
}

// Defaults to cleanup, so the children's actions and timers go with them.
void ProtectedNode::removeAllProtectedChildren() { removeAllProtectedChildrenWithCleanup(true); }

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup) {
  detachAllFrom(_protectedChildren, ChildList::PROTECTED, cleanup);
}

void ProtectedNode::reorderChild(Node* child, int localZOrder) {
  // A protected child's setLocalZOrder lands here: its own list is re-sorted.
  if (child && holds(child, ChildList::PROTECTED)) reorderProtectedChild(child, localZOrder);
  else Node::reorderChild(child, localZOrder);
}

// A fresh order of arrival puts the child after its equal-z siblings. The dirty flag has the next
// visit re-sort the list.
void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder) {
  if (!child) return;
  _reorderProtectedChildDirty = true;
  child->setOrderOfArrival(takeOrderOfArrival());
  child->assignLocalZOrder(localZOrder);
}

// Ties on z are broken by arrival: two children at z 1 with arrivals 5 and 3 sort as 3, then 5.
void ProtectedNode::sortAllProtectedChildren() {
  if (!_reorderProtectedChildDirty) return;
  std::stable_sort(_protectedChildren.begin(), _protectedChildren.end(), [](const Node* a, const Node* b) {
    return a->getLocalZOrder() < b->getLocalZOrder() ||
           (a->getLocalZOrder() == b->getLocalZOrder() && a->getOrderOfArrival() < b->getOrderOfArrival());
  });
  _reorderProtectedChildDirty = false;
}

// The flags are always processed here, with no shortcut for an unchanged frame. The lists are not
// merged: an ordinary child at z -1 draws before a protected one at z -2. One visit mark covers
// both lists, so a child that moves between them mid-visit is drawn once.
void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!_visible) return;
  const uint32_t flags = processParentFlags(parentTransform, parentFlags);
  Director* director = Director::getInstance();
  director->pushModelViewMatrix(_modelViewTransform);

  sortAllChildren();
  sortAllProtectedChildren();
  const uint64_t mark = takeVisitMark();
  visitChildList(_children, mark, true, renderer, _modelViewTransform, flags);
  visitChildList(_protectedChildren, mark, true, renderer, _modelViewTransform, flags);
  draw(renderer, _modelViewTransform, flags);
  visitChildList(_protectedChildren, mark, false, renderer, _modelViewTransform, flags);
  visitChildList(_children, mark, false, renderer, _modelViewTransform, flags);

  // Sorts first among equal siblings at the parent's next sort.
  setOrderOfArrival(0);
  director->popModelViewMatrix();
}

// Protected children enter after this node is running; ordinary ones before.
// An enter or exit that the other interrupted (see Node) stops here as well:
// the protected children follow the node's running state.
void ProtectedNode::onEnter() {
  // Held because the script engine, or callbacks inside Node::onEnter, may release the node.
  RefHold hold(this);
  // A script engine that keeps proxies may take the event (unless the call
  // came from script); then the node does not enter.
  if (_scriptType == kScriptTypeProxy && ScriptEngineManager::sendNodeEventUnlessFromScript(this, kNodeOnEnter)) {
    return;
  }
  // Node::onEnter sets the running state. If the node does not end up running,
  // enterListWhileRunning returns at once and no protected child enters.
  Node::onEnter();
  enterListWhileRunning(_protectedChildren, ChildList::PROTECTED);
}

// Ordinary children are notified inside Node's call, then the protected ones.
void ProtectedNode::onEnterTransitionFinished() {
  RefHold hold(this);
  Node::onEnterTransitionFinished();
  forEachHeldChild(_protectedChildren, ChildList::PROTECTED, [](Node* child) { child->onEnterTransitionFinished(); });
}

void ProtectedNode::onExit() {
  RefHold hold(this);
  // Node::onExit clears the running state first. exitListWhenStopped returns if the node still
  // runs (put back, or a script took the exit).
  Node::onExit();
  exitListWhenStopped(_protectedChildren, ChildList::PROTECTED);
}

void ProtectedNode::onExitTransitionStarted() {
  RefHold hold(this);
  Node::onExitTransitionStarted();
  forEachHeldChild(_protectedChildren, ChildList::PROTECTED, [](Node* child) { child->onExitTransitionStarted(); });
}

// Node::cleanup stops this node's actions and timers and cleans the ordinary children; the
// protected ones follow.
void ProtectedNode::cleanup() {
  RefHold hold(this);
  Node::cleanup();
  forEachHeldChild(_protectedChildren, ChildList::PROTECTED, [](Node* child) { child->cleanup(); });
}

// As the node's own cascades: held, over held copies that skip leavers.
void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity) {
  RefHold hold(this);
  // Truncates as Node's cascade does: 200 × 128 / 255.0 = 100.39 gives 100. This rewrites Node's
  // step instead of calling it, so each child list gets one pass.
  _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
  updateColor();
  if (_cascadeOpacityEnabled) {
    auto pass = [this](Node* child) { child->updateDisplayedOpacity(_displayedOpacity); };
    forEachHeldChild(_children, ChildList::ORDINARY, pass);
    forEachHeldChild(_protectedChildren, ChildList::PROTECTED, pass);
  }
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor) {
  RefHold hold(this);
  _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
  _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
  _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
  updateColor();
  if (_cascadeColorEnabled) {
    auto pass = [this](Node* child) { child->updateDisplayedColor(_displayedColor); };
    forEachHeldChild(_children, ChildList::ORDINARY, pass);
    forEachHeldChild(_protectedChildren, ChildList::PROTECTED, pass);
  }
}

// Each child recomputes from 255, which leaves it at its own real opacity.
void ProtectedNode::disableCascadeOpacity() {
  RefHold hold(this);
  _displayedOpacity = _realOpacity;
  auto pass = [](Node* child) { child->updateDisplayedOpacity(255); };
  forEachHeldChild(_children, ChildList::ORDINARY, pass);
  forEachHeldChild(_protectedChildren, ChildList::PROTECTED, pass);
}

void ProtectedNode::disableCascadeColor() {
  RefHold hold(this);
  auto pass = [](Node* child) { child->updateDisplayedColor(Color3B::WHITE); };
  forEachHeldChild(_children, ChildList::ORDINARY, pass);
  forEachHeldChild(_protectedChildren, ChildList::PROTECTED, pass);
}

}  // namespace vane
