#include "engine/scene/ComponentContainer.h"

#include <memory>

#include "engine/foundation/DeferredRelease.h"
#include "engine/foundation/Log.h"
#include "engine/scene/Node.h"

namespace vane {

// The hooks a component hears may let the owner go (and the container with
// it), remove components, add them or remove them all: a component leaves the
// books before its onRemove, what the container lets go of is released after
// its own call (DeferredRelease), and nothing of the container is touched
// after a hook unless its liveness token says it is still there.

ComponentContainer::~ComponentContainer() {
  if (!_components) return;
  DeferredRelease::Guard guard;
  for (auto& entry : *_components) entry.second->setOwner(nullptr);
  DeferredRelease::destroy(std::move(*_components));
  delete _components;
}

Component* ComponentContainer::get(const std::string& name) const {
  return _components ? _components->at(name) : nullptr;
}

bool ComponentContainer::add(Component* component) {
  if (!component) return false;
  Node* previous = component->getOwner();
  // One leaving its node (its removal hook runs: the node no longer lists it)
  // may move here; one still listed by another node may not.
  if (previous && previous != _owner && previous->getComponent(component->getName()) == component) {
    // Listed by two nodes, it would be updated and removed for both.
    log("ComponentContainer: component '%s' already belongs to another node; refused",
        component->getName().c_str());
    return false;
  }
  if (!_components) _components = new Map<std::string, Component*>();
  if (_components->contains(component->getName())) return false;
  component->setOwner(_owner);
  _components->insert(component->getName(), component);
  component->onAdd();
  return true;
}

namespace {
// Runs the component's removal hook, which may free `container` (and `owner`).
void leave(Component* component, ComponentContainer* container, const LivenessToken::Watch& watch, Node* owner) {
  component->onRemove();
  // A hook may have added it again, here or to another node: that stays.
  const bool addedAgain = watch.alive() && container->get(component->getName()) == component;
  if (!addedAgain && component->getOwner() == owner) component->setOwner(nullptr);
}
}  // namespace

bool ComponentContainer::remove(const std::string& name) {
  if (!_components) return false;
  Component* component = _components->at(name);
  if (!component) return false;
  DeferredRelease::Guard guard;
  // Out of the books before its hook: removing it again from there finds
  // nothing, and the map is not touched after the hook.
  component->retain();
  _components->erase(name);
  leave(component, this, _liveness.watch(), _owner);
  DeferredRelease::release(component);
  return true;
}

void ComponentContainer::removeAll() {
  // With none to remove the owner's update stays, as for a node that never had any.
  if (!_components || _components->empty()) return;
  DeferredRelease::Guard guard;
  const LivenessToken::Watch container = _liveness.watch();
  Node* owner = _owner;
  // Detached first: hooks see an empty container and cannot reach the map
  // walked here.
  std::unique_ptr<Map<std::string, Component*>> components(_components);
  _components = nullptr;
  for (auto& entry : *components) leave(entry.second, this, container, owner);
  DeferredRelease::destroy(std::move(*components));
  if (container.alive()) owner->unscheduleUpdate();
}

void ComponentContainer::visit(float delta) {
  if (!_components) return;
  // The owner, and with it this container, lives through every update.
  RefHold owner(_owner);
  // A copy: an update may add or remove components.
  const Map<std::string, Component*> snapshot = *_components;
  for (auto& entry : snapshot) {
    // One removed by an earlier update has left: it is not updated.
    if (get(entry.first) != entry.second) continue;
    entry.second->update(delta);
  }
}

}  // namespace vane
