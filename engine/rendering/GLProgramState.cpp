/*
 * Stores values for one program's user uniforms and vertex attributes and writes them to GL before
 * a draw. A GLProgramState resolves the program's records by name in init, keys uniform values by
 * location and attribute values by name, and apply runs applyProgram, applyAttributes and
 * applyUniforms in that order. Records are looked up again by name whenever the program's link
 * count moves. Uniform writes go through the program's setters, which skip unchanged values.
 */
#include "engine/rendering/GLProgramState.h"

#include <cstring>
#include <vector>

#include "engine/foundation/CallAsCopy.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramStateCache.h"
#include "engine/rendering/GLStateTracker.h"

namespace vane {

void ProgramUniformValue::apply() {
  // A default-constructed value has no record or program and writes nothing.
  if (!_uniform || !_program) return;
  if (_useCallback) {
    // The callback may set another in its place.
    callAsCopy(_callback, _program, _uniform);
    return;
  }
  const GLint location = _uniform->location;
  // The uniform's GL type picks the setter; any other type, samplers included, is left untouched
  // here.
  switch (_uniform->type) {
    case GL_INT:
      _program->setUniform1i(location, _value.intValue);
      break;
    case GL_FLOAT:
      _program->setUniform1f(location, _value.floats[0]);
      break;
    case GL_FLOAT_VEC2:
      _program->setUniform2f(location, _value.floats[0], _value.floats[1]);
      break;
    case GL_FLOAT_VEC3:
      _program->setUniform3f(location, _value.floats[0], _value.floats[1], _value.floats[2]);
      break;
    case GL_FLOAT_VEC4:
      _program->setUniform4f(location, _value.floats[0], _value.floats[1], _value.floats[2],
                             _value.floats[3]);
      break;
    case GL_FLOAT_MAT4:
      _program->setUniformMatrix4fv(location, _value.floats, 1);
      break;
    default:
      break;
  }
}

void ProgramUniformValue::setInt(GLint value) {
  // Shares storage with floats[0], so whichever setter ran last decides what apply reads.
  _value.intValue = value;
  _useCallback = false;
}

void ProgramUniformValue::setFloat(float value) {
  _value.floats[0] = value;
  _useCallback = false;
}

void ProgramUniformValue::setVec4(const Vec4& value) {
  const float v[4] = {value.x, value.y, value.z, value.w};
  std::memcpy(_value.floats, v, sizeof(v));
  _useCallback = false;
}

void ProgramUniformValue::setMat4(const Mat4& value) {
  std::memcpy(_value.floats, value.m, sizeof(value.m));
  _useCallback = false;
}

void ProgramUniformValue::setCallback(const Callback& callback) {
  _callback = callback;
  // The callback replaces the stored value on every apply until one of the plain setters is
  // called.
  _useCallback = true;
}

void ProgramAttributeValue::apply() {
  // An attribute never given a pointer or callback, or whose record did not resolve, sets nothing.
  if (!_enabled || !_attrib) return;
  if (_useCallback) {
    callAsCopy(_callback, _attrib);  // it may set another in its place
    return;
  }
  // With an array buffer bound, GL takes the pointer as a byte offset into that buffer; otherwise
  // it is read as client memory.
  glVertexAttribPointer(_attrib->index, _size, _type, _normalized, _stride, _pointer);
}

void ProgramAttributeValue::setPointer(GLint size, GLenum type, GLboolean normalized,
                                       GLsizei stride, const void* pointer) {
  _size = size;
  _type = type;
  _normalized = normalized;
  _stride = stride;
  _pointer = pointer;
  _useCallback = false;
  // The attribute counts in the enabled-attribute mask only when applyProgram next rebuilds that
  // mask.
  _enabled = true;
}

void ProgramAttributeValue::setCallback(const Callback& callback) {
  _callback = callback;
  _useCallback = true;
  _enabled = true;
}

GLProgramState* GLProgramState::getOrCreateWithProgramName(const std::string& name) {
  // The program cache builds all the built-in programs on its first use.
  GLProgram* program = GLProgramCache::getInstance()->getProgram(name);
  if (!program) return nullptr;
  return GLProgramStateCache::getInstance()->getProgramState(program);
}

GLProgramState::GLProgramState() {
  _uniformsByName.max_load_factor(1.0f);
  _uniforms.max_load_factor(1.0f);
  _attributes.max_load_factor(1.0f);
}

GLProgramState::~GLProgramState() {
  if (_glprogram) _glprogram->release();
}

bool GLProgramState::init(GLProgram* program) {
  if (!program) return false;
  // The new program is retained before the old one is released, so re-initializing with the same
  // program never drops its last reference.
  program->retain();
  if (_glprogram) _glprogram->release();
  _glprogram = program;
  // Lets applyUniforms notice a rebuild made from inside a uniform callback.
  ++_initCount;
  _resolvedLinkCount = program->getLinkCount();
  _attributes.clear();
  _uniforms.clear();
  _uniformsByName.clear();
  for (auto& attrib : program->getVertexAttribs()) {
    _attributes[attrib.first] =
        ProgramAttributeValue(program->getVertexAttrib(attrib.first));
  }
  for (auto& uniform : program->getUniforms()) {
    Uniform* record = program->getUniform(uniform.first);
    // Values are keyed by location, and the name map leads from a name to that key.
    _uniforms[record->location] = ProgramUniformValue(record, program);
    _uniformsByName[uniform.first] = record->location;
  }
  // Forces applyProgram to resolve records and rebuild the attribute mask before the first draw.
  _uniformAttributeValueDirty = true;
  return true;
}

void GLProgramState::apply(const Mat4& modelView) {
  // A uniform callback may let go of this state.
  RefHold self(this);
  applyProgram(modelView);
  applyAttributes(true);
  applyUniforms();
}

void GLProgramState::applyProgram(const Mat4& modelView) {
  if (!_glprogram) return;
  // A relink may replace the records, so the stored record pointers are looked up again by name.
  if (_resolvedLinkCount != _glprogram->getLinkCount()) {
    _resolvedLinkCount = _glprogram->getLinkCount();
    _uniformAttributeValueDirty = true;
  }
  if (_uniformAttributeValueDirty) {
    for (auto& byName : _uniformsByName) {
      auto it = _uniforms.find(byName.second);
      if (it != _uniforms.end()) it->second.setUniform(_glprogram->getUniform(byName.first));
    }
    // Each enabled attribute with a resolved record sets the bit of its index. For example,
    // enabled attributes at indices 0 and 2 give a mask of 5.
    _vertexAttribsFlags = 0;
    for (auto& attribute : _attributes) {
      attribute.second.setVertexAttrib(_glprogram->getVertexAttrib(attribute.first));
      if (attribute.second.isEnabled() && attribute.second.getVertexAttrib()) {
        _vertexAttribsFlags |= 1u << attribute.second.getVertexAttrib()->index;
      }
    }
    _uniformAttributeValueDirty = false;
  }
  // The program is made current first because its uniform setters write to the current program.
  _glprogram->use();
  _glprogram->setBuiltinUniforms(modelView);
}

void GLProgramState::applyAttributes(bool applyMask) {
  // With no enabled attribute, the GL enable set stays as it was and no pointers are set.
  if (_vertexAttribsFlags == 0) return;
  if (applyMask) GLStateTracker::enableVertexAttribs(_vertexAttribsFlags);
  for (auto& attribute : _attributes) attribute.second.apply();
}

void GLProgramState::applyUniforms() {
  bool callsOut = false;
  // Callbacks are checked first so the common case walks the map directly, with no copying.
  for (auto& uniform : _uniforms) callsOut = callsOut || uniform.second.usesCallback();
  if (!callsOut) {
    for (auto& uniform : _uniforms) uniform.second.apply();
    return;
  }
  // A callback may set values, let go of this state, or give it another
  // program (init rebuilds the values): walk the locations as they were,
  // find each again, and stop once the values belong to another program.
  RefHold self(this);
  const unsigned initCount = _initCount;
  std::vector<GLint> locations;
  locations.reserve(_uniforms.size());
  // Only keys are kept, so no iterator into _uniforms is held across a callback that may clear or
  // rehash it.
  for (auto& uniform : _uniforms) locations.push_back(uniform.first);
  for (GLint location : locations) {
    if (_initCount != initCount) return;
    auto it = _uniforms.find(location);
    if (it != _uniforms.end()) it->second.apply();
  }
}

ProgramUniformValue* GLProgramState::getUniformValue(const std::string& name) {
  // Two lookups: the name gives a location, and the location gives the value.
  auto byName = _uniformsByName.find(name);
  if (byName == _uniformsByName.end()) return nullptr;
  auto it = _uniforms.find(byName->second);
  return it == _uniforms.end() ? nullptr : &it->second;
}

void GLProgramState::setUniformInt(const std::string& name, GLint value) {
  if (ProgramUniformValue* v = getUniformValue(name)) v->setInt(value);
}

void GLProgramState::setUniformFloat(const std::string& name, float value) {
  if (ProgramUniformValue* v = getUniformValue(name)) v->setFloat(value);
}

void GLProgramState::setUniformVec4(const std::string& name, const Vec4& value) {
  if (ProgramUniformValue* v = getUniformValue(name)) v->setVec4(value);
}

void GLProgramState::setUniformMat4(const std::string& name, const Mat4& value) {
  if (ProgramUniformValue* v = getUniformValue(name)) v->setMat4(value);
}

void GLProgramState::setUniformCallback(const std::string& name,
                                        const ProgramUniformValue::Callback& callback) {
  if (ProgramUniformValue* v = getUniformValue(name)) v->setCallback(callback);
}

}  // namespace vane
