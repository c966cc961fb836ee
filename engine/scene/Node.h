#pragma once
// The element of the scene graph. Every visible object and every screen is a
// node: it has a transform relative to its parent (cached behind dirty flags),
// owns its children, runs actions and scheduled callbacks through the
// director's services, and passes colour and opacity down to its children.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Color.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Rect.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vector.h"
#include "engine/scene/ReentryMarks.h"

namespace vane {

class Action;
class ActionManager;
class Component;
class ComponentContainer;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class PhysicsBody;
class Renderer;
class Scene;

class Node : public Ref {
 public:
  // Bits of the flags a visit hands from parent to child and to draw.
  enum : uint32_t {
    FLAGS_TRANSFORM_DIRTY = 1,
    FLAGS_CONTENT_SIZE_DIRTY = 2,
    FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY,
  };
  static constexpr int INVALID_TAG = -1;

  static Node* create();

  // How many node-to-parent and model-view matrices have been computed in
  // this process; lets tests and tools see that a still frame computes none.
  static uint64_t getMatrixComputations() { return s_matrixComputations; }

  virtual std::string description() const;

  // Ordering.
  virtual void setLocalZOrder(int localZOrder);
  virtual void setLocalZOrderAlias(int localZOrder) { setLocalZOrder(localZOrder); }
  // Only stores the value; the parent uses it while adding or reordering.
  virtual void assignLocalZOrder(int localZOrder) { _localZOrder = localZOrder; }
  virtual int getLocalZOrder() const { return _localZOrder; }
  virtual int getLocalZOrderAlias() const { return getLocalZOrder(); }
  virtual void setGlobalZOrder(float globalZOrder);
  virtual float getGlobalZOrder() const { return _globalZOrder; }

  // Scale.
  virtual void setScaleX(float scaleX);
  virtual float getScaleX() const { return _scaleX; }
  virtual void setScaleY(float scaleY);
  virtual float getScaleY() const { return _scaleY; }
  virtual void setScaleZ(float scaleZ);
  virtual float getScaleZ() const { return _scaleZ; }
  virtual void setScale(float scale);
  virtual float getScale() const { return _scaleX; }
  virtual void setScale(float scaleX, float scaleY);

  // Position, in the parent's space.
  virtual void setPosition(const Vec2& position);
  // A position as a fraction of the parent's content size, applied at the next visit.
  virtual void setNormalizedPosition(const Vec2& position);
  virtual const Vec2& getPosition() const { return _position; }
  virtual const Vec2& getNormalizedPosition() const { return _normalizedPosition; }
  virtual void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
  virtual void getPosition(float* x, float* y) const;
  virtual void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
  virtual float getPositionX() const { return _position.x; }
  virtual void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
  virtual float getPositionY() const { return _position.y; }
  virtual void setPosition3D(const Vec3& position);
  virtual Vec3 getPosition3D() const { return Vec3(_position.x, _position.y, _positionZ); }
  // Also becomes the global Z order.
  virtual void setPositionZ(float positionZ);
  virtual void setPositionZAlias(float positionZ) { setPositionZ(positionZ); }
  virtual float getPositionZ() const { return _positionZ; }
  virtual float getPositionZAlias() const { return getPositionZ(); }

  // Skew, in degrees.
  virtual void setSkewX(float skewX);
  virtual float getSkewX() const { return _skewX; }
  virtual void setSkewY(float skewY);
  virtual float getSkewY() const { return _skewY; }

  // The anchor, from (0, 0) at the lower left to (1, 1) at the upper right.
  virtual void setAnchorPoint(const Vec2& anchorPoint);
  virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
  virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
  virtual void setContentSize(const Size& contentSize);
  virtual const Size& getContentSize() const { return _contentSize; }
  virtual void setVisible(bool visible);
  virtual bool isVisible() const { return _visible; }

  // Rotation, in degrees, positive clockwise on screen.
  virtual void setRotation(float rotation);
  virtual float getRotation() const { return _rotationZ_X; }
  virtual void setRotation3D(const Vec3& rotation);
  virtual Vec3 getRotation3D() const { return Vec3(_rotationX, _rotationY, _rotationZ_X); }
  virtual void setRotationSkewX(float rotationX);
  virtual void setRotationSkewXAlias(float rotationX) { setRotationSkewX(rotationX); }
  virtual float getRotationSkewX() const { return _rotationZ_X; }
  virtual float getRotationSkewXAlias() const { return getRotationSkewX(); }
  virtual void setRotationSkewY(float rotationY);
  virtual void setRotationSkewYAlias(float rotationY) { setRotationSkewY(rotationY); }
  virtual float getRotationSkewY() const { return _rotationZ_Y; }
  virtual float getRotationSkewYAlias() const { return getRotationSkewY(); }

  // When set, the position names the node's lower-left corner instead of its anchor.
  virtual void setIgnoreAnchorPointForPosition(bool ignore);
  virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

  // Children. A child must have no parent and must not be an ancestor of this
  // node (nor the node itself); anything else is refused with an assertion.
  virtual void addChild(Node* child);
  virtual void addChild(Node* child, int localZOrder);
  virtual void addChild(Node* child, int localZOrder, int tag);
  virtual void addChild(Node* child, int localZOrder, const std::string& name);
  virtual Node* getChildByTag(int tag) const;
  virtual Node* getChildByName(const std::string& name) const;
  // Offers the children whose names match `pattern` to `callback`, which
  // returns true to stop. "a/b" descends by name, "//a" searches the whole
  // subtree. "a/.." does not climb: it stands for "[[:alnum:]]+/a", so it
  // offers the nodes matching "a" one level further down, below any child
  // whose name is letters and digits only (not the matches' parents). A
  // malformed pattern is logged and nothing is offered.
  virtual void enumerateChildren(const std::string& pattern, const std::function<bool(Node*)>& callback) const;
  virtual Vector<Node*>& getChildren() { return _children; }
  virtual const Vector<Node*>& getChildren() const { return _children; }
  virtual size_t getChildrenCount() const { return _children.size(); }
  // Not retained.
  virtual void setParent(Node* parent);
  virtual Node* getParent() { return _parent; }
  virtual const Node* getParent() const { return _parent; }
  virtual void removeFromParent() { removeFromParentAndCleanup(true); }
  virtual void removeFromParentAndCleanup(bool cleanup);
  virtual void removeChild(Node* child, bool cleanup = true);
  virtual void removeChildByTag(int tag, bool cleanup = true);
  virtual void removeChildByName(const std::string& name, bool cleanup = true);
  virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
  virtual void removeAllChildrenWithCleanup(bool cleanup);
  // Gives the child a new local Z; it goes after its equals.
  virtual void reorderChild(Node* child, int localZOrder);
  // Sorts the children by local Z, then order of arrival, when they were marked.
  virtual void sortAllChildren();

  virtual int getTag() const { return _tag; }
  virtual void setTag(int tag) { _tag = tag; }
  virtual const std::string& getName() const { return _name; }
  virtual void setName(const std::string& name);
  // Not owned.
  virtual void* getUserData() { return _userData; }
  virtual const void* getUserData() const { return _userData; }
  virtual void setUserData(void* userData) { _userData = userData; }
  // Retained.
  virtual Ref* getUserObject() { return _userObject; }
  virtual const Ref* getUserObject() const { return _userObject; }
  virtual void setUserObject(Ref* userObject);

  // The program and uniforms this node draws with; retained. The drawing
  // subclasses set it in their init; a plain node has none.
  GLProgramState* getGLProgramState() const { return _glProgramState; }
  void setGLProgramState(GLProgramState* state);
  // The state's program, or null without a state.
  GLProgram* getGLProgram() const;

  // Life cycle: a node runs between onEnter and onExit.
  virtual bool isRunning() const { return _running; }
  virtual void onEnter();
  virtual void onEnterTransitionFinished();
  virtual void onExit();
  virtual void onExitTransitionStarted();
  // Stops this subtree's actions and scheduled callbacks for good.
  virtual void cleanup();

  // Queues this node's own render commands; nothing in a plain node.
  virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
  virtual void draw();
  // Brings the model-view transforms up to date and draws the subtree:
  // children below local Z 0 first, then this node, then the rest.
  virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
  virtual void visit();

  virtual Scene* getScene() const;
  // The content rectangle in the parent's space.
  virtual Rect getBoundingBox() const;
  virtual Rect getBoundingBoxAlias() const { return getBoundingBox(); }

  // Services. Changing one drops this node's entries in the old one.
  virtual void setEventDispatcher(EventDispatcher* dispatcher);
  virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
  virtual void setActionManager(ActionManager* actionManager);
  virtual ActionManager* getActionManager() { return _actionManager; }
  virtual const ActionManager* getActionManager() const { return _actionManager; }
  virtual void setScheduler(Scheduler* scheduler);
  virtual Scheduler* getScheduler() { return _scheduler; }
  virtual const Scheduler* getScheduler() const { return _scheduler; }

  // The per-frame callback when the node is scheduled for updates; it also
  // runs the node's components.
  virtual void update(float delta);

  // Components, by name. addComponent refuses a second one of the same name.
  virtual bool addComponent(Component* component);
  virtual bool removeComponent(const std::string& name);
  virtual void removeAllComponents();
  virtual Component* getComponent(const std::string& name) const;
  virtual void updateTransform();

  // Transforms.
  virtual const Mat4& getNodeToParentTransform() const;
  virtual AffineTransform getNodeToParentAffineTransform() const;
  virtual void setNodeToParentTransform(const Mat4& transform);
  virtual AffineTransform getNodeToParentAffineTransformAlias() const { return getNodeToParentAffineTransform(); }
  virtual const Mat4& getParentToNodeTransform() const;
  virtual AffineTransform getParentToNodeAffineTransform() const;
  virtual AffineTransform getParentToNodeAffineTransformAlias() const { return getParentToNodeAffineTransform(); }
  virtual Mat4 getNodeToWorldTransform() const;
  virtual AffineTransform getNodeToWorldAffineTransform() const;
  virtual AffineTransform getNodeToWorldAffineTransformAlias() const { return getNodeToWorldAffineTransform(); }
  virtual Mat4 getWorldToNodeTransform() const;
  virtual AffineTransform getWorldToNodeAffineTransform() const;
  virtual AffineTransform getWorldToNodeAffineTransformAlias() const { return getWorldToNodeAffineTransform(); }

  // Colour and opacity: the real value is what was set, the displayed value
  // what is drawn after the parents' cascade.
  virtual uint8_t getOpacity() const { return _realOpacity; }
  virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
  virtual void setOpacity(uint8_t opacity);
  virtual void updateDisplayedOpacity(uint8_t parentOpacity);
  virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
  virtual void setCascadeOpacityEnabled(bool enabled);
  virtual const Color3B& getColor() const { return _realColor; }
  virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
  virtual void setColor(const Color3B& color);
  virtual void updateDisplayedColor(const Color3B& parentColor);
  virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
  virtual void setCascadeColorEnabled(bool enabled);
  virtual void setOpacityModifyRGB(bool) {}
  virtual bool isOpacityModifyRGB() const { return false; }

  virtual bool init() { return true; }

  // Non-virtual operations.
  void setOrderOfArrival(int orderOfArrival) { _orderOfArrival = orderOfArrival; }
  int getOrderOfArrival() const { return _orderOfArrival; }
  // Multiplied after the node's own transform; null switches it off.
  void setAdditionalTransform(const Mat4* additionalTransform);
  Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
  Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
  void setPhysicsBody(PhysicsBody* body);
  PhysicsBody* getPhysicsBody() const { return _physicsBody; }

  // The flags for this node's subtree; updates the model-view transform when they say so.
  uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
  // parentTransform x the node-to-parent matrix.
  Mat4 transform(const Mat4& parentTransform);
  const Mat4& getModelViewTransform() const { return _modelViewTransform; }

  // Pauses or resumes this node's timers, actions and listeners (not its children's).
  void pause();
  void resume();

  // Runs `action` on this node; it starts paused while the node is not running.
  Action* runAction(Action* action);
  void stopAllActions();
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag);
  size_t getNumberOfRunningActions() const;

  // A member function called every `interval` seconds (0: every frame) until unscheduled.
  void schedule(SelSchedule selector, float interval);
  // A member function called once after `delay` seconds.
  void scheduleOnce(SelSchedule selector, float delay);
  void unschedule(SelSchedule selector);
  void unscheduleUpdate();

  void setOnEnterCallback(const std::function<void()>& callback) { _onEnterCallback = callback; }
  void setOnExitCallback(const std::function<void()>& callback) { _onExitCallback = callback; }
  void setOnEnterTransitionFinishedCallback(const std::function<void()>& callback) {
    _onEnterTransitionFinishedCallback = callback;
  }
  void setOnExitTransitionStartedCallback(const std::function<void()>& callback) {
    _onExitTransitionStartedCallback = callback;
  }

 protected:
  Node();
  ~Node() override;

  virtual void updateCascadeOpacity();
  virtual void disableCascadeOpacity();
  virtual void updateCascadeColor();
  virtual void disableCascadeColor();
  // Called after the displayed colour or opacity changed.
  virtual void updateColor() {}
  // Hand the node's position, rotation and scale to its physics body, then to its children's.
  virtual void updatePhysicsBodyPosition(Scene* scene);
  virtual void updatePhysicsBodyRotation(Scene* scene);
  virtual void updatePhysicsBodyScale(Scene* scene);
  // The three hooks above, in that order, for the scene this node is in.
  void updatePhysicsBodyPose();

  void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);

  // The lists a node keeps children in: the ordinary one, and a subclass's
  // second one (ProtectedNode's protected children). Both go through the
  // functions below, so the books are kept in one place: each child is listed
  // once, in the one list of the parent it names.
  enum class ChildList : uint8_t { ORDINARY, PROTECTED };
  bool holds(const Node* child, ChildList which) const {
    return child->_parent == this && child->_parentList == which;
  }
  // Adds `child` to `list`: z, the tag (or the name when `name` is given),
  // parent, order of arrival; entered when this node runs; then the cascade.
  void insertChild(Vector<Node*>& list, ChildList which, bool* reorderDirty, Node* child, int localZOrder, int tag,
                   const std::string* name);
  // Exits the child when it runs or enters, then takes it out of `list`
  // (cleaned up when asked), unless its callbacks moved or put it back.
  void detachFrom(Vector<Node*>& list, ChildList which, Node* child, bool cleanup);
  // detachFrom for each child of `list`, over a retaining copy; children
  // added meanwhile stay.
  void detachAllFrom(Vector<Node*>& list, ChildList which, bool cleanup);
  // onEnter's two passes. The first calls the enter callbacks, enters each
  // child in rounds until none was added, and marks this node running; the
  // second enters again the children put back during the first. Each returns
  // false when the enter stops there (a callback took this node out, or a
  // script took the event).
  struct EnteredChildren;
  bool enterSelfAndChildren(const ReentryMarks::Mark& mark, EnteredChildren* entered);
  bool enterChildrenPutBack(const ReentryMarks::Mark& mark, EnteredChildren* entered);
  // Once this node runs: enters each child of `list` not entered yet
  // (children added while it runs were entered by their add); stops when a
  // callback takes this node out.
  void enterListWhileRunning(const Vector<Node*>& list, ChildList which);
  // Once this node has stopped: exits each child of `list` that runs or
  // enters; stops when a callback puts this node back.
  void exitListWhenStopped(const Vector<Node*>& list, ChildList which);
  // `f` on each child of `list` at the call that is still held there when
  // its turn comes.
  template <class F>
  void forEachHeldChild(const Vector<Node*>& list, ChildList which, F f) {
    const Vector<Node*> snapshot = list;
    for (Node* child : snapshot) {
      if (holds(child, which)) f(child);
    }
  }
  // One step of a name pattern, compiled once per search.
  struct ChildPattern;
  static bool enumerateChildrenRecursive(const Node* node, const std::vector<ChildPattern>& path,
                                         const std::function<bool(Node*)>& callback);
  static bool enumerateChildrenByPath(const Node* node, const std::vector<ChildPattern>& path, size_t level,
                                      const std::function<bool(Node*)>& callback);
  void markTransformDirty() { _transformDirty = _inverseDirty = _transformUpdated = true; }
  // The next value of the order-of-arrival counter every node shares.
  static int takeOrderOfArrival();
  // A mark no visit has used yet, for visitChildList.
  static uint64_t takeVisitMark() { return ++s_visitMarks; }
  // Visits the members of `list` (children or protected children) not yet
  // visited under `mark`, in order, each held for its visit; with `belowZero`
  // it stops at the first of local order 0 or more; `skip` is passed over. A list changed under a
  // visit (a draw override that removes itself or a sibling) is walked again
  // from its start and the marks skip what was visited: a child that left is
  // not visited, and none is visited twice.
  void visitChildList(const Vector<Node*>& list, uint64_t mark, bool belowZero, Renderer* renderer,
                      const Mat4& transform, uint32_t flags, const Node* skip = nullptr);
  // The same walk, inlined into the visit (the frame's hottest loop).
  template <bool BelowZero>
  inline void walkChildList(const Vector<Node*>& list, uint64_t mark, Renderer* renderer, const Mat4& transform,
                            uint32_t flags, const Node* skip);

  // What every visit reads comes first, close together: a still frame then
  // touches little of each node's memory.
  Vector<Node*> _children;
  Node* _parent = nullptr;
  int _localZOrder = 0;
  bool _usingNormalizedPosition = false;
  // The normalized position has not reached the position yet.
  bool _normalizedPositionDirty = false;
  bool _contentSizeDirty = false;
  bool _transformUpdated = true;
  bool _visible = true;
  bool _reorderChildDirty = false;
  bool _running = false;
  // The mark of the parent's visit that last visited this node.
  uint64_t _visitMark = 0;

  float _rotationX = 0.0f;
  float _rotationY = 0.0f;
  float _rotationZ_X = 0.0f;
  float _rotationZ_Y = 0.0f;
  float _scaleX = 1.0f;
  float _scaleY = 1.0f;
  float _scaleZ = 1.0f;
  Vec2 _position;
  float _positionZ = 0.0f;
  Vec2 _normalizedPosition;
  float _skewX = 0.0f;
  float _skewY = 0.0f;
  Vec2 _anchorPointInPoints;
  Vec2 _anchorPoint;
  Size _contentSize;

  Mat4 _modelViewTransform;
  // Caches, rebuilt lazily by the const getters.
  mutable Mat4 _transform;
  mutable bool _transformDirty = true;
  mutable Mat4 _inverse;
  mutable bool _inverseDirty = true;
  Mat4 _additionalTransform;
  bool _useAdditionalTransform = false;

  float _globalZOrder = 0.0f;
  int _tag = INVALID_TAG;
  std::string _name;
  size_t _hashOfName = 0;
  void* _userData = nullptr;
  Ref* _userObject = nullptr;
  GLProgramState* _glProgramState = nullptr;
  int _orderOfArrival = 0;

  Scheduler* _scheduler = nullptr;
  ActionManager* _actionManager = nullptr;
  EventDispatcher* _eventDispatcher = nullptr;

  bool _ignoreAnchorPointForPosition = false;
  bool _isTransitionFinished = false;
  // Inside its enter or exit, and what happened since a call took its mark.
  ReentryMarks _marks;
  // Which of its parent's lists holds this node.
  ChildList _parentList = ChildList::ORDINARY;
  int _updateScriptHandler = 0;
  int _scriptType = 0;

  PhysicsBody* _physicsBody = nullptr;
  float _physicsScaleStartX = 1.0f;
  float _physicsScaleStartY = 1.0f;

  uint8_t _displayedOpacity = 255;
  uint8_t _realOpacity = 255;
  Color3B _displayedColor = Color3B::WHITE;
  Color3B _realColor = Color3B::WHITE;
  bool _cascadeColorEnabled = false;
  bool _cascadeOpacityEnabled = false;

  std::function<void()> _onEnterCallback;
  std::function<void()> _onExitCallback;
  std::function<void()> _onEnterTransitionFinishedCallback;
  std::function<void()> _onExitTransitionStartedCallback;

  ComponentContainer* _componentContainer = nullptr;

 private:
  // The order-of-arrival counter shared by every node; starts at 1.
  static int s_globalOrderOfArrival;
  static uint64_t s_matrixComputations;
  static uint64_t s_visitMarks;
};

}  // namespace vane
