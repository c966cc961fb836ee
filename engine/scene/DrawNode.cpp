/*
 * Gathers triangles for a DrawNode in a CPU vertex vector and draws them with one call.
 * drawPolygon appends fill triangles plus a six-vertex strip per edge, growing the vector through
 * ensureCapacity and marking it dirty, while clear only resets the count. draw queues one custom
 * command, and onDraw re-uploads the vector when dirty, then draws through the vertex array object
 * made in init or, when that object belongs to an older context generation, by setting the
 * attribute pointers again.
 */
#include "engine/scene/DrawNode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/foundation/Director.h"
#include "engine/gl/GLExtensions.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/Renderer.h"

namespace vane {

// setVertexPointers takes its stride from sizeof and its offsets from offsetof, so any padding or
// reordering of the struct fails the build here instead of misreading the uploaded buffer.
static_assert(sizeof(PosColorTexVertex2D) == 20, "the vertex layout the buffer pointers assume");

namespace {

// A quarter turn counter-clockwise: (1, 0) becomes (0, 1); drawPolygon turns edge directions into
// normals with it.
Vec2 perp(const Vec2& v) { return Vec2(-v.y, v.x); }

// A zero vector stays zero: a repeated point has no direction, and dividing
// by its length would fill the buffer with NaNs.
Vec2 normalised(const Vec2& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  return length > 0 ? Vec2(v.x / length, v.y / length) : Vec2(0, 0);
}

Color4B toBytes(const Color4F& c) { return Color4B(c); }

}  // namespace

DrawNode* DrawNode::create() {
  auto* node = new DrawNode();
  if (!node->init()) {
    delete node;
    return nullptr;
  }
  node->autorelease();
  return node;
}

DrawNode::~DrawNode() {
  if (_vbo) GLStateTracker::deleteBuffers(1, &_vbo);
  // One of another context (not shared) goes there.
  GLStateTracker::deleteVertexArray(_vao, _vaoGeneration);
}

// The offsets are byte offsets into whichever GL_ARRAY_BUFFER is bound, so _vbo must be bound
// first: init does so with the vertex array bound to record them, onDraw on its plain path.
// Colours go as normalised bytes, so 255 reads as 1.0.
void DrawNode::setVertexPointers() {
  const auto stride = static_cast<GLsizei>(sizeof(PosColorTexVertex2D));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(PosColorTexVertex2D, vertices)));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(PosColorTexVertex2D, colors)));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(PosColorTexVertex2D, texCoords)));
}

bool DrawNode::init() {
  _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  setGLProgramState(GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));
  // From zero capacity this makes room for 512 vertices, the size the GL buffer below is given.
  ensureCapacity(512);

  const bool vao = GLStateTracker::vertexArrayObjectsEnabled();
  if (vao) {
    glext::genVertexArraysOES(1, &_vao);
    _vaoGeneration = GLStateTracker::contextGeneration();
    GLStateTracker::bindVAO(_vao);
  }
  glGenBuffers(1, &_vbo);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(PosColorTexVertex2D) * _bufferCapacity),
               _buffer.data(), GL_STREAM_DRAW);
  if (vao) {
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    setVertexPointers();
  }
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  if (vao) GLStateTracker::bindVAO(0);
  _dirty = true;
  return true;
}

// count is how many vertices are about to be appended after the _bufferCount already held;
// capacity grows by at least itself, so 512 held, 100 used and 500 requested gives 1024.
void DrawNode::ensureCapacity(int count) {
  if (_bufferCapacity >= count + _bufferCount) return;
  _bufferCapacity += std::max(_bufferCapacity, count);
  // The doubling may still fall short of a very large request.
  if (_bufferCapacity < count + _bufferCount) _bufferCapacity = count + _bufferCount;
  // resize keeps the vertices already written but may move them; the GL buffer catches up on the
  // next dirty upload, which sends the whole capacity.
  _buffer.resize(static_cast<size_t>(_bufferCapacity));
}

void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
  if (!verts || count < 3) return;
  struct Extrude {
    Vec2 offset;
    Vec2 normal;
  };
  std::vector<Extrude> extrude(static_cast<size_t>(count));
  // na is the normal of the edge arriving at the vertex, nb of the edge leaving it. (na + nb) / (1
  // + na·nb) projects to 1 on both normals, so moving the vertex by w times it shifts both edges
  // by w: na (1, 0) and nb (0, 1) give (1, 1), a straight run with both (0, 1) gives (0, 1).
  for (int i = 0; i < count; ++i) {
    const Vec2 a = verts[(i - 1 + count) % count];
    const Vec2 b = verts[i];
    const Vec2 c = verts[(i + 1) % count];
    const Vec2 na = normalised(perp(Vec2(b.x - a.x, b.y - a.y)));
    const Vec2 nb = normalised(perp(Vec2(c.x - b.x, c.y - b.y)));
    const float denominator = na.x * nb.x + na.y * nb.y + 1.0f;
    // An edge that doubles back (opposite normals) has no mitre: offset by
    // the one normal instead of dividing by zero.
    Vec2 offset = std::fabs(denominator) > 1e-6f ? Vec2((na.x + nb.x) / denominator, (na.y + nb.y) / denominator)
                                                 : nb;
    extrude[i] = {offset, nb};
  }
  const bool outline = borderColor.a > 0.0f && borderWidth > 0.0f;
  // The fan takes 3 * (count - 2) vertices and each edge's strip 6, so a square needs 6 + 24 = 30.
  const int total = 9 * count - 6;
  ensureCapacity(total);
  // Taken after ensureCapacity, since growing the vector may move its storage.
  PosColorTexVertex2D* out = _buffer.data() + _bufferCount;

  const Color4B fill = toBytes(fillColor);
  const Color4B border = toBytes(borderColor);
  // With a border the fill reaches the given points and the border strip spans borderWidth either
  // side; without one the fill stops 0.5 short along the offset and a fill-coloured strip 0.5
  // either side covers the rest.
  const float inset = outline ? 0.0f : 0.5f;
  auto at = [&](int i, float scale) {
    return Vec2(verts[i].x + extrude[i].offset.x * scale, verts[i].y + extrude[i].offset.y * scale);
  };
  auto put = [&](const Vec2& p, const Color4B& color, const Vec2& tex) {
    *out++ = PosColorTexVertex2D{p, color, Tex2F{tex.x, tex.y}};
  };
  for (int i = 0; i < count - 2; ++i) {
    put(at(0, -inset), fill, Vec2(0, 0));
    put(at(i + 1, -inset), fill, Vec2(0, 0));
    put(at(i + 2, -inset), fill, Vec2(0, 0));
  }
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    const Vec2 n = extrude[i].normal;
    const float w = outline ? borderWidth : 0.5f;
    const Vec2 innerA = at(i, -w), innerB = at(j, -w), outerA = at(i, w), outerB = at(j, w);
    const Color4B& color = outline ? border : fill;
    const Vec2 innerTex = outline ? Vec2(-n.x, -n.y) : Vec2(0, 0);
    // Two triangles per edge, from the -w side to the +w side; when outlined the texture
    // coordinates carry the edge normal on the +w corners and its negation on the -w corners.
    put(innerA, color, innerTex);
    put(innerB, color, innerTex);
    put(outerB, color, n);
    put(innerA, color, innerTex);
    put(outerA, color, n);
    put(outerB, color, n);
  }
  _bufferCount += total;
  _dirty = true;
}

// Keeps the capacity and the GL buffer; the next draw issues no vertices until something is added.
void DrawNode::clear() {
  _bufferCount = 0;
  _dirty = true;
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
  if (!renderer) return;
  // The transform and flags are kept in members and the function is set once, reading them when it
  // runs, so it always uses those of the latest draw.
  _customCommand.init(_globalZOrder);
  _drawTransform = transform;
  _drawFlags = flags;
  if (!_customCommand.func) _customCommand.func = [this] { onDraw(_drawTransform, _drawFlags); };
  renderer->addCommand(&_customCommand, this);
}

void DrawNode::onDraw(const Mat4& transform, uint32_t) {
  GLProgram* program = getGLProgram();
  if (!program) return;
  program->use();
  program->setBuiltinUniforms(transform);
  GLStateTracker::blendFunc(_blendFunc.src, _blendFunc.dst);
  // The whole capacity is sent, not just the used part, so the GL buffer's size follows every
  // growth of the vector.
  if (_dirty) {
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(PosColorTexVertex2D) * _bufferCapacity),
                 _buffer.data(), GL_STREAM_DRAW);
    _dirty = false;
  }
  // After a view switch the object is not in this context: the plain path.
  const bool vao = _vao && _vaoGeneration == GLStateTracker::contextGeneration();
  if (vao) {
    GLStateTracker::bindVAO(_vao);
  } else {
    GLStateTracker::bindVAO(0);
    GLStateTracker::enableVertexAttribs(7);
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _vbo);
    setVertexPointers();
  }
  glDrawArrays(GL_TRIANGLES, 0, _bufferCount);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  if (vao) GLStateTracker::bindVAO(0);
  if (Renderer* renderer = Director::getInstance()->getRenderer()) {
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(_bufferCount);
  }
}

}  // namespace vane
