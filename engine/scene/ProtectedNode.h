#pragma once
// A node with a second, protected list of children: the nodes that make up
// its own appearance (a widget's renderers). They are drawn, entered, exited
// and coloured with it, but getChildren never lists them and the ordinary
// child operations never touch them.
#include "engine/scene/Node.h"

namespace vane {

class ProtectedNode : public Node {
 public:
  static ProtectedNode* create();

  virtual void addProtectedChild(Node* child);
  virtual void addProtectedChild(Node* child, int localZOrder);
  virtual void addProtectedChild(Node* child, int localZOrder, int tag);
  virtual Node* getProtectedChildByTag(int tag);
  virtual void removeProtectedChild(Node* child, bool cleanup = true);
  virtual void removeProtectedChildByTag(int tag, bool cleanup = true);
  virtual void removeAllProtectedChildren();
  virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
  virtual void reorderProtectedChild(Node* child, int localZOrder);
  virtual void sortAllProtectedChildren();
  // A protected child is re-sorted in its own list; others as Node does.
  void reorderChild(Node* child, int localZOrder) override;

  const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }

  void onEnter() override;
  void onEnterTransitionFinished() override;
  void onExit() override;
  void onExitTransitionStarted() override;
  void cleanup() override;
  // Ordinary children below Z 0, protected children below Z 0, this node,
  // the remaining protected children, then the remaining ordinary ones.
  void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
  using Node::visit;
  void updateDisplayedOpacity(uint8_t parentOpacity) override;
  void updateDisplayedColor(const Color3B& parentColor) override;

 protected:
  ProtectedNode() = default;
  ~ProtectedNode() override;

  void disableCascadeOpacity() override;
  void disableCascadeColor() override;

  Vector<Node*> _protectedChildren;
  bool _reorderProtectedChildDirty = false;
};

}  // namespace vane
