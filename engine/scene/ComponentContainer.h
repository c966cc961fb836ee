#pragma once
// The components of one node, by name. Owned by the node (made on its first
// addComponent, deleted with it); the name map inside lives from the first
// addition until removeAll.
#include <string>

#include "engine/foundation/LivenessToken.h"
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
  // False when a component of that name is already held; a component that
  // another node holds is refused with one line.
  virtual bool add(Component* component);
  // The component leaves the books, then hears onRemove (its owner still set).
  virtual bool remove(const std::string& name);
  // Removes every component and, when there was one, stops the owner's per-frame update.
  virtual void removeAll();
  // Runs the update of every component still held when its turn comes.
  virtual void visit(float delta);
  bool isEmpty() const { return !_components || _components->empty(); }

 private:
  Map<std::string, Component*>* _components = nullptr;
  Node* _owner = nullptr;
  LivenessToken _liveness;
};

}  // namespace vane
