/*
 * Builds a GL program from a vertex and a fragment source, each compiled behind a precision line
 * and the built-in uniform header. It links the program with fixed attribute slots and records its
 * active attributes and user uniforms by name. The order is initWithSources, then link, then
 * updateUniforms, which finds the built-in locations and sets the sampler units. Every uniform
 * setter passes through a per-location cache of the last bytes sent, so an unchanged value costs
 * no GL call. Linking or rebuilding empties that cache.
 */
#include "engine/rendering/GLProgram.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/foundation/Log.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLCallCounter.h"
#include "engine/rendering/GLStateTracker.h"

// The engine's hash tables end the process when they cannot allocate.
#undef uthash_fatal
// uthash calls this when an allocation fails.
#define uthash_fatal(msg) std::exit(-1)
#include <uthash.h>

namespace vane {

// One cached uniform value. The size is kept so that a location whose value
// grows (an array set with more elements than before) gets a larger copy
// instead of a write past the old one.
struct UniformCacheEntry {
  // This is the uthash key; value is a heap copy of size bytes, and clearUniformCache frees it.
  GLint location;
  unsigned size;
  void* value;
  UT_hash_handle hh;
};

namespace {

// Indexed by the UNIFORM_ values, so the order must match that enum. Each name must also be
// declared in kBuiltinHeader, or no location is found for it.
const char* const kBuiltinUniformNames[GLProgram::UNIFORM_MAX] = {
    "VN_PMatrix",  "VN_MVMatrix", "VN_MVPMatrix", "VN_Time",     "VN_SinTime",  "VN_CosTime",
    "VN_Random01", "VN_Texture0", "VN_Texture1",  "VN_Texture2", "VN_Texture3",
};

// compileShader prepends this to every stage, so user sources can use these names without
// declaring them.
const char* const kBuiltinHeader =
    "uniform mat4 VN_PMatrix;\n"
    "uniform mat4 VN_MVMatrix;\n"
    "uniform mat4 VN_MVPMatrix;\n"
    "uniform vec4 VN_Time;\n"
    "uniform vec4 VN_SinTime;\n"
    "uniform vec4 VN_CosTime;\n"
    "uniform vec4 VN_Random01;\n"
    "uniform sampler2D VN_Texture0;\n"
    "uniform sampler2D VN_Texture1;\n"
    "uniform sampler2D VN_Texture2;\n"
    "uniform sampler2D VN_Texture3;\n"
    "//VN INCLUDES END\n\n";

// The buffer is one byte longer than the log and zero-filled, so the log is terminated even if GL
// writes length bytes. The result is an empty string when there is no log.
std::string shaderInfoLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length < 1) return std::string();
  std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  return std::string(log.data());
}

std::string programInfoLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length < 1) return std::string();
  std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  return std::string(log.data());
}

}  // namespace

GLProgram::GLProgram() {
  // -1 marks a built-in the program lacks; every entry stays -1 until updateUniforms runs.
  for (GLint& location : _builtInUniforms) location = -1;
}

GLProgram::~GLProgram() {
  if (_vertShader) glDeleteShader(_vertShader);
  if (_fragShader) glDeleteShader(_fragShader);
  _vertShader = _fragShader = 0;
  if (_program) GLStateTracker::deleteProgram(_program);
  clearUniformCache();
}

void GLProgram::clearUniformCache() {
  UniformCacheEntry* entry = nullptr;
  UniformCacheEntry* tmp = nullptr;
  // HASH_ITER keeps the next entry in tmp, so the current entry can be removed and freed inside
  // the loop.
  HASH_ITER(hh, _uniformCache, entry, tmp) {
    HASH_DEL(_uniformCache, entry);
    std::free(entry->value);
    std::free(entry);
  }
  _uniformCache = nullptr;
}

bool GLProgram::initWithSources(const GLchar* vertexSource, const GLchar* fragmentSource) {
  // Built again: the first program and its unlinked stages go first.
  if (_vertShader) glDeleteShader(_vertShader);
  if (_fragShader) glDeleteShader(_fragShader);
  _vertShader = _fragShader = 0;
  if (_program) GLStateTracker::deleteProgram(_program);
  _program = glCreateProgram();
  // A null source skips that stage. A failed compile returns at once, and the new program is left
  // without attached stages.
  if (vertexSource && !compileShader(&_vertShader, GL_VERTEX_SHADER, vertexSource)) {
    log("Error: failed to compile vertex shader");
    return false;
  }
  if (fragmentSource && !compileShader(&_fragShader, GL_FRAGMENT_SHADER, fragmentSource)) {
    log("Error: failed to compile fragment shader");
    return false;
  }
  if (_vertShader) glAttachShader(_program, _vertShader);
  if (_fragShader) glAttachShader(_program, _fragShader);
  // The new program's locations are unrelated to those cached for the old one.
  clearUniformCache();
  return true;
}

bool GLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source) {
  if (!source) return false;
  // Three pieces are compiled as one: the precision line (highp for vertex stages, mediump for
  // fragment stages), then the built-in header, then the caller's text.
  const GLchar* sources[] = {
      type == GL_VERTEX_SHADER ? "precision highp float;\n" : "precision mediump float;\n",
      kBuiltinHeader,
      source,
  };
  *shader = glCreateShader(type);
  glShaderSource(*shader, 3, sources, nullptr);
  glCompileShader(*shader);
  GLint status = GL_FALSE;
  glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
  // On failure the shader object stays in *shader, so the next build or the destructor deletes it.
  if (status != GL_TRUE) {
    log("%s shader failed to compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
        shaderInfoLog(*shader).c_str());
    return false;
  }
  return true;
}

void GLProgram::bindAttribLocation(const std::string& name, GLuint index) {
  // Takes effect at the next link. link then binds the standard attribute names itself, so a
  // binding given here for one of those names is replaced.
  glBindAttribLocation(_program, index, name.c_str());
}

bool GLProgram::link() {
  if (!_program) {
    log("program link refused: the program was never created");
    return false;
  }
  // These are bound before glLinkProgram because GL applies attribute bindings only when linking.
  glBindAttribLocation(_program, VERTEX_ATTRIB_POSITION, ATTRIBUTE_NAME_POSITION);
  glBindAttribLocation(_program, VERTEX_ATTRIB_COLOR, ATTRIBUTE_NAME_COLOR);
  glBindAttribLocation(_program, VERTEX_ATTRIB_TEX_COORD, ATTRIBUTE_NAME_TEX_COORD);
  // The draw node's program spells it in lower case; it feeds the same slot.
  glBindAttribLocation(_program, VERTEX_ATTRIB_TEX_COORD, "a_texcoord");
  glBindAttribLocation(_program, VERTEX_ATTRIB_NORMAL, ATTRIBUTE_NAME_NORMAL);
  glLinkProgram(_program);
  ++_linkCount;
  // Linking sets every uniform back to 0 in GL, so no remembered value holds.
  clearUniformCache();

  GLint status = GL_FALSE;
  glGetProgramiv(_program, GL_LINK_STATUS, &status);
  const bool linked = status == GL_TRUE;
  if (linked) {
    parseVertexAttribs();
    parseUniforms();
  } else {
    log("program %u failed to link: %s", _program, programInfoLog(_program).c_str());
  }

  // The stages are not needed after linking, whatever the outcome; a new build compiles them
  // again.
  if (_vertShader) glDeleteShader(_vertShader);
  if (_fragShader) glDeleteShader(_fragShader);
  _vertShader = _fragShader = 0;
  return linked;
}

namespace {

// Puts the records of a new link into `records` without moving one that
// stays: program states point at them. A record the new link lacks is set
// aside, alive until the program goes, for the states that still point at it.
template <class Map, class Retired>
void keepRecords(Map& records, Map& fresh, Retired& retired) {
  // next is taken first because extract invalidates it. Example: with old {a, b} and new {b, c},
  // b's value is overwritten in place, a moves to retired, and c is merged in as a new node.
  for (auto it = records.begin(); it != records.end();) {
    auto next = std::next(it);
    auto found = fresh.find(it->first);
    if (found != fresh.end()) {
      it->second = found->second;
      fresh.erase(found);
    } else {
      // extract hands over the node itself, so the address a program state holds stays valid.
      retired.push_back(records.extract(it));
    }
    it = next;
  }
  records.merge(fresh);
}

}  // namespace

void GLProgram::parseVertexAttribs() {
  std::unordered_map<std::string, VertexAttrib> fresh;
  readVertexAttribs(fresh);
  keepRecords(_vertexAttribs, fresh, _retiredAttribs);
}

void GLProgram::parseUniforms() {
  std::unordered_map<std::string, Uniform> fresh;
  readUniforms(fresh);
  // Only the records retired by this link get location -1; older retired records already have it.
  const size_t before = _retiredUniforms.size();
  keepRecords(_userUniforms, fresh, _retiredUniforms);
  // Whoever still holds one sets nothing through it.
  for (size_t i = before; i < _retiredUniforms.size(); ++i) _retiredUniforms[i].mapped().location = -1;
}

void GLProgram::readVertexAttribs(std::unordered_map<std::string, VertexAttrib>& attribs) const {
  GLint count = 0;
  glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &count);
  if (count <= 0) return;
  GLint maxLength = 0;
  glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
  if (maxLength <= 0) return;
  // An extra zero byte, plus forcing the last byte to zero after each read, keeps the name
  // terminated.
  std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, '\0');
  for (GLint i = 0; i < count; ++i) {
    VertexAttrib attrib;
    GLsizei length = 0;
    glGetActiveAttrib(_program, static_cast<GLuint>(i), maxLength, &length, &attrib.size,
                      &attrib.type, name.data());
    name[static_cast<size_t>(maxLength)] = '\0';
    attrib.name = name.data();
    // This is the slot GL reports after linking; for the standard names it is the slot link bound.
    attrib.index = static_cast<GLuint>(glGetAttribLocation(_program, name.data()));
    attribs[attrib.name] = attrib;
  }
}

void GLProgram::readUniforms(std::unordered_map<std::string, Uniform>& uniforms) const {
  GLint count = 0;
  GLint maxLength = 0;
  glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  if (count < 1 || maxLength < 1) return;
  std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, '\0');
  for (GLint i = 0; i < count; ++i) {
    Uniform uniform;
    GLsizei length = 0;
    glGetActiveUniform(_program, static_cast<GLuint>(i), maxLength, &length, &uniform.size,
                       &uniform.type, name.data());
    name[static_cast<size_t>(maxLength)] = '\0';
    std::string bare(name.data());
    // Built-in uniforms are reached through _builtInUniforms, not by name.
    if (bare.compare(0, 3, "VN_") == 0) continue;
    // GL names an array uniform like lights[0]. The suffix is cut so the uniform is stored as
    // lights, and the location looked up is that of element 0.
    if (uniform.size > 1 && maxLength > 3) {
      const size_t bracket = bare.rfind('[');
      if (bracket != std::string::npos) bare.erase(bracket);
    }
    uniform.name = bare;
    uniform.location = glGetUniformLocation(_program, bare.c_str());
    glGetError();  // a failed look-up leaves an error that is of no use to anyone
    uniforms[bare] = uniform;
  }
}

void GLProgram::updateUniforms() {
  for (int i = 0; i < UNIFORM_MAX; ++i) {
    _builtInUniforms[i] = glGetUniformLocation(_program, kBuiltinUniformNames[i]);
  }
  _flags.usesP = _builtInUniforms[UNIFORM_P_MATRIX] != -1;
  _flags.usesMV = _builtInUniforms[UNIFORM_MV_MATRIX] != -1;
  _flags.usesMVP = _builtInUniforms[UNIFORM_MVP_MATRIX] != -1;
  _flags.usesTime = _builtInUniforms[UNIFORM_TIME] != -1 ||
                    _builtInUniforms[UNIFORM_SIN_TIME] != -1 ||
                    _builtInUniforms[UNIFORM_COS_TIME] != -1;
  _flags.usesRandom = _builtInUniforms[UNIFORM_RANDOM01] != -1;

  // glUniform acts on the current program, so the program must be in use before the sampler units
  // are set.
  use();
  for (int unit = 0; unit < 4; ++unit) {
    const GLint location = _builtInUniforms[UNIFORM_SAMPLER0 + unit];
    // Sampler VN_TextureN reads unit N, and going through setUniform1i records that value in the
    // cache.
    if (location != -1) setUniform1i(location, unit);
  }
}

void GLProgram::use() { GLStateTracker::useProgram(_program); }

GLint GLProgram::getUniformLocation(const std::string& name) const {
  // Asks GL on every call; neither the name maps nor the cache are consulted.
  return glGetUniformLocation(_program, name.c_str());
}

Uniform* GLProgram::getUniform(const std::string& name) {
  auto it = _userUniforms.find(name);
  // The pointer stays valid across relinks; a uniform that the new link dropped keeps location -1.
  return it == _userUniforms.end() ? nullptr : &it->second;
}

VertexAttrib* GLProgram::getVertexAttrib(const std::string& name) {
  auto it = _vertexAttribs.find(name);
  return it == _vertexAttribs.end() ? nullptr : &it->second;
}

// Answers true when GL must be told: the location is valid and its bytes differ from the last ones
// sent. A negative location, such as -1 for a missing uniform, is never uploaded.
bool GLProgram::updateUniformCache(GLint location, const void* data, unsigned bytes) {
  if (location < 0) return false;
  UniformCacheEntry* entry = nullptr;
  HASH_FIND_INT(_uniformCache, &location, entry);
  if (entry) {
    if (entry->size == bytes && std::memcmp(entry->value, data, bytes) == 0) return false;
    // The buffer only grows. Setting a 2-element vec4 array (32 bytes) after a 1-element one (16
    // bytes) reallocates; a smaller value reuses the buffer and records the new size.
    if (entry->size < bytes) {
      void* grown = std::realloc(entry->value, bytes);
      if (!grown) std::exit(-1);
      entry->value = grown;
    }
    entry->size = bytes;
    std::memcpy(entry->value, data, bytes);
    return true;
  }
  entry = static_cast<UniformCacheEntry*>(std::calloc(1, sizeof(UniformCacheEntry)));
  // At least one byte is allocated, so a zero-size value still gets a buffer.
  void* value = std::malloc(bytes > 0 ? bytes : 1);
  if (!entry || !value) std::exit(-1);
  entry->location = location;
  entry->size = bytes;
  entry->value = value;
  std::memcpy(entry->value, data, bytes);
  HASH_ADD_INT(_uniformCache, location, entry);
  return true;
}

void GLProgram::setUniform1i(GLint location, GLint i1) {
  if (updateUniformCache(location, &i1, sizeof(i1))) {
    glcall::countUniform();
    glUniform1i(location, i1);
  }
}

void GLProgram::setUniform1f(GLint location, GLfloat f1) {
  if (updateUniformCache(location, &f1, sizeof(f1))) {
    glcall::countUniform();
    glUniform1f(location, f1);
  }
}

void GLProgram::setUniform2f(GLint location, GLfloat f1, GLfloat f2) {
  const GLfloat v[2] = {f1, f2};
  if (updateUniformCache(location, v, sizeof(v))) {
    glcall::countUniform();
    glUniform2f(location, f1, f2);
  }
}

void GLProgram::setUniform3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3) {
  const GLfloat v[3] = {f1, f2, f3};
  if (updateUniformCache(location, v, sizeof(v))) {
    glcall::countUniform();
    glUniform3f(location, f1, f2, f3);
  }
}

void GLProgram::setUniform4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4) {
  const GLfloat v[4] = {f1, f2, f3, f4};
  if (updateUniformCache(location, v, sizeof(v))) {
    glcall::countUniform();
    glUniform4f(location, f1, f2, f3, f4);
  }
}

void GLProgram::setUniform4fv(GLint location, const GLfloat* values, unsigned count) {
  // count vec4s of 16 bytes each; the byte count, not count alone, decides whether the cache
  // matches.
  if (updateUniformCache(location, values, static_cast<unsigned>(sizeof(float) * 4 * count))) {
    glcall::countUniform();
    glUniform4fv(location, static_cast<GLsizei>(count), values);
  }
}

void GLProgram::setUniformMatrix4fv(GLint location, const GLfloat* matrices, unsigned count) {
  if (updateUniformCache(location, matrices, static_cast<unsigned>(sizeof(float) * 16 * count))) {
    glcall::countUniform();
    glUniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
  }
}

// Uses the top of the director's model-view stack, or identity when there is no director.
void GLProgram::setBuiltinUniforms() { setBuiltinUniforms(DirectorLink::get().getModelView()); }

void GLProgram::setBuiltinUniforms(const Mat4& modelView) {
  const DirectorLink& director = DirectorLink::get();
  // The projection is fetched only when a stage reads it, and MVP is the projection times the
  // given model-view.
  if (_flags.usesP || _flags.usesMVP) {
    const Mat4 projection = director.getProjection();
    if (_flags.usesP) setUniformMatrix4fv(_builtInUniforms[UNIFORM_P_MATRIX], projection.m, 1);
    if (_flags.usesMVP) {
      const Mat4 mvp = projection * modelView;
      setUniformMatrix4fv(_builtInUniforms[UNIFORM_MVP_MATRIX], mvp.m, 1);
    }
  }
  if (_flags.usesMV) setUniformMatrix4fv(_builtInUniforms[UNIFORM_MV_MATRIX], modelView.m, 1);
  if (_flags.usesTime) {
    // Time in seconds is frames times the frame interval. For example, 120 frames at 1/60 give t =
    // 2, so VN_Time is (0.2, 2, 4, 8) and VN_SinTime is (0.25, 0.5, 1, sin 2).
    const float t = static_cast<float>(director.getTotalFrames() * director.getAnimationInterval());
    setUniform4f(_builtInUniforms[UNIFORM_TIME], t / 10.0f, t, t * 2, t * 4);
    setUniform4f(_builtInUniforms[UNIFORM_SIN_TIME], t / 8.0f, t / 4.0f, t / 2.0f, std::sin(t));
    setUniform4f(_builtInUniforms[UNIFORM_COS_TIME], t / 8.0f, t / 4.0f, t / 2.0f, std::cos(t));
  }
  if (_flags.usesRandom) {
    // Four independent values in 0..1, drawn anew on each call, so the cache rarely skips this
    // upload.
    setUniform4f(_builtInUniforms[UNIFORM_RANDOM01], std::rand() / float(RAND_MAX),
                 std::rand() / float(RAND_MAX), std::rand() / float(RAND_MAX),
                 std::rand() / float(RAND_MAX));
  }
}

std::string GLProgram::description() const {
  char text[160];
  std::snprintf(text, sizeof(text),
                "<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                reinterpret_cast<size_t>(this), static_cast<int>(_program),
                static_cast<int>(_vertShader), static_cast<int>(_fragShader));
  return text;
}

}  // namespace vane
