/*
 * Reads the fuzz input as four-byte calls and runs them through the render and foundation call
 * tables, nesting callback bodies under a depth limit and a shared call budget. Alongside, it
 * keeps books of async texture requests, live nodes, the script engine and meshes queued in the
 * renderer, and checks them with `checkBooks` after each top-level call; any failed book calls
 * `broken`, which aborts. The order is construct, `run`, then destruction, whose `teardown` drains
 * the cache's async queue, requires every due request to have been answered, and only then
 * releases what the world holds.
 */
#include "RenderWorld.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/foundation/DeferredRelease.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Scene.h"

namespace vane {
namespace fuzzrender {

// Read by `answered`, `unbound` and `teardown` with no null check, so it must be set before a
// World runs.
Fixtures* g_fix = nullptr;

void broken(const char* what) {
  std::fprintf(stderr, "fuzz_render: broken book: %s\n", what);
  std::abort();
}

// --- actors ------------------------------------------------------------------

RenderNode* RenderNode::make(World* world) {
  auto* node = new RenderNode();
  node->_world = world;
  node->init();
  world->nodeMade(node);
  return node;
}

void RenderNode::tick(float) {
  if (!_world->nodeKnown(this)) broken("a selector ran for a node that is gone");
  // A copy, so a body that replaces `tickBody` or frees this node does not change the vector being
  // walked.
  const Body body = tickBody;
  _world->runBody(body);
}

RenderNode::~RenderNode() {
  // `_world` is only null for a node not made through `make`.
  if (_world) _world->nodeGone(this);
}

FuzzScriptEngine::~FuzzScriptEngine() { _world->engineGone(this); }

int FuzzScriptEngine::sendEvent(ScriptEvent* event) {
  if (event->type == kNodeEvent) _world->nodeEvent(static_cast<NodeScriptData*>(event->data)->node);
  // The body may remove this engine (the manager deletes it) or install another.
  LivenessToken::Watch alive = _alive.watch();
  // Locals, because the body may delete this engine; after it, members are touched only if the
  // token still reads alive.
  World* world = _world;
  const Body body = _body;
  world->runBody(body);
  if (alive.alive()) _fromScript = false;
  return 0;
}

FuzzDelegate::~FuzzDelegate() = default;

// A temporary copy of the body, for the same reason as in `insertText`.
void FuzzDelegate::didAttachWithIME() { _world->runBody(Body(_body)); }

void FuzzDelegate::insertText(const char* text, size_t length) {
  LivenessToken::Watch alive = _alive.watch();
  World* world = _world;
  const Body body = _body;
  world->runBody(body);
  // The text is kept only when the delegate outlived its own body.
  if (alive.alive()) _text.append(text, length);
}

void FuzzDelegate::keyboardWillShow(KeyboardNotificationInfo&) { _world->runBody(Body(_body)); }

// --- the world ---------------------------------------------------------------

World::World(const uint8_t* data, size_t size) {
  // Each four bytes make one call and trailing bytes are dropped: 10 bytes give two calls, with
  // the last two ignored.
  for (size_t at = 0; at + 4 <= size; at += 4) _calls.push_back({data[at], data[at + 1], data[at + 2], data[at + 3]});
  _scheduler = new Scheduler();
  _cache = new TextureCache(_scheduler);
  // All meshes exist from the start, so `mesh()` never returns null while the world lives.
  for (auto& mesh : _meshes) mesh = std::make_unique<MeshCommand>();
}

World::~World() { teardown(); }

Body World::takeBody(Cursor& cursor, uint8_t c) {
  Body body;
  // For example, c = 6 takes 3 calls, or fewer at the end of the sequence; the cursor moves past
  // them, so the caller's loop does not also run them.
  const size_t count = c % 4 + 1;
  for (size_t i = 0; i < count && cursor.next < cursor.calls->size(); ++i) body.push_back((*cursor.calls)[cursor.next++]);
  return body;
}

void World::runBody(const Body& body) {
  // Bodies deeper than `kMaxDepth`, or started during teardown, do nothing.
  if (_depth >= kMaxDepth || _tearingDown) return;
  ++_depth;
  Cursor cursor{&body, 0};
  // `_callsRun` is shared with `run`, so nested and top-level calls together stop at `kMaxCalls`.
  while (cursor.next < body.size() && _callsRun < kMaxCalls) {
    const Call call = body[cursor.next++];
    ++_callsRun;
    perform(call, cursor);
  }
  --_depth;
}

void World::run() {
  Cursor cursor{&_calls, 0};
  while (cursor.next < _calls.size() && _callsRun < kMaxCalls) {
    const Call call = _calls[cursor.next++];
    ++_callsRun;
    perform(call, cursor);
    // Books are checked only between top-level calls, never inside a body.
    checkBooks();
  }
}

int World::request(size_t file) {
  // Ids start at 1 and are never reused.
  _requests[++_lastRequest] = Request{file};
  return _lastRequest;
}

void World::answered(int id, Texture2D* texture) {
  auto it = _requests.find(id);
  if (it == _requests.end()) broken("an answer for a request never made");
  Request& r = it->second;
  if (r.unbound) broken("a request was answered after it was unbound");
  if (++r.answers > 1) broken("a request was answered twice");
  const bool good = r.file < g_fix->goodFiles;
  if (good != (texture != nullptr)) broken("a request's answer does not match whether its file decodes");
  if (texture && texture->getReferenceCount() == 0) broken("a request was answered with a freed texture");
}

void World::unbound(const std::string& path) {
  // Only unanswered requests for that path are marked; answered ones keep their count for the
  // twice-answered check.
  for (auto& entry : _requests) {
    if (entry.second.answers == 0 && g_fix->files[entry.second.file] == path) entry.second.unbound = true;
  }
}

void World::unboundAll() {
  for (auto& entry : _requests) {
    if (entry.second.answers == 0) entry.second.unbound = true;
  }
}

void World::releaseCache() {
  if (!_cache) return;
  // Its end drops whatever is still queued: nobody is answered after it.
  unboundAll();
  TextureCache* cache = _cache;
  _cache = nullptr;
  cache->release();
}

size_t World::dueRequests() const {
  size_t due = 0;
  // Each due request adds its bool as 0 or 1.
  for (const auto& entry : _requests) due += entry.second.answers == 0 && !entry.second.unbound;
  return due;
}

void World::nodeGone(RenderNode* node) {
  _liveNodes.erase(node);
  for (auto& slot : _nodes) {
    if (slot == node) broken("a node the world holds was freed");
  }
}

void World::nodeEvent(Node* node) {
  if (!node) broken("a node event without a node");
  // Only nodes that exist hear events; RenderNodes must be in the books.
  if (auto* mine = dynamic_cast<RenderNode*>(node)) {
    if (!_liveNodes.count(mine)) broken("a node event for a node the world does not know");
  }
}

void World::newCache(bool onDirector) {
  if (!_cache) _cache = new TextureCache(onDirector ? nullptr : _scheduler);
}

void World::perform(const Call& call, Cursor& cursor) {
  size_t render = 0;
  size_t foundation = 0;
  const Handler* r = renderCalls(render);
  const Handler* f = foundationCalls(foundation);
  // With the 20 render handlers, k = 19 is the last render call and k = 20 is the first foundation
  // call.
  const size_t k = call.code % (render + foundation);
  // FUZZ_RENDER_TRACE=1 lists the calls as they run, to read a finding.
  static const bool trace = std::getenv("FUZZ_RENDER_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "call %zu %d %d %d depth %d\n", k, call.a, call.b, call.c, _depth);
  if (k < render) {
    r[k](*this, call, cursor);
  } else {
    f[k - render](*this, call, cursor);
  }
}

void World::meshQueued(uint8_t which) {
  // Stored as frame + 1 so that 0 means not queued: frame 7 is kept as 8.
  _queuedIn[which % kSlots] = Director::getInstance()->getRenderer()->getFrameToDraw() + 1;
}

bool World::settled(uint8_t which) {
  uint64_t& queued = _queuedIn[which % kSlots];
  Renderer* renderer = Director::getInstance()->getRenderer();
  // A queue not yet forgotten is cleaned when the renderer is idle; the mark is cleared only once
  // the frame reads forgotten, so true means the mesh may change.
  if (queued && !renderer->isFrameForgotten(queued - 1) && !renderer->isRendering()) renderer->clean();
  if (queued && renderer->isFrameForgotten(queued - 1)) queued = 0;
  return queued == 0;
}

void World::checkBooks() {
  Director* director = Director::getInstance();
  Renderer* renderer = director->getRenderer();
  if (renderer->isRendering()) broken("the renderer is left rendering");
  if (renderer->getOpenGroupCount() != 0) broken("a render group is left open between calls");
  for (GLProgramState* state : _states) {
    if (state && (!state->getGLProgram() || state->getGLProgram()->getReferenceCount() == 0)) {
      broken("a program state without a live program");
    }
  }
  for (RenderNode* node : _nodes) {
    if (!node) continue;
    const bool under = node->getParent() == g_fix->scene;
    if (node->isRunning() != under) broken("a node runs exactly while it is under the running scene");
  }
  if (_cache) {
    // The cache may count more pending work than the books, but never less than the requests still
    // due.
    if (static_cast<size_t>(_cache->getPendingAsyncCount()) < dueRequests()) {
      broken("the cache counts fewer pending requests than are due");
    }
    if (_cache->getPendingAsyncCount() < 0) broken("a negative pending count");
  }
  if (_engine && ScriptEngineManager::currentEngine() != _engine) broken("the script engine is not the one set");
  // Between top-level calls no manager is inside a walk: nothing waits for release.
  if (DeferredRelease::pending() != 0) broken("releases deferred past the call that deferred them");
}

void World::drain() {
  if (!_cache) return;
  // The loader decodes on its thread; its results are pumped here, one a turn.
  // Only a guard against a hang: far from what a decode takes on a busy machine.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // `_cache` is re-read on each turn because a callback's body may release the cache.
  while (_cache && _cache->getPendingAsyncCount() > 0) {
    if (std::chrono::steady_clock::now() > until) broken("async requests never delivered");
    // It sleeps only while nothing is queued, so ready results are pumped at once.
    if (_cache->getQueuedResultCount() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    _cache->addImageAsyncCallback(0.0f);
  }
}

void World::teardown() {
  // Every request due is answered before the world lets go of anything.
  drain();
  if (dueRequests() != 0) broken("a request was never answered");
  // Set only after the drain, so callbacks answered during it still run their bodies; from here
  // on, `runBody` returns at once.
  _tearingDown = true;
  for (int i = 0; i < kSlots; ++i) {
    // `settled` may clean the renderer, so meshes queued in a frame not yet drawn are forgotten
    // before the check.
    if (!settled(static_cast<uint8_t>(i))) broken("a mesh is still queued after the input");
  }
  if (_engine) ScriptEngineManager::getInstance()->removeScriptEngine();
  _delegate.reset();
  // The custom listeners' bodies name this world.
  Director::getInstance()->getEventDispatcher()->removeCustomEventListeners("render.a");
  Director::getInstance()->getEventDispatcher()->removeCustomEventListeners("render.b");
  for (auto& node : _nodes) {
    if (!node) continue;
    RenderNode* n = node;
    // The slot is cleared before the release, so `nodeGone` does not find the node still held.
    node = nullptr;
    n->removeFromParent();
    n->release();
  }
  for (auto& texture : _textures) {
    if (texture) texture->release();
    texture = nullptr;
  }
  for (auto& state : _states) {
    if (state) state->release();
    state = nullptr;
  }
  for (auto& mesh : _meshes) mesh.reset();
  releaseCache();
  // Released after the cache that it pumps.
  _scheduler->release();
  FrameReleasePool* pool = ReleasePoolStack::getInstance()->getCurrentPool();
  pool->clear();
  // Objects autoreleased during the input go here, before the books check that no node outlived
  // it.
  if (pool->size() != 0) broken("the release pool keeps objects after its clear");
  if (!_liveNodes.empty()) broken("a node outlived the input");
  if (!g_fix->scene->getChildren().empty()) broken("the scene keeps a child after the input");
}

}  // namespace fuzzrender
}  // namespace vane
