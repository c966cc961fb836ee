#include "engine/rendering/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec3.h"
#include "engine/rendering/BatchCommand.h"
#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLCallCounter.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/GroupCommand.h"
#include "engine/rendering/MeshCommand.h"
#include "engine/rendering/QuadCommand.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"

namespace vane {

namespace {

bool compareRenderCommand(RenderCommand* a, RenderCommand* b) {
  return a->getGlobalOrder() < b->getGlobalOrder();
}

// Groups inside groups are rare and shallow; a deeper chain can only be a
// group that reaches itself, which would recurse for ever.
constexpr int kMaxGroupDepth = 64;

// Copies quads into the shared buffer with their corners moved by the
// model-view, in one pass. The matrix is read into locals first: the compiler
// cannot tell that writing the vertices leaves it alone, and would reload it
// for every corner.
void copyTransformed(const PosColorTexQuad* source, PosColorTexQuad* target, ssize_t count, const Mat4& mv) {
  const float m0 = mv.m[0], m1 = mv.m[1], m2 = mv.m[2];
  const float m4 = mv.m[4], m5 = mv.m[5], m6 = mv.m[6];
  const float m8 = mv.m[8], m9 = mv.m[9], m10 = mv.m[10];
  const float m12 = mv.m[12], m13 = mv.m[13], m14 = mv.m[14];
  auto move = [&](const PosColorTexVertex& from, PosColorTexVertex* to) {
    const float x = from.vertices.x, y = from.vertices.y, z = from.vertices.z;
    to->vertices.x = x * m0 + y * m4 + z * m8 + m12;
    to->vertices.y = x * m1 + y * m5 + z * m9 + m13;
    to->vertices.z = x * m2 + y * m6 + z * m10 + m14;
    to->colors = from.colors;
    to->texCoords = from.texCoords;
  };
  for (ssize_t i = 0; i < count; ++i) {
    const PosColorTexQuad& from = source[i];
    PosColorTexQuad& to = target[i];
    move(from.tl, &to.tl);
    move(from.bl, &to.bl);
    move(from.tr, &to.tr);
    move(from.br, &to.br);
  }
}

}  // namespace

void RenderQueue::push(RenderCommand* command) {
  const float z = command->getGlobalOrder();
  if (z < 0) {
    _queueNegZ.push_back(command);
  } else if (z > 0) {
    _queuePosZ.push_back(command);
  } else {
    _queue0.push_back(command);
  }
}

ssize_t RenderQueue::size() const {
  return static_cast<ssize_t>(_queueNegZ.size() + _queue0.size() + _queuePosZ.size());
}

void RenderQueue::sort() {
  std::stable_sort(_queueNegZ.begin(), _queueNegZ.end(), compareRenderCommand);
  std::stable_sort(_queuePosZ.begin(), _queuePosZ.end(), compareRenderCommand);
}

RenderCommand* RenderQueue::at(ssize_t index) const {
  if (index < 0) return nullptr;
  size_t i = static_cast<size_t>(index);
  if (i < _queueNegZ.size()) return _queueNegZ[i];
  i -= _queueNegZ.size();
  if (i < _queue0.size()) return _queue0[i];
  i -= _queue0.size();
  if (i < _queuePosZ.size()) return _queuePosZ[i];
  return nullptr;
}

void RenderQueue::clear() {
  _queueNegZ.clear();
  _queue0.clear();
  _queuePosZ.clear();
}

Renderer::Renderer()
    : _quads(VBO_SIZE), _indices(INDEX_VBO_SIZE, 0) {  // quads start zeroed
  _openGroups.push_back({0, 0, nullptr});
  _renderGroups.emplace_back();
  _batchedQuadCommands.reserve(64);
  _held.reserve(256);
  _releasing.reserve(256);
  _groupCommandManager = new GroupCommandManager(this);
}

Renderer::~Renderer() {
  // Commands queued and never drawn: what they held goes now.
  for (RenderQueue& queue : _renderGroups) queue.clear();
  const bool taken = takeHeld();
  // Requests waiting to hear of their frame hear now that it is dropped. One
  // that asks again from its hook (a save tried again) is told again; a few
  // rounds end even a request that always asks again.
  for (int round = 0; round < 8 && !_forgetHooks.empty(); ++round) {
    for (RenderQueue& queue : _renderGroups) queue.clear();
    runForgetHooks();
  }
  if (!_forgetHooks.empty()) {
    log("renderer: %zu request(s) still waiting for a frame as the renderer ends; dropped", _forgetHooks.size());
    _forgetHooks.clear();
  }
  for (RenderQueue& queue : _renderGroups) queue.clear();
  if (taken) releaseTaken();
  // What the hooks' own requests held.
  if (takeHeld()) releaseTaken();
  _renderGroups.clear();
  _groupCommandManager->detachRenderer();
  _groupCommandManager->release();
  if (_glViewAssigned) {
    GLStateTracker::deleteBuffers(2, _buffersVBO);
    if (_useVAO) GLStateTracker::deleteVertexArray(_quadVAO, _glGeneration);
  }
}

void Renderer::initGLView() {
  if (_glViewAssigned) {
    if (_glGeneration == GLStateTracker::contextGeneration()) return;
    // Another view's context: the vertex-array object (never shared) is made
    // again there, and the old one goes in its own context when that is the
    // engine's again (or with it). Buffers are shared when the contexts share:
    // then they are kept (made again they would leak once per switch). Where
    // the contexts share nothing, the old names belong to the context before
    // and go with it; they are never deleted here, where they may name
    // something else.
    if (_useVAO) GLStateTracker::deleteVertexArray(_quadVAO, _glGeneration);
    _quadVAO = 0;
    if (!buffersSharedWithThisContext()) _buffersVBO[0] = _buffersVBO[1] = 0;
  }
  _glGeneration = GLStateTracker::contextGeneration();
  setupIndices();
  setupBuffers();
  _glViewAssigned = true;
}

bool Renderer::buffersSharedWithThisContext() const {
  // Ours exactly when both names are buffers here of the sizes we gave them.
  const GLsizeiptr sizes[2] = {static_cast<GLsizeiptr>(sizeof(PosColorTexQuad) * VBO_SIZE),
                               static_cast<GLsizeiptr>(sizeof(GLushort) * INDEX_VBO_SIZE)};
  const GLenum targets[2] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER};
  bool shared = true;
  GLStateTracker::bindVAO(0);
  for (int i = 0; i < 2 && shared; ++i) {
    if (_buffersVBO[i] == 0 || !glIsBuffer(_buffersVBO[i])) {
      shared = false;
      break;
    }
    GLint size = 0;
    GLStateTracker::bindBuffer(targets[i], _buffersVBO[i]);
    glGetBufferParameteriv(targets[i], GL_BUFFER_SIZE, &size);
    GLStateTracker::bindBuffer(targets[i], 0);
    shared = size == sizes[i];
  }
  return shared;
}

void Renderer::setupIndices() { fillQuadIndices(&_indices[0], VBO_SIZE); }

void Renderer::setupBuffers() {
  _useVAO = GLStateTracker::vertexArrayObjectsEnabled();
  _useMapBuffer = glext::hasMapBuffer();
  const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(sizeof(PosColorTexQuad) * VBO_SIZE);
  const GLsizeiptr indexBytes = static_cast<GLsizeiptr>(sizeof(GLushort) * INDEX_VBO_SIZE);
  if (_useVAO) {
    glext::genVertexArraysOES(1, &_quadVAO);
    GLStateTracker::bindVAO(_quadVAO);
    if (_buffersVBO[0] == 0) glGenBuffers(2, _buffersVBO);
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, _quads.data(), GL_DYNAMIC_DRAW);
    // The attribute state lives in the VAO, so it is set directly here.
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    setQuadAttributePointers();
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, _indices.data(), GL_STATIC_DRAW);
    GLStateTracker::bindVAO(0);
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  } else {
    if (_buffersVBO[0] == 0) glGenBuffers(2, _buffersVBO);
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, _quads.data(), GL_DYNAMIC_DRAW);
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, _indices.data(), GL_STATIC_DRAW);
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
}

void Renderer::addCommand(RenderCommand* command, Ref* owner) {
  if (!command) return;
  const int id = _openGroups.back().queue;
  if (_isRendering) {
    _addedWhileRendering.push_back({id, command});
  } else {
    _renderGroups[static_cast<size_t>(id)].push(command);
  }
  hold(owner);
  switch (command->getType()) {
    case RenderCommand::Type::QUAD_COMMAND: {
      auto* quad = static_cast<QuadCommand*>(command);
      holdOnce(quad->getTexture(), &_lastHeldTexture);
      holdOnce(quad->getGLProgramState(), &_lastHeldProgramState);
      hold(quad->getTextureAtlas());
      break;
    }
    case RenderCommand::Type::BATCH_COMMAND: {
      auto* batch = static_cast<BatchCommand*>(command);
      hold(batch->getTextureAtlas());
      hold(batch->getProgram());
      break;
    }
    case RenderCommand::Type::MESH_COMMAND:
      holdOnce(static_cast<MeshCommand*>(command)->getGLProgramState(), &_lastHeldProgramState);
      break;
    default:
      break;
  }
}

void Renderer::hold(Ref* ref) {
  if (!ref) return;
  ref->retain();
  // What is added while the frame is drawn waits for the next one.
  (_isRendering ? _heldForNextFrame : _held).push_back(ref);
}

void Renderer::holdOnce(Ref* ref, Ref** last) {
  // What `last` names stays held until takeHeld forgets it; the frame
  // being drawn lets its holds go before the next frame's commands are drawn.
  if (!ref || (ref == *last && !_isRendering)) return;
  hold(ref);
  if (!_isRendering) *last = ref;
}

bool Renderer::takeHeld() {
  _lastHeldTexture = nullptr;
  _lastHeldProgramState = nullptr;
  // A destructor run by a release of the frame being let go that forgets the
  // frame again finds nothing to walk; what is held meanwhile waits for the
  // next clean.
  if (!_releasing.empty()) return false;
  _releasing.swap(_held);
  return true;
}

void Renderer::releaseTaken() {
  for (size_t i = 0; i < _releasing.size(); ++i) _releasing[i]->release();
  _releasing.clear();
}

void Renderer::pushGroup(int renderQueueID, GroupCloser* closer) {
  int queue = renderQueueID;
  if (queue < 0 || queue >= static_cast<int>(_renderGroups.size())) {
    // Commands aimed at a queue that does not exist would be written past
    // the list; keep them in the current queue instead.
    log("renderer: no render queue %d; commands stay in queue %d", renderQueueID, _openGroups.back().queue);
    queue = _openGroups.back().queue;
  }
  _openGroups.push_back({queue, renderQueueID, closer});
}

size_t Renderer::findOpenGroup(int renderQueueID) const {
  for (size_t i = _openGroups.size(); i-- > 1;) {
    if (_openGroups[i].pushedFor == renderQueueID) return i;
  }
  return 0;
}

void Renderer::closeInnermostGroup() {
  const size_t open = _openGroups.size();
  if (open <= 1) return;
  // The closer's own end may do what a game's override does; whatever it
  // leaves, the group it was asked about is gone afterwards.
  if (GroupCloser* closer = _openGroups.back().closer) closer->closeGroupLeftOpen();
  if (_openGroups.size() >= open) _openGroups.resize(open - 1);
}

void Renderer::closeGroupsInside(int renderQueueID) {
  bool logged = false;
  // Found again after each close: a closer's end may pop more than its own.
  for (size_t at = findOpenGroup(renderQueueID); at != 0 && at + 1 < _openGroups.size();
       at = findOpenGroup(renderQueueID)) {
    if (!logged) {
      log("renderer: %zu group(s) begun inside render queue %d and not ended before it (a begin without its end); "
          "closed",
          _openGroups.size() - 1 - at, renderQueueID);
      logged = true;
    }
    closeInnermostGroup();
  }
}

void Renderer::popGroup(int renderQueueID) {
  closeGroupsInside(renderQueueID);
  const size_t at = findOpenGroup(renderQueueID);
  if (at == 0) {
    log("renderer: popGroup(%d): no group is open for that queue; ignored", renderQueueID);
    return;
  }
  _openGroups.erase(_openGroups.begin() + static_cast<std::ptrdiff_t>(at));
}

void Renderer::closeOpenGroups() {
  if (_openGroups.size() <= 1) return;
  log("renderer: %zu render-queue group(s) begun and not ended by the end of the frame (a begin without its end); "
      "closed",
      _openGroups.size() - 1);
  while (_openGroups.size() > 1) closeInnermostGroup();
}

int Renderer::createRenderQueue() {
  _renderGroups.emplace_back();
  return static_cast<int>(_renderGroups.size()) - 1;
}

void Renderer::clear() {
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_FALSE);
}

void Renderer::render() { renderFrame(false); }

void Renderer::renderOffscreen() { renderFrame(true); }

void Renderer::renderFrame(bool offscreenOnly) {
  if (_isRendering) {
    // A nested frame would empty the queues the outer one is walking and let
    // go of what its commands hold.
    log("renderer: render called while a frame is drawn (from a command's callback); refused");
    return;
  }
  closeOpenGroups();
  _isRendering = true;
  if (_glViewAssigned) {
    _drawnBatches = 0;
    _drawnVertices = 0;
    for (RenderQueue& queue : _renderGroups) queue.sort();
    visitRenderQueue(_renderGroups[0], 0, offscreenOnly);
    flush();
  }
  forget();
  _isRendering = false;
  std::vector<Recorded> added;
  added.swap(_addedWhileRendering);
  for (const Recorded& recorded : added) _renderGroups[static_cast<size_t>(recorded.queue)].push(recorded.command);
  _held.insert(_held.end(), _heldForNextFrame.begin(), _heldForNextFrame.end());
  _heldForNextFrame.clear();
  for (std::function<void()>& hook : _forgetHooksForNextFrame) _forgetHooks.push_back(std::move(hook));
  _forgetHooksForNextFrame.clear();
  // Begun from a command's callback and not ended there: the frame that
  // called it ends here.
  closeOpenGroups();
}

void Renderer::clean() {
  if (_isRendering) {
    log("renderer: clean called while a frame is drawn (from a command's callback); refused");
    return;
  }
  closeOpenGroups();
  forget();
}

void Renderer::forget() {
  for (RenderQueue& queue : _renderGroups) queue.clear();
  _batchedQuadCommands.clear();
  _numQuads = 0;
  _lastMaterialID = 0;
  _lastBatchedMeshCommand = nullptr;
  ++_framesEmptied;
  // What the forgotten commands held is taken before the hooks run: work a
  // hook queues for the next frame holds its own, which must stay held.
  const bool taken = takeHeld();
  runForgetHooks();
  // Last: releasing may destroy the commands' owners.
  if (taken) releaseTaken();
}

void Renderer::callWhenFrameForgotten(std::function<void()> hook) {
  if (!hook) return;
  (_isRendering ? _forgetHooksForNextFrame : _forgetHooks).push_back(std::move(hook));
}

void Renderer::runForgetHooks() {
  if (_forgetHooks.empty()) return;
  // A hook may queue work and ask to hear back again: that waits for the
  // next time the queues are emptied.
  std::vector<std::function<void()>> hooks;
  hooks.swap(_forgetHooks);
  for (const std::function<void()>& hook : hooks) {
    const std::function<void()> call = hook;
    call();
  }
}

size_t Renderer::getQueuedCommandCount() const {
  size_t count = 0;
  for (const RenderQueue& queue : _renderGroups) count += static_cast<size_t>(queue.size());
  return count;
}

void Renderer::visitRenderQueue(const RenderQueue& queue, int depth, bool offscreenOnly) {
  queue.forEach([this, depth, offscreenOnly](RenderCommand* command) {
    // Without the window only render-texture work is drawn; other groups
    // may hold some (a render texture drawn inside a clipping layout).
    if (offscreenOnly && !command->isOffscreen() && command->getType() != RenderCommand::Type::GROUP_COMMAND) {
      return;
    }
    switch (command->getType()) {
      case RenderCommand::Type::QUAD_COMMAND:
        if (_lastBatchedMeshCommand) {
          _lastBatchedMeshCommand->postBatchDraw();
          _lastBatchedMeshCommand = nullptr;
        }
        addQuads(static_cast<QuadCommand*>(command));
        break;
      case RenderCommand::Type::CUSTOM_COMMAND:
        flush();
        static_cast<CustomCommand*>(command)->execute();
        break;
      case RenderCommand::Type::BATCH_COMMAND:
        flush();
        static_cast<BatchCommand*>(command)->execute();
        break;
      case RenderCommand::Type::GROUP_COMMAND: {
        flush();
        const int id = static_cast<GroupCommand*>(command)->getRenderQueueID();
        // Queue 0 is the frame itself and never belongs to a group.
        if (id <= 0 || id >= static_cast<int>(_renderGroups.size())) break;
        if (depth >= kMaxGroupDepth) {
          log("renderer: group commands nested deeper than %d; queue %d skipped", kMaxGroupDepth, id);
          break;
        }
        visitRenderQueue(_renderGroups[static_cast<size_t>(id)], depth + 1,
                         offscreenOnly && !command->isOffscreen());
        break;
      }
      case RenderCommand::Type::MESH_COMMAND: {
        drawBatchedQuads();
        _lastMaterialID = 0;
        MeshCommand* mesh = static_cast<MeshCommand*>(command);
        if (_lastBatchedMeshCommand &&
            _lastBatchedMeshCommand->getMaterialID() == mesh->getMaterialID()) {
          mesh->batchDraw();
        } else {
          if (_lastBatchedMeshCommand) _lastBatchedMeshCommand->postBatchDraw();
          mesh->preBatchDraw();
          mesh->batchDraw();
          _lastBatchedMeshCommand = mesh;
        }
        break;
      }
      default:
        break;
    }
  });
}

void Renderer::addQuads(QuadCommand* command) {
  ssize_t remaining = command->getQuadCount();
  const PosColorTexQuad* source = command->getQuads();
  if (remaining <= 0 || !source) return;
  if (_numQuads + remaining > VBO_SIZE) drawBatchedQuads();

  const Mat4& mv = command->getModelView();
  // A command larger than the whole buffer is drawn in buffer-sized parts.
  while (remaining > 0) {
    if (_numQuads >= VBO_SIZE) drawBatchedQuads();
    const ssize_t count = std::min<ssize_t>(remaining, VBO_SIZE - _numQuads);
    copyTransformed(source, &_quads[static_cast<size_t>(_numQuads)], count, mv);
    _batchedQuadCommands.push_back({command, count});
    _numQuads += static_cast<int>(count);
    source += count;
    remaining -= count;
  }
}

void Renderer::drawBatchedQuads() {
  if (_numQuads <= 0 || _batchedQuadCommands.empty()) return;

  const GLsizeiptr bytes = static_cast<GLsizeiptr>(sizeof(PosColorTexQuad) * static_cast<size_t>(_numQuads));
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
  if (_useVAO) {
    void* mapped = nullptr;
    if (_useMapBuffer) {
      // Orphan the old storage so the driver need not wait for earlier draws.
      glcall::bufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
      mapped = glcall::mapBuffer(GL_ARRAY_BUFFER);
    }
    if (mapped) {
      std::memcpy(mapped, _quads.data(), static_cast<size_t>(bytes));
      glext::unmapBufferOES(GL_ARRAY_BUFFER);
    } else {
      glcall::bufferData(GL_ARRAY_BUFFER, bytes, _quads.data(), GL_DYNAMIC_DRAW);
    }
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
    GLStateTracker::bindVAO(_quadVAO);
  } else {
    glcall::bufferData(GL_ARRAY_BUFFER, bytes, _quads.data(), GL_DYNAMIC_DRAW);
    GLStateTracker::enableVertexAttribs(0x7);
    setQuadAttributePointers();
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
  }

  ssize_t start = 0;
  ssize_t run = 0;
  auto drawRun = [&]() {
    if (run <= 0) return;
    glcall::drawElements(GL_TRIANGLES, static_cast<GLsizei>(run * 6), GL_UNSIGNED_SHORT,
                         reinterpret_cast<const void*>(start * 6 * sizeof(GLushort)));
    _drawnBatches += 1;
    _drawnVertices += run * 6;
    start += run;
    run = 0;
  };

  for (const BatchedQuads& batched : _batchedQuadCommands) {
    QuadCommand* command = batched.command;
    const uint32_t id = command->getMaterialID();
    // Read now, not at the visit: the texture may have been filled again.
    const GLuint texture = command->getTextureID();
    // Equal ids are only a hint: two different materials may hash alike.
    const bool sameMaterial = id != 0 && id == _lastMaterialID &&
                              command->getProgramName() == _lastMaterial.program &&
                              texture == _lastMaterial.texture &&
                              command->getBlendType() == _lastMaterial.blend;
    if (!sameMaterial) {
      drawRun();
      command->useMaterial();
      _lastMaterialID = id;
      _lastMaterial.program = command->getProgramName();
      _lastMaterial.texture = texture;
      _lastMaterial.blend = command->getBlendType();
    }
    run += batched.count;
  }
  drawRun();

  if (_useVAO) {
    GLStateTracker::bindVAO(0);
  } else {
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  _batchedQuadCommands.clear();
  _numQuads = 0;
}

void Renderer::flush() {
  drawBatchedQuads();
  _lastMaterialID = 0;
  if (_lastBatchedMeshCommand) {
    _lastBatchedMeshCommand->postBatchDraw();
    _lastBatchedMeshCommand = nullptr;
  }
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size) {
  const Size winSize = DirectorLink::get().getWinSize();
  const float hx = winSize.width / 2;
  const float hy = winSize.height / 2;
  const float w = size.width / 2;
  const float h = size.height / 2;
  Vec3 v3p(w, h, 0);
  transform.transformPoint(&v3p);
  const float x = v3p.x - hx;
  const float y = v3p.y - hy;
  const float* m = transform.m;
  const float ex = std::max(std::fabs(w * m[0] + h * m[4]), std::fabs(w * m[0] - h * m[4]));
  const float ey = std::max(std::fabs(w * m[1] + h * m[5]), std::fabs(w * m[1] - h * m[5]));
  return std::fabs(x) - ex < hx && std::fabs(y) - ey < hy;
}

}  // namespace vane
