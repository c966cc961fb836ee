/*
 * Checks the hooks of ScriptEngineManager against a FakeEngine that writes into a Calls record
 * owned by the fixture: which dying Ref objects are reported, which node events are sent, and what
 * becomes of the called-from-script flag. Tests install an engine through install(), or set one
 * directly. Looping tests reset calls and destroy the manager singleton after each case. TearDown
 * destroys it once more, so no engine carries over to the next test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/Ref.h"
#include "engine/foundation/ScriptEngine.h"

namespace vane {
namespace {

// The engine keeps only a pointer to this record, so the test reads the results straight from the
// fixture.
struct Calls {
  std::vector<Ref*> removedObjects;
  std::vector<int> sentActions;
  bool fromScript = false;
};

class FakeEngine : public ScriptEngineProtocol {
 public:
  FakeEngine(int type, int answer, Calls* calls) : _type(type), _answer(answer), _calls(calls) {}
  int getScriptType() override { return _type; }
  void removeScriptObjectByObject(Ref* object) override { _calls->removedObjects.push_back(object); }
  void removeScriptHandler(int) override {}
  // Fails the test on any event that is not a node event, records the action the NodeScriptData
  // points to, and returns the fixed answer given to install().
  int sendEvent(ScriptEvent* event) override {
    EXPECT_EQ(event->type, kNodeEvent);
    _calls->sentActions.push_back(*static_cast<NodeScriptData*>(event->data)->action);
    return _answer;
  }
  // The flag lives in Calls so a case can preset it before sending and check it afterwards.
  void setCalledFromScript(bool called) override { _calls->fromScript = called; }
  bool isCalledFromScript() const override { return _calls->fromScript; }

 private:
  int _type;
  int _answer;
  Calls* _calls;
};

struct Plain : Ref {};

class ScriptHooks : public ::testing::Test {
 protected:
  void TearDown() override { ScriptEngineManager::destroyInstance(); }
  void install(int type, int answer) {
    ScriptEngineManager::getInstance()->setScriptEngine(new FakeEngine(type, answer, &calls));
  }
  Calls calls;
};

TEST_F(ScriptHooks, DyingObjectsAreReportedOnlyToEnginesThatHoldProxies) {
  struct Case {
    bool engine;
    int type;
    int scriptObjectId;
    bool reported;
  };
  // A dying object is reported only to a proxy-type engine, or to a handler-type engine when the
  // object has a non-zero script object id. With no engine, or with type None, it is never
  // reported.
  const Case cases[] = {
      {false, 0, 0, false}, {true, kScriptTypeNone, 0, false}, {true, kScriptTypeHandler, 0, false},
      {true, kScriptTypeProxy, 0, true}, {true, kScriptTypeHandler, 5, true},
  };
  for (const Case& c : cases) {
    calls = Calls();
    if (c.engine) install(c.type, 0);
    auto* object = new Plain();
    object->_scriptObjectId = c.scriptObjectId;
    // This drops the object's only reference, so the check below compares the pointer value
    // without dereferencing it.
    object->release();
    EXPECT_EQ(calls.removedObjects.size(), c.reported ? 1u : 0u) << "type " << c.type << " id " << c.scriptObjectId;
    if (c.reported) {
      EXPECT_EQ(calls.removedObjects[0], object);
    }
    ScriptEngineManager::destroyInstance();
  }
}

TEST_F(ScriptHooks, NodeEventSendersHonourCallsFromScript) {
  using Sender = bool (*)(Node*, int);
  struct Case {
    Sender send;
    bool fromScript;
    bool result;
    bool sent;
    bool fromScriptAfter;
  };
  // With the flag set, sendNodeEvent sends nothing and clears it. sendNodeEventUnlessFromScript
  // sends nothing and leaves it set. sendNodeEventAlways sends and keeps it. Each send returns the
  // engine's answer of 1 as true.
  const Case cases[] = {
      {&ScriptEngineManager::sendNodeEvent, false, true, true, false},
      {&ScriptEngineManager::sendNodeEvent, true, false, false, false},
      {&ScriptEngineManager::sendNodeEventUnlessFromScript, false, true, true, false},
      {&ScriptEngineManager::sendNodeEventUnlessFromScript, true, false, false, true},
      {&ScriptEngineManager::sendNodeEventAlways, true, true, true, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    calls = Calls();
    install(kScriptTypeProxy, 1);
    calls.fromScript = c.fromScript;
    EXPECT_EQ(c.send(nullptr, kNodeOnExit), c.result) << index;
    EXPECT_EQ(calls.sentActions, c.sent ? std::vector<int>{kNodeOnExit} : std::vector<int>{}) << index;
    EXPECT_EQ(calls.fromScript, c.fromScriptAfter) << index;
    ScriptEngineManager::destroyInstance();
    ++index;
  }
}

// An engine that lets go of an object at its end: the object's end finds no
// engine, rather than the one being taken down.
TEST_F(ScriptHooks, AnEngineLettingGoOfObjectsAtItsEndIsNotToldOfThem) {
  // Releases its held object in its destructor, so the object dies while this engine is being
  // replaced or removed.
  struct Holding : FakeEngine {
    Holding(Calls* calls, Ref* held) : FakeEngine(kScriptTypeProxy, 0, calls), _held(held) {}
    ~Holding() override { _held->release(); }
    Ref* _held;
  };
  for (bool bySet : {false, true}) {
    SCOPED_TRACE(bySet ? "another engine set" : "the engine removed");
    calls = Calls();
    ScriptEngineManager::getInstance()->setScriptEngine(new Holding(&calls, new Plain()));
    if (bySet) {
      ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
    } else {
      ScriptEngineManager::getInstance()->removeScriptEngine();
    }
    EXPECT_TRUE(calls.removedObjects.empty());
    EXPECT_EQ(ScriptEngineManager::currentEngine(), nullptr);
  }
}

TEST_F(ScriptHooks, WithoutAnEngineNothingIsSent) {
  // Without a manager at all, then with one that has no engine.
  ScriptEngineManager::destroyInstance();
  for (bool manager : {false, true}) {
    if (manager) {
      // getInstance creates a fresh manager here, and it must start with no engine.
      EXPECT_EQ(ScriptEngineManager::getInstance()->getScriptEngine(), nullptr);
    }
    EXPECT_FALSE(ScriptEngineManager::sendNodeEvent(nullptr, kNodeOnEnter)) << manager;
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventUnlessFromScript(nullptr, kNodeOnEnter)) << manager;
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventAlways(nullptr, kNodeOnEnter)) << manager;
  }
}

}  // namespace
}  // namespace vane
