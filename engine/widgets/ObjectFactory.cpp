#include "engine/widgets/ObjectFactory.h"

namespace vane {

ObjectFactory::TypeEntry::TypeEntry(const std::string& name, const Creator& create)
    : className(name), creator(create) {
  ObjectFactory::getInstance()->registerType(*this);
}

ObjectFactory::TypeEntry::~TypeEntry() {
  className.clear();
  creator = nullptr;
}

ObjectFactory::ObjectFactory() { _types.max_load_factor(1.0f); }

ObjectFactory::~ObjectFactory() = default;

ObjectFactory* ObjectFactory::getInstance() {
  // Lives for the whole run: entries register before main and may be read
  // until the end.
  static ObjectFactory* instance = new ObjectFactory();
  return instance;
}

void ObjectFactory::registerType(const TypeEntry& entry) { _types.emplace(entry.className, entry); }

Ref* ObjectFactory::createObject(const std::string& className) const {
  auto it = _types.find(className);
  if (it == _types.end() || !it->second.creator) return nullptr;
  return it->second.creator();
}

}  // namespace vane
