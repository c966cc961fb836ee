#pragma once
// The world of the rendering target: a texture cache of the input's own
// (pumped by a scheduler of the input's own), textures, program states and
// mesh commands the fuzzer holds, nodes on the director's running scene, a
// script engine and a text input delegate whose hooks run calls of the input.
//
// Adding calls: append an entry to the table in RenderCalls.cpp; a call that
// installs a callback takes its body with `takeBody`. Adding books: append a
// check to `checkBooks` (RenderWorld.cpp).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/LivenessToken.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/TextInputDispatcher.h"
#include "engine/gl/GLExtensions.h"
#include "engine/rendering/MeshCommand.h"
#include "engine/scene/Node.h"

namespace vane {

class GLProgramState;
class Scheduler;
class Scene;
class Texture2D;
class TextureCache;

namespace fuzzrender {

constexpr int kSlots = 4;       // of each kind of object
constexpr int kMaxDepth = 3;    // bodies inside bodies
constexpr int kMaxCalls = 400;  // top-level and nested, per input

struct Call {
  uint8_t code, a, b, c;
};
using Body = std::vector<Call>;

// Where a sequence of calls (the input, or a callback's body) is read.
struct Cursor {
  const std::vector<Call>* calls;
  size_t next;
};

// Ends the run with a line: a book does not hold.
[[noreturn]] void broken(const char* what);

// What the process keeps across inputs: files to load, GL buffers to draw.
struct Fixtures {
  std::string dir;
  std::vector<std::string> files;  // decodable first, then kBadFiles that are not
  size_t goodFiles = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  Scene* scene = nullptr;
};
extern Fixtures* g_fix;

class World;

// A node on the running scene; its life is in the world's books.
class RenderNode : public Node {
 public:
  static RenderNode* make(World* world);
  ~RenderNode() override;
  // A selector for the scheduler: runs the body given last.
  void tick(float dt);
  Body tickBody;

 private:
  World* _world = nullptr;
};

// Node events run a body of the input; the engine may be replaced or removed
// (deleting it) from inside its own event.
class FuzzScriptEngine : public ScriptEngineProtocol {
 public:
  FuzzScriptEngine(World* world, int type, Body body) : _world(world), _type(type), _body(std::move(body)) {}
  ~FuzzScriptEngine() override;
  // Kind 0 answers as an engine that says nothing of its kind.
  int getScriptType() override { return _type ? _type : ScriptEngineProtocol::getScriptType(); }
  void removeScriptObjectByObject(Ref*) override {}
  void removeScriptHandler(int) override {}
  int sendEvent(ScriptEvent* event) override;
  void setCalledFromScript(bool called) override { _fromScript = called; }
  bool isCalledFromScript() const override { return _fromScript; }

 private:
  World* _world;
  int _type;
  bool _fromScript = false;
  Body _body;
  LivenessToken _alive;
};

// A delegate that takes the keyboard when asked and runs a body on each notice.
class FuzzDelegate : public TextInputDelegate {
 public:
  FuzzDelegate(World* world, Body body) : _world(world), _body(std::move(body)) {}
  ~FuzzDelegate() override;
  bool canAttachWithIME() override { return true; }
  bool canDetachWithIME() override { return true; }
  void didAttachWithIME() override;
  void insertText(const char* text, size_t length) override;
  void keyboardWillShow(KeyboardNotificationInfo& info) override;

 private:
  World* _world;
  Body _body;
  std::string _text;
  LivenessToken _alive;
};

using Handler = void (*)(World&, const Call&, Cursor&);
// The two halves of the call table (RenderCalls.cpp, FoundationCalls.cpp).
const Handler* renderCalls(size_t& count);
const Handler* foundationCalls(size_t& count);

class World {
 public:
  World(const uint8_t* data, size_t size);
  ~World();
  void run();

  // The next 1..4 calls (as `c` says) of the sequence read as a callback's body.
  static Body takeBody(Cursor& cursor, uint8_t c);
  void runBody(const Body& body);
  // One call of the table in RenderCalls.cpp.
  void perform(const Call& call, Cursor& cursor);
  int depth() const { return _depth; }

  // The object kinds; a slot is null or holds one reference of the world's.
  Texture2D*& texture(uint8_t which) { return _textures[which % kSlots]; }
  GLProgramState*& state(uint8_t which) { return _states[which % kSlots]; }
  MeshCommand* mesh(uint8_t which) { return _meshes[which % kSlots].get(); }
  RenderNode*& node(uint8_t which) { return _nodes[which % kSlots]; }
  TextureCache* cache() const { return _cache; }
  Scheduler* scheduler() const { return _scheduler; }
  std::unique_ptr<FuzzDelegate>& delegate() { return _delegate; }

  // Async requests: handed in, answered, dropped.
  int request(size_t file);
  void answered(int id, Texture2D* texture);
  void unbound(const std::string& path);
  void unboundAll();
  void releaseCache();
  // The requests whose answer is still due (not answered, not unbound).
  size_t dueRequests() const;

  // Nodes and the script engine.
  void nodeMade(RenderNode* node) { _liveNodes.insert(node); }
  bool nodeKnown(const RenderNode* node) const { return _liveNodes.count(node) != 0; }
  void nodeGone(RenderNode* node);
  void nodeEvent(Node* node);
  void engineGone(FuzzScriptEngine* engine) {
    if (_engine == engine) _engine = nullptr;
  }
  void setEngine(FuzzScriptEngine* engine) { _engine = engine; }
  FuzzScriptEngine* engine() const { return _engine; }

  // Meshes queued in the renderer must stay as they are until it draws or
  // forgets them: `settled` says whether mesh `which` may change (or go),
  // after making the renderer forget its queue when it can.
  void meshQueued(uint8_t which);
  bool settled(uint8_t which);
  // A new cache in place of one released, pumped by the world's scheduler
  // or (onDirector) the director's.
  void newCache(bool onDirector);

  void checkBooks();

 private:
  struct Request {
    size_t file;
    int answers = 0;
    bool unbound = false;
  };
  void teardown();
  void drain();

  std::vector<Call> _calls;
  int _depth = 0;
  int _callsRun = 0;
  bool _tearingDown = false;
  Scheduler* _scheduler = nullptr;
  TextureCache* _cache = nullptr;
  Texture2D* _textures[kSlots] = {};
  GLProgramState* _states[kSlots] = {};
  std::unique_ptr<MeshCommand> _meshes[kSlots];
  RenderNode* _nodes[kSlots] = {};
  std::set<const Node*> _liveNodes;
  std::unique_ptr<FuzzDelegate> _delegate;
  FuzzScriptEngine* _engine = nullptr;  // owned by the script engine manager
  std::map<int, Request> _requests;
  int _lastRequest = 0;
  uint64_t _queuedIn[kSlots] = {};  // the frame each mesh was queued for, plus one (0: none)
};

}  // namespace fuzzrender
}  // namespace vane
