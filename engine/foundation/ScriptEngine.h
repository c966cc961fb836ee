#pragma once
// Hooks for an embedded script engine. None is installed in this system, so
// the manager's engine stays null and every hook below is a no-op; nodes and
// the reference base still consult them so an engine could be added later.
namespace vane {

class Ref;
class Node;

// Script kinds an engine may report.
constexpr int kScriptTypeNone = 0;
// Engines that call back through handler ids; nodes notify them after their own work.
constexpr int kScriptTypeHandler = 1;
// Engines that keep a proxy for every object; nodes ask them before their own work.
constexpr int kScriptTypeProxy = 2;

enum ScriptEventType { kNodeEvent = 0, kCommonEvent = 9 };

// For common events: the script's handler, the event's name and its sender.
struct CommonScriptData {
  int handler;
  const char* eventName;
  void* sender;
};

// Node action codes sent with node events.
enum ScriptNodeAction {
  kNodeOnEnter = 0,
  kNodeOnExit = 1,
  kNodeOnEnterTransitionDidFinish = 2,
  kNodeOnExitTransitionDidStart = 3,
  kNodeOnCleanup = 4,
};

struct NodeScriptData {
  Node* node;
  int* action;
};

struct ScriptEvent {
  ScriptEvent(ScriptEventType type, void* data) : type(type), data(data) {}
  ScriptEventType type;
  // For node events, a NodeScriptData; for common events, a CommonScriptData.
  void* data;
};

class ScriptEngineProtocol {
 public:
  virtual ~ScriptEngineProtocol() {}
  virtual int getScriptType() { return kScriptTypeNone; }
  // Drops the engine's proxy of an object that is being destroyed.
  virtual void removeScriptObjectByObject(Ref* object) = 0;
  virtual void removeScriptHandler(int handler) = 0;
  virtual int sendEvent(ScriptEvent* event) = 0;
  virtual void setCalledFromScript(bool called) = 0;
  virtual bool isCalledFromScript() const = 0;
};

class ScriptEngineManager {
 public:
  static ScriptEngineManager* getInstance();
  // Deletes the engine, when one is set, and then the manager.
  static void destroyInstance();

  ScriptEngineProtocol* getScriptEngine() const { return _scriptEngine; }
  // The engine set on the manager, without making a manager when there is
  // none: objects released after the manager's end must not bring it back.
  static ScriptEngineProtocol* currentEngine() { return s_instance ? s_instance->_scriptEngine : nullptr; }
  // Takes ownership; a previous engine is deleted.
  void setScriptEngine(ScriptEngineProtocol* engine);
  void removeScriptEngine();

  // For proxy-kind nodes: a call that came from script clears the flag and
  // sends nothing. Answers whether the engine handled the event.
  static bool sendNodeEvent(Node* node, int action);
  // As sendNodeEvent, but a call from script leaves the flag set.
  static bool sendNodeEventUnlessFromScript(Node* node, int action);
  // For handler-kind nodes: always sends.
  static bool sendNodeEventAlways(Node* node, int action);

  ScriptEngineProtocol* _scriptEngine = nullptr;

 private:
  ScriptEngineManager() = default;
  ~ScriptEngineManager();
  static ScriptEngineManager* s_instance;
};

}  // namespace vane
