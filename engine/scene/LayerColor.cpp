/*
 * Draws a solid quad for LayerColor: four corners with one colour each, made from the displayed
 * colour and opacity. draw transforms the corners on the CPU into _noMVPVertices and queues a
 * command whose onDraw hands them and the colours to a no-MVP program as a four-vertex triangle
 * strip. LayerGradient reuses this, overriding updateColor so the corners mix a start and end
 * colour along a direction vector. Creators autorelease on success and release on failure.
 */
#include "engine/scene/LayerColor.h"

#include <cmath>

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/Renderer.h"

namespace vane {

namespace {

// A failed init leaves one reference, given back here.
template <typename T>
T* autoreleased(T* layer, bool ok) {
  if (ok) {
    layer->autorelease();
    return layer;
  }
  layer->release();
  return nullptr;
}

}  // namespace

// --- LayerColor ---------------------------------------------------------------

LayerColor::LayerColor() = default;

LayerColor::~LayerColor() = default;

namespace {
// A corner index from the caller: 0 to 3, else refused with a line.
bool validCorner(int corner, const char* getter) {
  if (corner >= 0 && corner < 4) return true;
  log("LayerColor::%s: corner %d refused (corners are 0 to 3)", getter, corner);
  return false;
}
}  // namespace

const Vec2& LayerColor::getCornerPosition(int corner) const {
  // A function-local static, so the reference returned for a refused corner stays valid after the
  // call.
  static const Vec2 kNone;
  return validCorner(corner, "getCornerPosition") ? _squareVertices[corner] : kNone;
}

const Color4F& LayerColor::getCornerColor(int corner) const {
  static const Color4F kNone(0, 0, 0, 0);
  return validCorner(corner, "getCornerColor") ? _squareColors[corner] : kNone;
}

const Vec3& LayerColor::getTransformedCorner(int corner) const {
  static const Vec3 kNone;
  return validCorner(corner, "getTransformedCorner") ? _noMVPVertices[corner] : kNone;
}

LayerColor* LayerColor::create() {
  auto* layer = new LayerColor();
  return autoreleased(layer, layer->init());
}

LayerColor* LayerColor::create(const Color4B& color) {
  auto* layer = new LayerColor();
  return autoreleased(layer, layer->initWithColor(color));
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
  auto* layer = new LayerColor();
  return autoreleased(layer, layer->initWithColor(color, width, height));
}

bool LayerColor::init() {
  const Size& win = Director::getInstance()->getWinSize();
  return initWithColor(Color4B(0, 0, 0, 0), win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color) {
  const Size& win = Director::getInstance()->getWinSize();
  return initWithColor(color, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
  // Layer::init sets the window size first; setContentSize below replaces it with width and
  // height.
  if (!Layer::init()) return false;
  // The corner colours are straight-alpha floats, matching the non-premultiplied blend.
  _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  _displayedColor.r = _realColor.r = color.r;
  _displayedColor.g = _realColor.g = color.g;
  _displayedColor.b = _realColor.b = color.b;
  _displayedOpacity = _realOpacity = color.a;
  // Corner 0 stays at the origin; setContentSize places the other three.
  for (Vec2& corner : _squareVertices) corner = Vec2();
  // Virtual: a LayerGradient computes its corners here from the fields its own initWithColor set
  // just before.
  updateColor();
  setContentSize(Size(width, height));
  GLProgramState* state = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP);
  // Without a GL context there is no program; the layer then draws nothing.
  setGLProgramState(state);
  return true;
}

void LayerColor::setContentSize(const Size& size) {
  // Corners run (0, 0), (w, 0), (0, h), (w, h), so the four-vertex strip draws triangles 0-1-2 and
  // 1-2-3; a 100 by 50 layer has corner 3 at (100, 50).
  _squareVertices[1].set(size.width, 0);
  _squareVertices[2].set(0, size.height);
  _squareVertices[3].set(size.width, size.height);
  Layer::setContentSize(size);
}

void LayerColor::updateColor() {
  // Every corner gets the same colour; bytes map to 0..1, so opacity 255 gives alpha 1.0.
  for (Color4F& corner : _squareColors) {
    corner = Color4F(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                     _displayedOpacity / 255.0f);
  }
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
  // A program state whose program failed to load draws nothing, as for sprites.
  if (!_glProgramState || !_glProgramState->getGLProgram()) return;
  _customCommand.init(_globalZOrder);
  _customCommand.func = [this, transform, flags] { onDraw(transform, flags); };
  if (renderer) renderer->addCommand(&_customCommand, this);
  // The corners go through _modelViewTransform here and are divided by w, since the no-MVP program
  // takes finished positions; the transform passed in only reaches the builtin uniforms.
  for (int i = 0; i < 4; ++i) {
    Vec4 position(_squareVertices[i].x, _squareVertices[i].y, _positionZ, 1);
    _modelViewTransform.transformVector(&position);
    _noMVPVertices[i] = Vec3(position.x / position.w, position.y / position.w, position.z / position.w);
  }
}

void LayerColor::onDraw(const Mat4& transform, uint32_t) {
  // The state may have been replaced since the visit.
  GLProgram* program = _glProgramState ? _glProgramState->getGLProgram() : nullptr;
  if (!program) return;
  program->use();
  program->setBuiltinUniforms(transform);
  // With no vertex array or array buffer bound, the pointers below are read from client memory:
  // _noMVPVertices as 3 floats and _squareColors as 4 floats per corner.
  GLStateTracker::bindVAO(0);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  GLStateTracker::enableVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                      (1u << GLProgram::VERTEX_ATTRIB_COLOR));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, _noMVPVertices);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, _squareColors);
  GLStateTracker::blendFunc(_blendFunc.src, _blendFunc.dst);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (Renderer* renderer = Director::getInstance()->getRenderer()) {
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);
  }
}

std::string LayerColor::description() const { return formatText("<LayerColor | Tag = %d>", _tag); }

// --- LayerGradient -----------------------------------------------------------

LayerGradient* LayerGradient::create() {
  auto* layer = new LayerGradient();
  return autoreleased(layer, layer->init());
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end) {
  auto* layer = new LayerGradient();
  return autoreleased(layer, layer->initWithColor(start, end));
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& vector) {
  auto* layer = new LayerGradient();
  return autoreleased(layer, layer->initWithColor(start, end, vector));
}

bool LayerGradient::init() { return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255)); }

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end) {
  return initWithColor(start, end, Vec2(0.0f, -1.0f));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector) {
  // Set before the base init because it calls updateColor, which reads them; the start colour goes
  // in opaque so the layer's opacity stays 255, its own alpha kept in _startOpacity.
  _endColor = Color3B(end.r, end.g, end.b);
  _endOpacity = end.a;
  _startOpacity = start.a;
  _alongVector = vector;
  _compressedInterpolation = true;
  return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

void LayerGradient::setEndColor(const Color3B& color) {
  _endColor = color;
  updateColor();
}

void LayerGradient::setVector(const Vec2& vector) {
  _alongVector = vector;
  updateColor();
}

void LayerGradient::updateColor() {
  // The flat colour fills all corners first and stays when the vector has zero length.
  LayerColor::updateColor();
  const float length = std::sqrt(_alongVector.x * _alongVector.x + _alongVector.y * _alongVector.y);
  if (length == 0.0f) return;
  const float c = std::sqrt(2.0f);
  Vec2 u(_alongVector.x / length, _alongVector.y / length);
  // Compression scales u so that |u.x| + |u.y| is √2, letting the extreme corners reach t = 0 and
  // 1: for (1, 0), u becomes (√2, 0), giving corner 0 t = 1 and corner 1 t = 0, where without it
  // they would get about 0.85 and 0.15.
  if (_compressedInterpolation) {
    const float scale = 1.0f / (std::fabs(u.x) + std::fabs(u.y));
    u = Vec2(u.x * scale * c, u.y * scale * c);
  }
  // Each end's alpha is its own opacity times the layer's: layer 255 and start 128 give about 0.5.
  const float opacity = _displayedOpacity / 255.0f;
  const Color4F S(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                  opacity * _startOpacity / 255.0f);
  const Color4F E(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f, opacity * _endOpacity / 255.0f);
  // t = 1 gives the start colour, t = 0 the end colour.
  auto mix = [&](float t) {
    return Color4F(E.r + (S.r - E.r) * t, E.g + (S.g - E.g) * t, E.b + (S.b - E.b) * t, E.a + (S.a - E.a) * t);
  };
  const float twoC = 2.0f * c;
  // With the default (0, -1), u is (0, -√2): corners 0 and 1 (y = 0) get t = 0, the end colour,
  // and corners 2 and 3 get the start colour.
  _squareColors[0] = mix((u.x + c + u.y) / twoC);
  _squareColors[1] = mix((c - u.x + u.y) / twoC);
  _squareColors[2] = mix((u.x + c - u.y) / twoC);
  _squareColors[3] = mix((c - u.x - u.y) / twoC);
}

std::string LayerGradient::description() const { return formatText("<LayerGradient | Tag = %d>", _tag); }

}  // namespace vane
