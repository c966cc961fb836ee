/*
 * Keeps one lazily made manager that owns at most one script engine, and forwards node events to
 * it. Each event is wrapped as a NodeScriptData inside a node ScriptEvent. The three senders
 * differ only in how they treat the engine's called-from-script flag, and with no manager or no
 * engine they return false.
 */
#include "engine/foundation/ScriptEngine.h"

namespace vane {

ScriptEngineManager* ScriptEngineManager::s_instance = nullptr;

ScriptEngineManager* ScriptEngineManager::getInstance() {
  if (!s_instance) s_instance = new ScriptEngineManager();
  return s_instance;
}

void ScriptEngineManager::destroyInstance() {
  delete s_instance;
  s_instance = nullptr;
}

ScriptEngineManager::~ScriptEngineManager() { removeScriptEngine(); }

void ScriptEngineManager::setScriptEngine(ScriptEngineProtocol* engine) {
  // Setting the engine already held returns early; otherwise removeScriptEngine would delete the
  // very engine that is about to be kept.
  if (engine == _scriptEngine) return;
  removeScriptEngine();
  _scriptEngine = engine;
}

void ScriptEngineManager::removeScriptEngine() {
  // Taken off first: the engine's end may let go of objects, whose own ends
  // ask for the current engine.
  ScriptEngineProtocol* engine = _scriptEngine;
  _scriptEngine = nullptr;
  delete engine;
}

namespace {

bool send(ScriptEngineProtocol* engine, Node* node, int action) {
  // The action travels by address: the pointer reaches into this call's own parameter and is valid
  // only until sendEvent returns.
  NodeScriptData data{node, &action};
  ScriptEvent event(kNodeEvent, &data);
  return engine->sendEvent(&event) != 0;
}

}  // namespace

bool ScriptEngineManager::sendNodeEvent(Node* node, int action) {
  ScriptEngineProtocol* engine = currentEngine();
  if (!engine) return false;
  if (engine->isCalledFromScript()) {
    // Clearing the flag lets the next call that does not come from script send its event again.
    engine->setCalledFromScript(false);
    return false;
  }
  return send(engine, node, action);
}

bool ScriptEngineManager::sendNodeEventUnlessFromScript(Node* node, int action) {
  ScriptEngineProtocol* engine = currentEngine();
  if (!engine || engine->isCalledFromScript()) return false;
  return send(engine, node, action);
}

bool ScriptEngineManager::sendNodeEventAlways(Node* node, int action) {
  ScriptEngineProtocol* engine = currentEngine();
  if (!engine) return false;
  return send(engine, node, action);
}

}  // namespace vane
