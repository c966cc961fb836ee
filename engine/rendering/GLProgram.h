#pragma once
// One linked GLES 2.0 program: compiles its two stages with the engine's
// header of built-in uniforms, binds the fixed attribute locations, finds its
// attributes and user uniforms after linking, and sets uniforms through a
// cache of last values so that unchanged values cost no GL call.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"
#include "engine/gl/GLExtensions.h"

namespace vane {

struct Uniform {
  GLint location = -1;
  GLint size = 0;
  GLenum type = 0;
  std::string name;
};

struct VertexAttrib {
  GLuint index = 0;
  GLint size = 0;
  GLenum type = 0;
  std::string name;
};

struct UniformCacheEntry;

class GLProgram : public Ref {
 public:
  enum BuiltinUniform {
    UNIFORM_P_MATRIX,
    UNIFORM_MV_MATRIX,
    UNIFORM_MVP_MATRIX,
    UNIFORM_TIME,
    UNIFORM_SIN_TIME,
    UNIFORM_COS_TIME,
    UNIFORM_RANDOM01,
    UNIFORM_SAMPLER0,
    UNIFORM_SAMPLER1,
    UNIFORM_SAMPLER2,
    UNIFORM_SAMPLER3,
    UNIFORM_MAX,
  };

  enum VertexAttribIndex {
    VERTEX_ATTRIB_POSITION = 0,
    VERTEX_ATTRIB_COLOR = 1,
    VERTEX_ATTRIB_TEX_COORD = 2,
    VERTEX_ATTRIB_NORMAL = 3,
  };

  static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
  static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
  static constexpr const char* SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST = "ShaderPositionTextureColorAlphaTest";
  static constexpr const char* SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV = "ShaderPositionTextureColorAlphaTest_NoMV";
  static constexpr const char* SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
  static constexpr const char* SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
  static constexpr const char* SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";
  static constexpr const char* SHADER_NAME_POSITION_TEXTURE_U_COLOR = "ShaderPositionTexture_uColor";
  static constexpr const char* SHADER_NAME_POSITION_TEXTURE_A8_COLOR = "ShaderPositionTextureA8Color";
  static constexpr const char* SHADER_NAME_POSITION_U_COLOR = "ShaderPosition_uColor";
  static constexpr const char* SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR = "ShaderPositionLengthTextureColor";
  static constexpr const char* SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL = "ShaderLabelDFNormal";
  static constexpr const char* SHADER_NAME_LABEL_DISTANCEFIELD_GLOW = "ShaderLabelDFGlow";
  static constexpr const char* SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";
  static constexpr const char* SHADER_NAME_LABEL_OUTLINE = "ShaderLabelOutline";
  static constexpr const char* SHADER_3D_POSITION = "Shader3DPosition";
  static constexpr const char* SHADER_3D_POSITION_TEXTURE = "Shader3DPositionTexture";
  static constexpr const char* SHADER_3D_SKINPOSITION_TEXTURE = "Shader3DSkinPositionTexture";

  static constexpr const char* ATTRIBUTE_NAME_POSITION = "a_position";
  static constexpr const char* ATTRIBUTE_NAME_COLOR = "a_color";
  static constexpr const char* ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
  static constexpr const char* ATTRIBUTE_NAME_NORMAL = "a_normal";

  static constexpr const char* UNIFORM_NAME_ALPHA_TEST_VALUE = "VN_alpha_value";

  GLProgram();
  ~GLProgram() override;

  // Creates the program and compiles the stages given (null skips a stage).
  // False when a stage fails to compile; the info log is logged.
  bool initWithSources(const GLchar* vertexSource, const GLchar* fragmentSource);
  bool compileShader(GLuint* shader, GLenum type, const GLchar* source);
  void bindAttribLocation(const std::string& name, GLuint index);
  // Binds the fixed attribute locations, links and reads the program's
  // attributes and uniforms. False, with the info log logged, when linking fails.
  bool link();
  // How often the program was linked: after a new link, records and
  // attribute locations may differ from those a program state resolved.
  unsigned getLinkCount() const { return _linkCount; }
  // Looks up the built-in uniforms and points the samplers at units 0 to 3.
  void updateUniforms();
  void use();

  GLint getUniformLocation(const std::string& name) const;
  GLint getBuiltinUniformLocation(BuiltinUniform which) const { return _builtInUniforms[which]; }
  Uniform* getUniform(const std::string& name);
  VertexAttrib* getVertexAttrib(const std::string& name);
  const std::unordered_map<std::string, Uniform>& getUniforms() const { return _userUniforms; }
  const std::unordered_map<std::string, VertexAttrib>& getVertexAttribs() const { return _vertexAttribs; }

  // The program must be current. Each skips the GL call when the location
  // already holds the value.
  void setUniform1i(GLint location, GLint i1);
  void setUniform1f(GLint location, GLfloat f1);
  void setUniform2f(GLint location, GLfloat f1, GLfloat f2);
  void setUniform3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
  void setUniform4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
  void setUniform4fv(GLint location, const GLfloat* values, unsigned count);
  void setUniformMatrix4fv(GLint location, const GLfloat* matrices, unsigned count);

  // Sets the built-in uniforms the program uses; the projection and the time
  // come from the director.
  void setBuiltinUniforms(const Mat4& modelView);
  void setBuiltinUniforms();

  // True when the value differs from the one last stored for the location
  // (and stores it); false for location -1 or an unchanged value.
  bool updateUniformCache(GLint location, const void* data, unsigned bytes);

  GLuint getProgram() const { return _program; }
  std::string description() const;

 private:
  void parseVertexAttribs();
  void parseUniforms();
  void readVertexAttribs(std::unordered_map<std::string, VertexAttrib>& attribs) const;
  void readUniforms(std::unordered_map<std::string, Uniform>& uniforms) const;
  void clearUniformCache();

  GLuint _program = 0;
  GLuint _vertShader = 0;
  GLuint _fragShader = 0;
  GLint _builtInUniforms[UNIFORM_MAX];
  UniformCacheEntry* _uniformCache = nullptr;
  struct Flags {
    unsigned usesTime : 1;
    unsigned usesMVP : 1;
    unsigned usesMV : 1;
    unsigned usesP : 1;
    unsigned usesRandom : 1;
  } _flags = {0, 0, 0, 0, 0};
  std::unordered_map<std::string, Uniform> _userUniforms;
  std::unordered_map<std::string, VertexAttrib> _vertexAttribs;
  std::vector<std::unordered_map<std::string, Uniform>::node_type> _retiredUniforms;
  std::vector<std::unordered_map<std::string, VertexAttrib>::node_type> _retiredAttribs;
  unsigned _linkCount = 0;
};

}  // namespace vane
