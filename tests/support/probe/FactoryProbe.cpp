// A program that links the engine and never names a widget class, as the
// game does not: the classes that register themselves with the object factory
// before main must be registered here all the same. Exit 0 when they are.
#include <cstdio>

#include "engine/widgets/ObjectFactory.h"

int main() {
  vane::ObjectFactory* factory = vane::ObjectFactory::getInstance();
  if (!factory->isRegistered("Layout")) {
    std::printf("\"Layout\" is not registered with the object factory\n");
    return 1;
  }
  return 0;
}
