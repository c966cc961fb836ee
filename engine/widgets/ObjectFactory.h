#pragma once
// Creators of objects by class name. Classes register themselves from static
// initialisers (a TypeEntry at namespace scope), so the factory is made on
// first use, whatever the order of initialisation.
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/foundation/Ref.h"

namespace vane {

class ObjectFactory {
 public:
  using Creator = std::function<Ref*()>;

  struct TypeEntry {
    // Registers itself with the factory.
    TypeEntry(const std::string& className, const Creator& creator);
    TypeEntry(const TypeEntry&) = default;
    TypeEntry& operator=(const TypeEntry&) = default;
    ~TypeEntry();

    std::string className;
    Creator creator;
  };

  static ObjectFactory* getInstance();
  virtual ~ObjectFactory();

  // The first registration of a name stays.
  void registerType(const TypeEntry& entry);
  bool isRegistered(const std::string& className) const { return _types.count(className) != 0; }
  // What the registered creator returns; null for an unknown name.
  Ref* createObject(const std::string& className) const;
  size_t size() const { return _types.size(); }

 private:
  ObjectFactory();

  std::unordered_map<std::string, TypeEntry> _types;
};

}  // namespace vane
