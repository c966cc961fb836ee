#include "engine/scene/ComponentContainer.h"

#include "engine/scene/Node.h"

namespace vane {

ComponentContainer::~ComponentContainer() {
  if (!_components) return;
  for (auto& entry : *_components) entry.second->setOwner(nullptr);
  delete _components;
}

Component* ComponentContainer::get(const std::string& name) const {
  return _components ? _components->at(name) : nullptr;
}

bool ComponentContainer::add(Component* component) {
  if (!component) return false;
  if (!_components) _components = new Map<std::string, Component*>();
  if (_components->contains(component->getName())) return false;
  component->setOwner(_owner);
  _components->insert(component->getName(), component);
  component->onAdd();
  return true;
}

bool ComponentContainer::remove(const std::string& name) {
  if (!_components) return false;
  Component* component = _components->at(name);
  if (!component) return false;
  // Kept alive through its hook: the map's reference is the last one.
  component->retain();
  component->onRemove();
  component->setOwner(nullptr);
  _components->erase(name);
  component->release();
  return true;
}

void ComponentContainer::removeAll() {
  if (!_components) return;
  // Detached first: a hook that removes a component (itself, say) finds the
  // container already empty instead of erasing from the map being walked.
  Map<std::string, Component*>* components = _components;
  _components = nullptr;
  for (auto& entry : *components) {
    entry.second->onRemove();
    entry.second->setOwner(nullptr);
  }
  delete components;
  _owner->unscheduleUpdate();
}

void ComponentContainer::visit(float delta) {
  if (!_components) return;
  _owner->retain();
  // A copy: an update may add or remove components.
  const Map<std::string, Component*> snapshot = *_components;
  for (auto& entry : snapshot) entry.second->update(delta);
  _owner->release();
}

}  // namespace vane
