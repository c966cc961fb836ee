#pragma once
// The scene-graph element: a reference-counted node with children, visited
// once per frame into the renderer, entered and exited with its scene.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"

namespace vane {

class Action;
class ActionManager;
class Renderer;

class Node : public Ref {
 public:
  static constexpr int INVALID_TAG = -1;

  // Autoreleased; null when init fails.
  static Node* create();
  virtual bool init() { return true; }

  // The node retains its children; a child has one parent.
  virtual void addChild(Node* child);
  virtual void addChild(Node* child, int localZOrder);
  virtual void addChild(Node* child, int localZOrder, int tag);
  virtual void removeChild(Node* child, bool cleanup = true);
  virtual void removeAllChildrenWithCleanup(bool cleanup);
  void removeAllChildren() { removeAllChildrenWithCleanup(true); }
  void removeFromParentAndCleanup(bool cleanup);
  void removeFromParent() { removeFromParentAndCleanup(true); }
  const std::vector<Node*>& getChildren() const { return _children; }
  size_t getChildrenCount() const { return _children.size(); }
  Node* getChildByTag(int tag) const;
  Node* getParent() const { return _parent; }
  virtual void setParent(Node* parent) { _parent = parent; }

  int getTag() const { return _tag; }
  void setTag(int tag) { _tag = tag; }
  const std::string& getName() const { return _name; }
  void setName(const std::string& name) { _name = name; }
  int getLocalZOrder() const { return _localZOrder; }
  virtual void setLocalZOrder(int z);
  bool isVisible() const { return _visible; }
  virtual void setVisible(bool visible) { _visible = visible; }

  // Position in the parent's space; scale; rotation in degrees, positive
  // clockwise on screen (the two skew angles differ for a skewed rotation).
  virtual void setPosition(const Vec2& position) { _position = position; }
  virtual const Vec2& getPosition() const { return _position; }
  virtual void setScaleX(float scaleX) { _scaleX = scaleX; }
  virtual float getScaleX() const { return _scaleX; }
  virtual void setScaleY(float scaleY) { _scaleY = scaleY; }
  virtual float getScaleY() const { return _scaleY; }
  virtual void setScaleZ(float scaleZ) { _scaleZ = scaleZ; }
  virtual float getScaleZ() const { return _scaleZ; }
  virtual void setRotation(float rotation) { _rotationZ_X = _rotationZ_Y = rotation; }
  virtual float getRotation() const { return _rotationZ_X; }
  virtual void setRotationSkewX(float rotationX) { _rotationZ_X = rotationX; }
  virtual float getRotationSkewX() const { return _rotationZ_X; }
  virtual void setRotationSkewY(float rotationY) { _rotationZ_Y = rotationY; }
  virtual float getRotationSkewY() const { return _rotationZ_Y; }
  virtual void setRotation3D(const Vec3& rotation);
  virtual Vec3 getRotation3D() const { return Vec3(_rotationX, _rotationY, _rotationZ_X); }
  virtual void setOpacity(uint8_t opacity) { _realOpacity = opacity; }
  virtual uint8_t getOpacity() const { return _realOpacity; }

  // Actions run through the node's action manager; a node that is not
  // running keeps its actions paused until it enters.
  virtual void setActionManager(ActionManager* actionManager);
  virtual ActionManager* getActionManager() { return _actionManager; }
  Action* runAction(Action* action);
  void stopAllActions();
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag);
  size_t getNumberOfRunningActions() const;
  void pause();
  void resume();

  // Life cycle, each passed on to the children.
  bool isRunning() const { return _running; }
  virtual void onEnter();
  virtual void onEnterTransitionFinished();
  virtual void onExitTransitionStarted();
  virtual void onExit();
  // Stops what the node runs on its own; passed on to the children.
  virtual void cleanup();

  // Draws this node and its children: children with a negative z order
  // first, then the node, then the others; equal z orders keep the order
  // they were added in.
  virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
  // Records this node's render commands; a plain node draws nothing.
  virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);

 protected:
  Node() = default;
  ~Node() override;
  void sortAllChildren();

  std::vector<Node*> _children;
  Node* _parent = nullptr;
  int _tag = INVALID_TAG;
  std::string _name;
  int _localZOrder = 0;
  bool _reorderChildDirty = false;
  bool _visible = true;
  bool _running = false;
  bool _isTransitionFinished = false;
  Vec2 _position;
  float _scaleX = 1, _scaleY = 1, _scaleZ = 1;
  float _rotationX = 0, _rotationY = 0, _rotationZ_X = 0, _rotationZ_Y = 0;
  uint8_t _realOpacity = 255;
  ActionManager* _actionManager = nullptr;  // retained
};

}  // namespace vane
