#include "engine/foundation/Ref.h"

#include <atomic>

#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/ScriptEngine.h"

namespace vane {

namespace {
// Ids are never reused; the first object built gets 1. Images are built on the
// texture loader thread too, so the counter is atomic.
std::atomic<unsigned int> s_lastObjectId{0};
}  // namespace

Ref::Ref() : _referenceCount(1), _id(++s_lastObjectId), _scriptObjectId(0), _scriptObject(nullptr) {}

Ref::~Ref() {
  // A script engine may hold a proxy of this object; let it drop the proxy.
  ScriptEngineProtocol* engine = ScriptEngineManager::currentEngine();
  if (!engine) return;
  if (_scriptObjectId != 0 || engine->getScriptType() == kScriptTypeProxy) {
    engine->removeScriptObjectByObject(this);
  }
}

Ref* Ref::autorelease() {
  ReleasePoolStack::getInstance()->getCurrentPool()->addObject(this);
  return this;
}

}  // namespace vane
