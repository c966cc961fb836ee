#pragma once
// The values one drawing node gives a program's user uniforms and vertex
// attributes, and the fixed order in which they are applied before a draw:
// program and built-in uniforms, attributes, then the uniform values.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec4.h"
#include "engine/gl/GLExtensions.h"

namespace vane {

class GLProgram;
struct Uniform;
struct VertexAttrib;

class ProgramUniformValue {
 public:
  using Callback = std::function<void(GLProgram*, Uniform*)>;

  ProgramUniformValue() = default;
  ProgramUniformValue(Uniform* uniform, GLProgram* program) : _uniform(uniform), _program(program) {}

  void apply();
  void setInt(GLint value);
  void setFloat(float value);
  void setVec4(const Vec4& value);
  void setMat4(const Mat4& value);
  void setCallback(const Callback& callback);

  Uniform* getUniform() const { return _uniform; }
  void setUniform(Uniform* uniform) { _uniform = uniform; }
  bool usesCallback() const { return _useCallback; }

 private:
  Uniform* _uniform = nullptr;
  GLProgram* _program = nullptr;
  bool _useCallback = false;
  // Big enough for the largest plain value, a 4x4 matrix; zero when created.
  union {
    GLint intValue;
    GLfloat floats[16];
  } _value = {};
  Callback _callback;
};

class ProgramAttributeValue {
 public:
  using Callback = std::function<void(VertexAttrib*)>;

  ProgramAttributeValue() = default;
  explicit ProgramAttributeValue(VertexAttrib* attrib) : _attrib(attrib) {}

  void apply();
  void setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer);
  void setCallback(const Callback& callback);

  VertexAttrib* getVertexAttrib() const { return _attrib; }
  void setVertexAttrib(VertexAttrib* attrib) { _attrib = attrib; }
  bool isEnabled() const { return _enabled; }

 private:
  VertexAttrib* _attrib = nullptr;
  bool _useCallback = false;
  bool _enabled = false;
  GLint _size = 0;
  GLenum _type = 0;
  GLboolean _normalized = GL_FALSE;
  GLsizei _stride = 0;
  const void* _pointer = nullptr;
  Callback _callback;
};

class GLProgramState : public Ref {
 public:
  // The shared state of the built-in program `name`; null when no program
  // has that name.
  static GLProgramState* getOrCreateWithProgramName(const std::string& name);

  GLProgramState();
  ~GLProgramState() override;

  bool init(GLProgram* program);

  void apply(const Mat4& modelView);
  void applyProgram(const Mat4& modelView);
  void applyAttributes(bool applyMask = true);
  void applyUniforms();

  // Null when the program has no such user uniform.
  ProgramUniformValue* getUniformValue(const std::string& name);
  // Setters ignore names that are not user uniforms of the program.
  void setUniformInt(const std::string& name, GLint value);
  void setUniformFloat(const std::string& name, float value);
  void setUniformVec4(const std::string& name, const Vec4& value);
  void setUniformMat4(const std::string& name, const Mat4& value);
  void setUniformCallback(const std::string& name, const ProgramUniformValue::Callback& callback);

  GLProgram* getGLProgram() const { return _glprogram; }
  // How many user uniforms the state carries values for; a state with any
  // cannot be shared between batched draws.
  size_t getUniformCount() const { return _uniforms.size(); }
  uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }

 private:
  bool _uniformAttributeValueDirty = true;
  std::unordered_map<std::string, GLint> _uniformsByName;
  std::unordered_map<GLint, ProgramUniformValue> _uniforms;
  std::unordered_map<std::string, ProgramAttributeValue> _attributes;
  uint32_t _vertexAttribsFlags = 0;
  // The program's link count when its records were resolved.
  unsigned _resolvedLinkCount = 0;
  // Counts init calls: a uniform callback may rebuild the values mid-walk.
  unsigned _initCount = 0;
  GLProgram* _glprogram = nullptr;
};

}  // namespace vane
