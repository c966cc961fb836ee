#pragma once
// The scene-graph element: a reference-counted node with children, visited
// once per frame into the renderer, entered and exited with its scene.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"

namespace vane {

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
};

}  // namespace vane
