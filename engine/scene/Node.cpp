// The node's data, transforms, hierarchy and ordering. Visiting, the life
// cycle, actions, scheduling and the colour cascade are in NodeLifecycle.cpp.
#include "engine/scene/Node.h"
#include "engine/scene/ComponentContainer.h"

#include <algorithm>
#include <regex>

#include "engine/foundation/Assert.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/PhysicsBody.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/scene/ActionManager.h"

namespace vane {

int Node::s_globalOrderOfArrival = 1;
uint64_t Node::s_matrixComputations = 0;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// The counter is signed and never reset; step it without overflowing.
int nextOrderOfArrival(int* counter) {
  const int value = *counter;
  *counter = static_cast<int>(static_cast<uint32_t>(value) + 1u);
  return value;
}

}  // namespace

int Node::takeOrderOfArrival() { return nextOrderOfArrival(&s_globalOrderOfArrival); }

Node* Node::create() {
  auto* node = new Node();
  if (node->init()) {
    node->autorelease();
    return node;
  }
  delete node;
  return nullptr;
}

Node::Node() {
  // Every node works with the director's services (made with the director).
  Director* director = Director::getInstance();
  _actionManager = director->getActionManager();
  _actionManager->retain();
  _scheduler = director->getScheduler();
  _scheduler->retain();
  _eventDispatcher = director->getEventDispatcher();
  _eventDispatcher->retain();
  ScriptEngineProtocol* engine = ScriptEngineManager::currentEngine();
  _scriptType = engine ? engine->getScriptType() : kScriptTypeNone;
}

Node::~Node() {
  if (_updateScriptHandler) {
    if (ScriptEngineProtocol* engine = ScriptEngineManager::currentEngine()) {
      engine->removeScriptHandler(_updateScriptHandler);
    }
  }
  safeRelease(_userObject);
  safeRelease(_glProgramState);
  for (Node* child : _children) child->_parent = nullptr;
  // Before the hooks below: one that advances the scheduler or dispatches an
  // event must not call this half-destroyed node back.
  _scheduler->unscheduleAllForTarget(this);
  _eventDispatcher->removeEventListenersForTarget(this);
  // Components leave as they would when removed one by one: each hears onRemove.
  if (_componentContainer) _componentContainer->removeAll();
  delete _componentContainer;
  setPhysicsBody(nullptr);
  // A timer may still name this node (a node released without cleanup, or
  // one a removal hook scheduled); it must never fire into freed memory.
  _scheduler->unscheduleAllForTarget(this);
  _actionManager->release();
  _scheduler->release();
  // Again: a removal hook may have given it listeners.
  _eventDispatcher->removeEventListenersForTarget(this);
  _eventDispatcher->release();
}

std::string Node::description() const { return formatText("<Node | Tag = %d", _tag); }

// --- ordering -------------------------------------------------------------

void Node::setLocalZOrder(int localZOrder) {
  if (_localZOrder == localZOrder) return;
  // The parent sees the old z beside the new one: a parent that reorders only
  // on a change (a batch node) re-sorts too. Its reorder stores the new z.
  if (_parent) _parent->reorderChild(this, localZOrder);
  _localZOrder = localZOrder;
  _eventDispatcher->setDirtyForNode(this);
}

void Node::setGlobalZOrder(float globalZOrder) {
  if (_globalZOrder == globalZOrder) return;
  _globalZOrder = globalZOrder;
  _eventDispatcher->setDirtyForNode(this);
}

void Node::reorderChild(Node* child, int localZOrder) {
  if (!child) return;
  _reorderChildDirty = true;
  child->setOrderOfArrival(nextOrderOfArrival(&s_globalOrderOfArrival));
  child->assignLocalZOrder(localZOrder);
}

void Node::sortAllChildren() {
  if (!_reorderChildDirty) return;
  // Stable, so that equal keys keep the order they had.
  std::stable_sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
    return a->_localZOrder < b->_localZOrder ||
           (a->_localZOrder == b->_localZOrder && a->_orderOfArrival < b->_orderOfArrival);
  });
  _reorderChildDirty = false;
}

// --- properties -----------------------------------------------------------

void Node::setScaleX(float scaleX) {
  if (_scaleX == scaleX) return;
  _scaleX = scaleX;
  markTransformDirty();
  updatePhysicsBodyPose();
}

void Node::setScaleY(float scaleY) {
  if (_scaleY == scaleY) return;
  _scaleY = scaleY;
  markTransformDirty();
  updatePhysicsBodyPose();
}

void Node::setScaleZ(float scaleZ) {
  if (_scaleZ == scaleZ) return;
  _scaleZ = scaleZ;
  markTransformDirty();
}

void Node::setScale(float scale) {
  if (_scaleX == scale && _scaleY == scale && _scaleZ == scale) return;
  _scaleX = _scaleY = _scaleZ = scale;
  markTransformDirty();
  updatePhysicsBodyPose();
}

void Node::setScale(float scaleX, float scaleY) {
  if (_scaleX == scaleX && _scaleY == scaleY) return;
  _scaleX = scaleX;
  _scaleY = scaleY;
  markTransformDirty();
  updatePhysicsBodyPose();
}

void Node::setPosition(const Vec2& position) {
  if (_position.equals(position)) return;
  _position = position;
  markTransformDirty();
  _usingNormalizedPosition = false;
  _normalizedPositionDirty = false;
  updatePhysicsBodyPosition(getScene());
}

void Node::setNormalizedPosition(const Vec2& position) {
  if (_normalizedPosition.equals(position)) return;
  _normalizedPosition = position;
  _usingNormalizedPosition = true;
  // Its own flag: the next visit applies it even when no size changed above.
  _normalizedPositionDirty = true;
  markTransformDirty();
}

void Node::getPosition(float* x, float* y) const {
  if (x) *x = _position.x;
  if (y) *y = _position.y;
}

void Node::setPosition3D(const Vec3& position) {
  _positionZ = position.z;
  setPosition(Vec2(position.x, position.y));
}

void Node::setPositionZ(float positionZ) {
  if (_positionZ == positionZ) return;
  markTransformDirty();
  _positionZ = positionZ;
  setGlobalZOrder(positionZ);
}

void Node::setSkewX(float skewX) {
  if (_skewX == skewX) return;
  _skewX = skewX;
  markTransformDirty();
}

void Node::setSkewY(float skewY) {
  if (_skewY == skewY) return;
  _skewY = skewY;
  markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& point) {
  // A physics body turns about the node's centre.
  if (_physicsBody && !point.equals(Vec2(0.5f, 0.5f))) return;
  if (_anchorPoint.equals(point)) return;
  _anchorPoint = point;
  _anchorPointInPoints.set(_contentSize.width * point.x, _contentSize.height * point.y);
  markTransformDirty();
}

void Node::setContentSize(const Size& size) {
  if (_contentSize.equals(size)) return;
  _contentSize = size;
  _anchorPointInPoints.set(size.width * _anchorPoint.x, size.height * _anchorPoint.y);
  _contentSizeDirty = true;
  markTransformDirty();
}

void Node::setVisible(bool visible) {
  if (_visible == visible) return;
  _visible = visible;
  if (visible) markTransformDirty();
}

void Node::setRotation(float rotation) {
  if (_rotationZ_X == rotation) return;
  _rotationZ_X = _rotationZ_Y = rotation;
  markTransformDirty();
  updatePhysicsBodyRotation(getScene());
}

void Node::setRotation3D(const Vec3& rotation) {
  if (_rotationX == rotation.x && _rotationY == rotation.y && _rotationZ_X == rotation.z) return;
  _rotationX = rotation.x;
  _rotationY = rotation.y;
  _rotationZ_X = _rotationZ_Y = rotation.z;
  markTransformDirty();
}

void Node::setRotationSkewX(float rotationX) {
  if (_rotationZ_X == rotationX) return;
  _rotationZ_X = rotationX;
  markTransformDirty();
}

void Node::setRotationSkewY(float rotationY) {
  if (_rotationZ_Y == rotationY) return;
  _rotationZ_Y = rotationY;
  markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
  if (_ignoreAnchorPointForPosition == ignore) return;
  _ignoreAnchorPointForPosition = ignore;
  markTransformDirty();
}

void Node::setParent(Node* parent) {
  if (_parent == parent) return;
  _parent = parent;
  markTransformDirty();
}

void Node::setName(const std::string& name) {
  _name = name;
  _hashOfName = std::hash<std::string>()(name);
}

void Node::setUserObject(Ref* userObject) {
  safeRetain(userObject);
  safeRelease(_userObject);
  _userObject = userObject;
}

void Node::setGLProgramState(GLProgramState* state) {
  if (state == _glProgramState) return;
  safeRetain(state);
  safeRelease(_glProgramState);
  _glProgramState = state;
}

GLProgram* Node::getGLProgram() const { return _glProgramState ? _glProgramState->getGLProgram() : nullptr; }

void Node::setAdditionalTransform(const Mat4* additionalTransform) {
  if (additionalTransform) {
    _additionalTransform = *additionalTransform;
    _useAdditionalTransform = true;
  } else {
    _useAdditionalTransform = false;
  }
  markTransformDirty();
}

Scene* Node::getScene() const { return _parent ? _parent->getScene() : nullptr; }

Rect Node::getBoundingBox() const {
  Rect rect(0, 0, _contentSize.width, _contentSize.height);
  return rectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

// --- transforms -----------------------------------------------------------

const Mat4& Node::getNodeToParentTransform() const {
  if (!_transformDirty) return _transform;
  ++s_matrixComputations;

  float x = _position.x;
  float y = _position.y;
  const float z = _positionZ;
  if (_ignoreAnchorPointForPosition) {
    x += _anchorPointInPoints.x;
    y += _anchorPointInPoints.y;
  }

  float cx = 1, sx = 0, cy = 1, sy = 0;
  if (_rotationZ_X != 0 || _rotationZ_Y != 0) {
    const float rx = _rotationZ_X * kDegreesToRadians;
    const float ry = _rotationZ_Y * kDegreesToRadians;
    cx = std::cos(rx);
    sx = std::sin(-rx);
    cy = std::cos(ry);
    sy = std::sin(-ry);
  }

  const bool needsSkew = _skewX != 0 || _skewY != 0;
  const float ax = _anchorPointInPoints.x * _scaleX;
  const float ay = _anchorPointInPoints.y * _scaleY;
  // Folds the anchor into the translation, saving two matrix products.
  if (!needsSkew && !_anchorPointInPoints.isZero()) {
    x += -cy * ax + sx * ay;
    y += -sy * ax - cx * ay;
  }

  const float elements[16] = {cy * _scaleX, sy * _scaleX, 0, 0, -sx * _scaleY, cx * _scaleY, 0, 0,
                              0,            0,            _scaleZ, 0, x, y, z, 1};
  Mat4 m(elements);

  if (!_ignoreAnchorPointForPosition) m.translate(ax, ay, 0);
  if (_rotationY != 0) {
    Mat4 r;
    Mat4::createRotationY(_rotationY * kDegreesToRadians, &r);
    m.multiply(r);
  }
  if (_rotationX != 0) {
    Mat4 r;
    Mat4::createRotationX(_rotationX * kDegreesToRadians, &r);
    m.multiply(r);
  }
  if (!_ignoreAnchorPointForPosition) m.translate(-ax, -ay, 0);

  if (needsSkew) {
    Mat4 skew;
    skew.m[1] = std::tan(_skewX * kDegreesToRadians);
    skew.m[4] = std::tan(_skewY * kDegreesToRadians);
    m.multiply(skew);
    if (!_anchorPointInPoints.isZero()) {
      const float qx = _anchorPointInPoints.x;
      const float qy = _anchorPointInPoints.y;
      m.m[12] += -m.m[0] * qx - m.m[4] * qy;
      m.m[13] += -m.m[1] * qx - m.m[5] * qy;
    }
  }

  if (_useAdditionalTransform) m.multiply(_additionalTransform);

  _transform = m;
  _transformDirty = false;
  return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const {
  AffineTransform t;
  affineTransformFromMat4(getNodeToParentTransform(), &t);
  return t;
}

void Node::setNodeToParentTransform(const Mat4& transform) {
  _transform = transform;
  _transformDirty = false;
  _transformUpdated = true;
  _inverseDirty = true;
}

const Mat4& Node::getParentToNodeTransform() const {
  if (_inverseDirty) {
    _inverse = getNodeToParentTransform().getInversed();
    _inverseDirty = false;
  }
  return _inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const {
  AffineTransform t;
  affineTransformFromMat4(getParentToNodeTransform(), &t);
  return t;
}

Mat4 Node::getNodeToWorldTransform() const {
  Mat4 t = getNodeToParentTransform();
  for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform() * t;
  return t;
}

AffineTransform Node::getNodeToWorldAffineTransform() const {
  AffineTransform t = getNodeToParentAffineTransform();
  for (const Node* p = _parent; p; p = p->_parent) t = affineTransformConcat(t, p->getNodeToParentAffineTransform());
  return t;
}

Mat4 Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().getInversed(); }

AffineTransform Node::getWorldToNodeAffineTransform() const {
  // Inverted as a matrix: a singular transform (a zero scale) then stays as
  // it is instead of dividing by zero.
  AffineTransform t;
  affineTransformFromMat4(affineTransformToMat4(getNodeToWorldAffineTransform()).getInversed(), &t);
  return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
  Vec3 out;
  getWorldToNodeTransform().transformVector(worldPoint.x, worldPoint.y, 0, 1, &out);
  return Vec2(out.x, out.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
  Vec3 out;
  getNodeToWorldTransform().transformVector(nodePoint.x, nodePoint.y, 0, 1, &out);
  return Vec2(out.x, out.y);
}

// A child's hook (an override) may change the tree: as the cascades, held and
// over a held copy that skips leavers.
void Node::updateTransform() {
  RefHold hold(this);
  forEachHeldChild(_children, ChildList::ORDINARY, [](Node* child) { child->updateTransform(); });
}

// --- hierarchy ------------------------------------------------------------

void Node::addChild(Node* child) {
  VANE_ASSERT(child != nullptr, "Node::addChild: the child is null");
  addChild(child, child->_localZOrder, child->_name);
}

void Node::addChild(Node* child, int localZOrder) {
  VANE_ASSERT(child != nullptr, "Node::addChild: the child is null");
  addChild(child, localZOrder, child->_name);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
  addChildHelper(child, localZOrder, tag, child ? child->_name : std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
  addChildHelper(child, localZOrder, child ? child->_tag : INVALID_TAG, name, false);
}

void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag) {
  _transformUpdated = true;
  insertChild(_children, ChildList::ORDINARY, &_reorderChildDirty, child, localZOrder, tag, setTag ? nullptr : &name);
}

void Node::insertChild(Vector<Node*>& list, ChildList which, bool* reorderDirty, Node* child, int localZOrder,
                       int tag, const std::string* name) {
  // Either would corrupt the tree: a node under two parents, or a cycle.
  VANE_ASSERT(child != nullptr, "Node::addChild: the child is null");
  VANE_ASSERT(child->_parent == nullptr, "Node::addChild: the child already has a parent");
  if (child->getReferenceCount() == 0) {
    // Added from a hook its destructor runs: the list would keep freed memory.
    log("Node::addChild: a node that is being destroyed is refused");
    return;
  }
  RefHold holdThis(this), holdChild(child);  // the enter's callbacks may release either
  for (const Node* n = this; n; n = n->_parent) {
    VANE_ASSERT(n != child, "Node::addChild: the child is this node or one of its ancestors");
  }

  if (list.empty()) list.reserve(4);
  *reorderDirty = true;
  list.pushBack(child);
  child->assignLocalZOrder(localZOrder);
  if (name) child->setName(*name);
  else child->setTag(tag);
  child->setParent(this);
  child->_parentList = which;
  child->setOrderOfArrival(nextOrderOfArrival(&s_globalOrderOfArrival));
  child->_marks.countAdd();
  child->_marks.detaching = false;

  if (_running) {
    child->onEnter();
    if (_isTransitionFinished) child->onEnterTransitionFinished();
  }
  if (_cascadeColorEnabled) updateCascadeColor();
  if (_cascadeOpacityEnabled) updateCascadeOpacity();
}

Node* Node::getChildByTag(int tag) const {
  for (Node* child : _children) {
    if (child->_tag == tag) return child;
  }
  return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
  const size_t hash = std::hash<std::string>()(name);
  for (Node* child : _children) {
    if (child->_hashOfName == hash && child->_name == name) return child;
  }
  return nullptr;
}

void Node::removeFromParentAndCleanup(bool cleanup) {
  if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
  if (_children.empty() || !child) return;
  if (holds(child, ChildList::ORDINARY)) detachFrom(_children, ChildList::ORDINARY, child, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
  if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
  if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) { detachAllFrom(_children, ChildList::ORDINARY, cleanup); }

void Node::detachAllFrom(Vector<Node*>& list, ChildList which, bool cleanup) {
  // The callbacks below may add or remove children: walk a retaining copy and
  // skip whatever has left this list meanwhile.
  RefHold hold(this);
  const Vector<Node*> snapshot = list;
  for (Node* child : snapshot) {
    if (holds(child, which)) detachFrom(list, which, child, cleanup);
  }
}

void Node::detachFrom(Vector<Node*>& list, ChildList which, Node* child, bool cleanup) {
  RefHold holdThis(this), holdChild(child);  // the callbacks may release either
  const ReentryMarks::Mark mark = child->_marks.mark();
  // Exited when it is running or entering, also while this node is itself
  // entering or exiting, so that no detached node stays running.
  child->_marks.detaching = true;
  if (child->_marks.inOrEntering(child->isRunning())) {
    child->onExitTransitionStarted();
    child->onExit();
  }
  // A callback above may have detached it already, or put it back, here or
  // elsewhere: the put-back came later and stands.
  if (holds(child, which) && !child->_marks.addedSince(mark)) {
    if (PhysicsBody* body = child->getPhysicsBody()) body->removeFromWorld();
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    const ptrdiff_t at = list.getIndex(child);
    if (at >= 0) list.erase(static_cast<size_t>(at));
    child->_marks.detaching = false;
    // Entered again meanwhile, through an ancestor put back while it left:
    // out of the tree now, it leaves the scene too. One whose exit is under
    // way (its own callback took it out) is finished by that exit.
    if (child->isRunning() && !child->_marks.exiting) {
      child->onExitTransitionStarted();
      child->onExit();
    }
  }
}

// --- enumerating by name ----------------------------------------------------

struct Node::ChildPattern {
  std::regex expression;
};

void Node::enumerateChildren(const std::string& pattern, const std::function<bool(Node*)>& callback) const {
  if (!callback) return;
  std::string path = pattern;
  bool recursive = false;
  if (path.size() > 2 && path.compare(0, 2, "//") == 0) {
    recursive = true;
    path = path.substr(2);
  }
  if (path.size() > 3 && path.compare(path.size() - 3, 3, "/..") == 0) {
    path = "[[:alnum:]]+/" + path.substr(0, path.size() - 3);
  }

  // Each step of the path is compiled once for the whole search.
  std::vector<ChildPattern> steps;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string head = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    try {
      steps.push_back(ChildPattern{std::regex(head, std::regex::ECMAScript)});
    } catch (const std::regex_error& error) {
      log("enumerateChildren: malformed pattern \"%s\" (%s); nothing searched", pattern.c_str(), error.what());
      return;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }

  // The callback may remove, add or move nodes, this one included: the walks
  // go over retaining copies, skip what has left meanwhile, and the node and
  // the callback (a copy: it may replace itself) stay for the whole search.
  RefHold hold(const_cast<Node*>(this));
  const std::function<bool(Node*)> call = callback;
  if (recursive) enumerateChildrenRecursive(this, steps, call);
  else enumerateChildrenByPath(this, steps, 0, call);
}

bool Node::enumerateChildrenByPath(const Node* node, const std::vector<ChildPattern>& path, size_t level,
                                   const std::function<bool(Node*)>& callback) {
  const bool last = level + 1 == path.size();
  const Vector<Node*> snapshot = node->_children;
  for (Node* child : snapshot) {
    if (!node->holds(child, ChildList::ORDINARY)) continue;
    if (!std::regex_match(child->_name, path[level].expression)) continue;
    if (last) {
      if (callback(child)) return true;
    } else if (enumerateChildrenByPath(child, path, level + 1, callback)) {
      return true;
    }
  }
  return false;
}

bool Node::enumerateChildrenRecursive(const Node* node, const std::vector<ChildPattern>& path,
                                      const std::function<bool(Node*)>& callback) {
  if (enumerateChildrenByPath(node, path, 0, callback)) return true;
  const Vector<Node*> snapshot = node->_children;
  for (Node* child : snapshot) {
    if (!node->holds(child, ChildList::ORDINARY)) continue;
    if (enumerateChildrenRecursive(child, path, callback)) return true;
  }
  return false;
}

// --- physics --------------------------------------------------------------

void Node::setPhysicsBody(PhysicsBody* body) {
  if (_physicsBody == body) return;
  PhysicsBody* old = _physicsBody;
  if (body) {
    body->retain();
    // Bodies turn about the node's centre.
    _physicsBody = nullptr;
    setAnchorPoint(Vec2(0.5f, 0.5f));
  }
  _physicsBody = body;
  if (old) {
    PhysicsWorld* world = old->getWorld();
    old->removeFromWorld();
    if (world && body) world->addBody(body);
    old->release();
  }
  _physicsScaleStartX = _scaleX;
  _physicsScaleStartY = _scaleY;
  if (body) updatePhysicsBodyPose();
}

void Node::updatePhysicsBodyPose() {
  Scene* scene = getScene();
  updatePhysicsBodyScale(scene);
  updatePhysicsBodyPosition(scene);
  updatePhysicsBodyRotation(scene);
}

// The bodies here carry no pose of their own, so the hooks only walk the subtree.
// They are overridable, so they walk as updateTransform does.
void Node::updatePhysicsBodyPosition(Scene* scene) {
  RefHold hold(this);
  forEachHeldChild(_children, ChildList::ORDINARY, [scene](Node* child) { child->updatePhysicsBodyPosition(scene); });
}

void Node::updatePhysicsBodyRotation(Scene* scene) {
  RefHold hold(this);
  forEachHeldChild(_children, ChildList::ORDINARY, [this, scene](Node* child) {
    child->updatePhysicsBodyRotation(scene);
    if (holds(child, ChildList::ORDINARY)) child->updatePhysicsBodyPosition(scene);
  });
}

void Node::updatePhysicsBodyScale(Scene* scene) {
  RefHold hold(this);
  forEachHeldChild(_children, ChildList::ORDINARY, [scene](Node* child) { child->updatePhysicsBodyScale(scene); });
}

}  // namespace vane
