/*
 * Keeps a processor-side array of textured, coloured quads sized to a capacity, mirrors it into
 * one GL vertex buffer, and draws it with an index buffer of six indices per quad. Edits through
 * updateQuad, insertQuad, removeQuadAtIndex, swapQuads and getQuads change only the array and set
 * a dirty flag; the next draw uploads every quad in use and clears the flag. Drawing goes through
 * a vertex-array object when the state tracker enables them, re-created when the context
 * generation changes; otherwise the attribute pointers are set on every draw. Batch commands reach
 * atlases through function pointers installed by each constructor.
 */
#include "engine/rendering/TextureAtlas.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/BatchCommand.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLCallCounter.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"

namespace vane {

namespace {

// Zero when the atlas has no texture.
GLuint atlasTextureName(TextureAtlas* atlas) {
  Texture2D* texture = atlas->getTexture();
  return texture ? texture->getName() : 0;
}

void drawAtlas(TextureAtlas* atlas) { atlas->drawQuads(); }

// Batch commands reach atlases through these once any atlas exists.
void linkBatchCommands() {
  // Assigned on every construction; the pointers are the same each time.
  BatchCommand::AtlasAccess& access = BatchCommand::atlasAccess();
  access.textureName = &atlasTextureName;
  access.drawQuads = &drawAtlas;
}

// Larger capacities are cut to MAX_QUADS with a log line rather than refused.
ssize_t capped(ssize_t capacity) {
  if (capacity > TextureAtlas::MAX_QUADS) {
    log("texture atlas: capacity %zd cut to %zd quads", capacity, TextureAtlas::MAX_QUADS);
    return TextureAtlas::MAX_QUADS;
  }
  return capacity;
}

}  // namespace

// On success the atlas is autoreleased. A failed init deletes it, and deleting null does nothing.
TextureAtlas* TextureAtlas::createWithTexture(Texture2D* texture, ssize_t capacity) {
  auto* atlas = new (std::nothrow) TextureAtlas();
  if (atlas && atlas->initWithTexture(texture, capacity)) {
    atlas->autorelease();
    return atlas;
  }
  delete atlas;
  return nullptr;
}

TextureAtlas::TextureAtlas() { linkBatchCommands(); }

TextureAtlas::~TextureAtlas() {
  freeMemory();
  // Both names come from one glGenBuffers call, so either being set means the pair exists.
  if (_buffersVBO[0] || _buffersVBO[1]) GLStateTracker::deleteBuffers(2, _buffersVBO);
  // One of another context (never shared) goes there.
  GLStateTracker::deleteVertexArray(_VAOname, _vaoGeneration);
  safeRelease(_texture);
}

void TextureAtlas::freeMemory() {
  std::free(_quads);
  std::free(_indices);
  _quads = nullptr;
  _indices = nullptr;
}

std::string TextureAtlas::description() const {
  return formatText("<TextureAtlas | totalQuads = %d>", static_cast<int>(_totalQuads));
}

// Retains the new texture before releasing the old one, so passing the current texture again keeps
// it alive.
bool TextureAtlas::initWithTexture(Texture2D* texture, ssize_t capacity) {
  if (capacity < 0) {
    log("texture atlas: negative capacity %zd refused", capacity);
    return false;
  }
  capacity = capped(capacity);
  _capacity = capacity;
  _totalQuads = 0;
  if (texture) texture->retain();
  safeRelease(_texture);
  _texture = texture;

  const size_t slots = static_cast<size_t>(capacity);
  // At least one slot is allocated, so capacity 0 still leaves non-null arrays; calloc zeroes the
  // quads.
  _quads = static_cast<PosColorTexQuad*>(std::calloc(slots ? slots : 1, sizeof(PosColorTexQuad)));
  _indices = static_cast<GLushort*>(std::calloc(slots ? slots * 6 : 1, sizeof(GLushort)));
  // A failed allocation leaves the atlas with no arrays, no texture and capacity 0.
  if (!_quads || !_indices) {
    freeMemory();
    safeRelease(_texture);
    _texture = nullptr;
    _capacity = 0;
    return false;
  }
  setupIndices();
  if (GLStateTracker::vertexArrayObjectsEnabled()) {
    setupVBOandVAO();
  } else {
    setupVBO();
  }
  // Marked dirty so the first draw sends the quads.
  _dirty = true;
  return true;
}

void TextureAtlas::setTexture(Texture2D* texture) {
  if (texture) texture->retain();
  safeRelease(_texture);
  _texture = texture;
}

PosColorTexQuad* TextureAtlas::getQuads() {
  // The caller may write through the pointer, so the quads are treated as changed.
  _dirty = true;
  return _quads;
}

// Covers the whole capacity, six indices per quad, not only the quads in use.
void TextureAtlas::setupIndices() { fillQuadIndices(_indices, static_cast<long>(_capacity)); }

void TextureAtlas::setupVBOandVAO() {
  // Buffer 0 holds vertices, buffer 1 indices.
  glGenBuffers(2, _buffersVBO);
  setupVAO();
}

// The buffers' names stay; their data goes up again with the object's state.
void TextureAtlas::setupVAO() {
  glext::genVertexArraysOES(1, &_VAOname);
  // Recorded so drawNumberOfQuads can tell a later context from this one.
  _vaoGeneration = GLStateTracker::contextGeneration();
  GLStateTracker::bindVAO(_VAOname);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
  glcall::bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(PosColorTexQuad) * _capacity), _quads,
                     GL_DYNAMIC_DRAW);
  // The attribute state lives in the VAO, so it is set directly here.
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
  setQuadAttributePointers();
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
  glcall::bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * _capacity * 6), _indices,
                     GL_STATIC_DRAW);
  // The object is unbound before the element buffer. The element binding belongs to the bound
  // object's state, so clearing it first would leave the object without indices.
  GLStateTracker::bindVAO(0);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TextureAtlas::setupVBO() {
  // Reuses existing names, so resizeCapacity re-specifies storage under the names a vertex-array
  // object already refers to.
  if (!_buffersVBO[0]) glGenBuffers(2, _buffersVBO);
  // Unbinding any object first keeps the element binding below from changing it.
  GLStateTracker::bindVAO(0);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
  glcall::bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(PosColorTexQuad) * _capacity), _quads,
                     GL_DYNAMIC_DRAW);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
  glcall::bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * _capacity * 6), _indices,
                     GL_STATIC_DRAW);
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

bool TextureAtlas::updateQuad(const PosColorTexQuad* quad, ssize_t index) {
  if (!quad || index < 0 || index >= _capacity) {
    log("texture atlas: update of quad %zd refused (capacity %zd)", index, _capacity);
    return false;
  }
  // An index past the end extends the range: with 2 in use, index 5 makes 6 in use, and slots 2 to
  // 4 keep what they held.
  _totalQuads = std::max(_totalQuads, index + 1);
  _quads[index] = *quad;
  _dirty = true;
  return true;
}

bool TextureAtlas::insertQuad(const PosColorTexQuad* quad, ssize_t index) {
  // An index equal to the count appends; a full atlas refuses.
  if (!quad || index < 0 || index > _totalQuads || _totalQuads >= _capacity) {
    log("texture atlas: insertion at %zd refused (%zd of %zd quads in use)", index, _totalQuads, _capacity);
    return false;
  }
  const ssize_t after = _totalQuads - index;
  // The ranges overlap, hence memmove: with 3 in use, insertion at 1 shifts slots 1 and 2 to 2 and
  // 3.
  if (after > 0) std::memmove(&_quads[index + 1], &_quads[index], sizeof(PosColorTexQuad) * after);
  ++_totalQuads;
  _quads[index] = *quad;
  _dirty = true;
  return true;
}

bool TextureAtlas::removeQuadAtIndex(ssize_t index) {
  if (index < 0 || index >= _totalQuads) {
    log("texture atlas: removal of quad %zd refused (%zd in use)", index, _totalQuads);
    return false;
  }
  const ssize_t after = _totalQuads - 1 - index;
  // The last slot keeps a stale copy, outside the range in use.
  if (after > 0) std::memmove(&_quads[index], &_quads[index + 1], sizeof(PosColorTexQuad) * after);
  --_totalQuads;
  _dirty = true;
  return true;
}

void TextureAtlas::increaseTotalQuadsWith(ssize_t amount) {
  // Compared with the room left rather than summed: any amount is the caller's.
  if (amount >= _capacity - _totalQuads) {
    // Clamped to 0..capacity: capacity 10 with 4 in use gives 10 for +7, 0 for -6 and 7 for +3.
    // The dirty flag is left unchanged.
    _totalQuads = _capacity;
  } else if (amount <= -_totalQuads) {
    _totalQuads = 0;
  } else {
    _totalQuads += amount;
  }
}

bool TextureAtlas::swapQuads(ssize_t first, ssize_t second) {
  // Both quads must be in use.
  if (first < 0 || second < 0 || first >= _totalQuads || second >= _totalQuads) {
    log("texture atlas: swap of quads %zd and %zd refused (%zd in use)", first, second, _totalQuads);
    return false;
  }
  std::swap(_quads[first], _quads[second]);
  _dirty = true;
  return true;
}

bool TextureAtlas::resizeCapacity(ssize_t newCapacity) {
  if (newCapacity < 0) {
    log("texture atlas: negative capacity %zd refused", newCapacity);
    return false;
  }
  newCapacity = capped(newCapacity);
  // An equal capacity changes nothing, not even the dirty flag.
  if (newCapacity == _capacity) return true;
  const ssize_t oldCapacity = _capacity;
  // Quads past a smaller capacity are dropped.
  _totalQuads = std::min(_totalQuads, newCapacity);
  _capacity = newCapacity;

  const size_t slots = static_cast<size_t>(newCapacity ? newCapacity : 1);
  // realloc keeps the old block on failure, so each pointer is replaced only when its own call
  // succeeded. If either call failed, both blocks are freed and the atlas is left empty.
  auto* quads = static_cast<PosColorTexQuad*>(std::realloc(_quads, slots * sizeof(PosColorTexQuad)));
  if (quads) _quads = quads;
  auto* indices = static_cast<GLushort*>(std::realloc(_indices, slots * 6 * sizeof(GLushort)));
  if (indices) _indices = indices;
  if (!quads || !indices) {
    freeMemory();
    _totalQuads = _capacity = 0;
    return false;
  }
  // New slots get default quads; shrinking needs nothing here.
  if (newCapacity > oldCapacity) {
    std::fill(&_quads[oldCapacity], &_quads[newCapacity], PosColorTexQuad());
  }
  // The indices and both GL buffers are rebuilt at the new size.
  setupIndices();
  setupVBO();
  _dirty = true;
  return true;
}

void TextureAtlas::drawQuads() { drawNumberOfQuads(_totalQuads, 0); }

// Bounds are checked by subtraction so no sum overflows. A count of zero returns before anything
// is bound.
void TextureAtlas::drawNumberOfQuads(ssize_t count, ssize_t start) {
  if (count == 0) return;
  if (count < 0 || start < 0 || start > _totalQuads || count > _totalQuads - start) {
    log("texture atlas: drawing %zd quads from %zd refused (%zd in use)", count, start, _totalQuads);
    return;
  }
  GLStateTracker::bindTexture2D(_texture ? _texture->getName() : 0);
  // Every quad in use goes up when anything changed, so a later draw of
  // another range never reads stale vertices.
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(sizeof(PosColorTexQuad) * _totalQuads);
  // Byte offset into the index buffer: start 3 gives 3 * 6 * 2 = 36.
  const void* offset = reinterpret_cast<const void*>(sizeof(GLushort) * 6 * start);
  // After the director was given another view the object is made again
  // there (vertex-array objects are never shared between contexts).
  if (_VAOname && _vaoGeneration != GLStateTracker::contextGeneration()) {
    GLStateTracker::deleteVertexArray(_VAOname, _vaoGeneration);
    setupVAO();
  }
  if (_VAOname) {
    if (_dirty) {
      GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
      void* mapped = nullptr;
      if (glext::hasMapBuffer()) {
        // Orphan the old storage so the driver need not wait for earlier draws.
        glcall::bufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        mapped = glcall::mapBuffer(GL_ARRAY_BUFFER);
      }
      // When mapping is unavailable or fails, the quads go up through bufferData instead.
      if (mapped) {
        std::memcpy(mapped, _quads, static_cast<size_t>(bytes));
        glext::unmapBufferOES(GL_ARRAY_BUFFER);
      } else {
        glcall::bufferData(GL_ARRAY_BUFFER, bytes, _quads, GL_DYNAMIC_DRAW);
      }
      GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
      _dirty = false;
    }
    GLStateTracker::bindVAO(_VAOname);
    glcall::drawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, offset);
    GLStateTracker::bindVAO(0);
  } else {
    GLStateTracker::bindVAO(0);
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    if (_dirty) {
      // Here the store keeps its capacity size, and only the quads in use are overwritten.
      glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, _quads);
      _dirty = false;
    }
    GLStateTracker::enableVertexAttribs(0x7);
    setQuadAttributePointers();
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glcall::drawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, offset);
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  // One batch and six vertices per quad are counted, but only when a renderer exists.
  if (Renderer* renderer = DirectorLink::get().getRenderer()) {
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(count * 6);
  }
}

}  // namespace vane
