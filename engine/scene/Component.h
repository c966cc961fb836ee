#pragma once
// A named behaviour attached to a node. The node's component container calls
// the hooks: onAdd when it joins, onRemove when it leaves, update once per
// scheduled frame of its owner.
#include <string>

#include "engine/foundation/Ref.h"

namespace vane {

class Node;

class Component : public Ref {
 public:
  explicit Component(const std::string& name = std::string()) : _name(name) {}
  ~Component() override = default;

  const std::string& getName() const { return _name; }
  void setName(const std::string& name) { _name = name; }
  // Not retained: the owner holds the component, not the other way round.
  Node* getOwner() const { return _owner; }
  virtual void setOwner(Node* owner) { _owner = owner; }

  virtual void onAdd() {}
  virtual void onRemove() {}
  virtual void update(float delta) { (void)delta; }

 private:
  std::string _name;
  Node* _owner = nullptr;
};

}  // namespace vane
