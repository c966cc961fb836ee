#pragma once
// The components of one node, by name. Owned by the node (made on its first
// addComponent, deleted with it); the name map inside lives from the first
// addition until removeAll.
#include <string>

#include "engine/foundation/Map.h"
#include "engine/scene/Component.h"

namespace vane {

class Node;

class ComponentContainer {
 public:
  explicit ComponentContainer(Node* owner) : _owner(owner) {}
  virtual ~ComponentContainer();

  ComponentContainer(const ComponentContainer&) = delete;
  ComponentContainer& operator=(const ComponentContainer&) = delete;

  // Null when no component has that name.
  virtual Component* get(const std::string& name) const;
  // False when a component of that name is already held.
  virtual bool add(Component* component);
  virtual bool remove(const std::string& name);
  // Removes every component and stops the owner's per-frame update.
  virtual void removeAll();
  // Runs every component's update with the delta.
  virtual void visit(float delta);
  bool isEmpty() const { return !_components || _components->empty(); }

 private:
  Map<std::string, Component*>* _components = nullptr;
  Node* _owner = nullptr;
};

}  // namespace vane
