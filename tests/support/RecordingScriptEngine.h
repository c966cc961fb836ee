#pragma once
// A script engine of the proxy kind for tests: it records the node events
// sent to it as "name:action" and answers each with a fixed result;
// `fromScript` stands for a call that came from a script (the senders read
// and may clear it).
#include <string>
#include <vector>

#include "engine/foundation/ScriptEngine.h"
#include "engine/scene/Node.h"

namespace vane {
namespace test {

class RecordingScriptEngine : public ScriptEngineProtocol {
 public:
  RecordingScriptEngine(int answer, bool fromScript, std::vector<std::string>* events)
      : _answer(answer), _fromScript(fromScript), _events(events) {}
  int getScriptType() override { return kScriptTypeProxy; }
  void removeScriptObjectByObject(Ref*) override {}
  void removeScriptHandler(int) override {}
  int sendEvent(ScriptEvent* event) override {
    auto* data = static_cast<NodeScriptData*>(event->data);
    _events->push_back(data->node->getName() + ":" + std::to_string(*data->action));
    return _answer;
  }
  void setCalledFromScript(bool called) override { _fromScript = called; }
  bool isCalledFromScript() const override { return _fromScript; }

 private:
  int _answer;
  bool _fromScript;
  std::vector<std::string>* _events;
};

}  // namespace test
}  // namespace vane
