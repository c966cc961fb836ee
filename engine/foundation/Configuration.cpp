/*
 * Keeps a singleton holding the engine's settings dictionary and the GL driver's limits and
 * extension flags. getInstance creates it and writes the fixed engine keys. gatherGPUInfo, run
 * later with a GL context current, queries the driver and passes the extension list to
 * gatherExtensionSupport. That method copies the list and sets each flag both as a field and as a
 * "gl.*" dictionary key. The flags come from whole-token matches, while checkForGLExtension does a
 * plain substring search on the same stored copy.
 */
#include "engine/foundation/Configuration.h"

#include <cstring>

#include "engine/gl/GLExtensions.h"

#ifndef GL_MAX_SAMPLES_APPLE
#define GL_MAX_SAMPLES_APPLE 0x8D57
#endif

namespace vane {

namespace {

const char* const kEngineVersion = "vane 1.0";

// glGetString gives null when there is no context or the name is unknown. That null becomes an
// empty string instead of being passed to the string constructor.
std::string glString(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? std::string(text) : std::string();
}

// glGetIntegerv leaves the value untouched when it rejects the query, so a failed query reads as
// 0.
int glInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Configuration* Configuration::s_sharedConfiguration = nullptr;

Configuration::Configuration() { _valueDict.max_load_factor(1.0f); }

Configuration::~Configuration() = default;

Configuration* Configuration::getInstance() {
  if (!s_sharedConfiguration) {
    s_sharedConfiguration = new Configuration();
    s_sharedConfiguration->init();
  }
  return s_sharedConfiguration;
}

// The static is cleared before the release, so getInstance never returns the object being released
// and instead creates a fresh one on its next call.
void Configuration::destroyInstance() {
  Configuration* shared = s_sharedConfiguration;
  s_sharedConfiguration = nullptr;
  safeRelease(shared);
}

bool Configuration::init() {
  _valueDict["vane.version"] = DataValue(kEngineVersion);
  _valueDict["vane.compiled_with_profiler"] = DataValue(false);
  _valueDict["vane.compiled_with_gl_state_cache"] = DataValue(true);
  _valueDict["vane.build_type"] = DataValue("RELEASE");
  return true;
}

void Configuration::gatherGPUInfo() {
  _valueDict["gl.vendor"] = DataValue(glString(GL_VENDOR));
  _valueDict["gl.renderer"] = DataValue(glString(GL_RENDERER));
  _valueDict["gl.version"] = DataValue(glString(GL_VERSION));

  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  _maxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
  _valueDict["gl.max_texture_size"] = DataValue(_maxTextureSize);
  _maxTextureUnits = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  _valueDict["gl.max_texture_units"] = DataValue(_maxTextureUnits);
  // A driver without multisampling rejects the query with GL_INVALID_ENUM;
  // take that error here so later error checks do not blame themselves.
  _maxSamplesAllowed = glInteger(GL_MAX_SAMPLES_APPLE);
  if (glGetError() != GL_NO_ERROR) _maxSamplesAllowed = 0;
  _valueDict["gl.max_samples_allowed"] = DataValue(_maxSamplesAllowed);

  gatherExtensionSupport(extensions);
}

void Configuration::gatherExtensionSupport(const char* extensions) {
  _glExtensionsRead = extensions != nullptr;
  _glExtensions = extensions ? extensions : "";
  const char* list = _glExtensions.c_str();

  _supportsETC1 = hasExtensionToken(list, "GL_OES_compressed_ETC1_RGB8_texture");
  _valueDict["gl.supports_ETC1"] = DataValue(_supportsETC1);
  _supportsS3TC = hasExtensionToken(list, "GL_EXT_texture_compression_s3tc");
  _valueDict["gl.supports_S3TC"] = DataValue(_supportsS3TC);
  _supportsATITC = hasExtensionToken(list, "GL_AMD_compressed_ATC_texture");
  _valueDict["gl.supports_ATITC"] = DataValue(_supportsATITC);
  _supportsPVRTC = hasExtensionToken(list, "GL_IMG_texture_compression_pvrtc");
  _valueDict["gl.supports_PVRTC"] = DataValue(_supportsPVRTC);
  // Set unconditionally, without reading the extension list.
  _supportsNPOT = true;
  _valueDict["gl.supports_NPOT"] = DataValue(true);
  _supportsBGRA8888 = hasExtensionToken(list, "GL_IMG_texture_format_BGRA8888") ||
                      hasExtensionToken(list, "GL_EXT_texture_format_BGRA8888");
  _valueDict["gl.supports_BGRA8888"] = DataValue(_supportsBGRA8888);
  _supportsDiscardFramebuffer = hasExtensionToken(list, "GL_EXT_discard_framebuffer");
  _valueDict["gl.supports_discard_framebuffer"] = DataValue(_supportsDiscardFramebuffer);
  // Any vendor's flavour of vertex-array objects will do.
  _supportsShareableVAO = _glExtensionsRead && _glExtensions.find("vertex_array_object") != std::string::npos;
  _valueDict["gl.supports_vertex_array_object"] = DataValue(_supportsShareableVAO);
}

bool Configuration::checkForGLExtension(const std::string& name) const {
  return _glExtensionsRead && _glExtensions.find(name) != std::string::npos;
}

bool Configuration::hasExtensionToken(const char* extensions, const char* name) {
  if (!extensions || !name || !*name) return false;
  const size_t length = std::strlen(name);
  // Later matches are tried because an earlier one may be the front of a longer name. In
  // "GL_EXT_foo_bar GL_EXT_foo", searching for "GL_EXT_foo" first hits inside the first entry,
  // where it is followed by '_'. The second hit is preceded by a space and ends at the terminator,
  // so it counts.
  for (const char* p = std::strstr(extensions, name); p; p = std::strstr(p + 1, name)) {
    const bool startsEntry = p == extensions || isSeparator(p[-1]);
    const bool endsEntry = p[length] == '\0' || isSeparator(p[length]);
    if (startsEntry && endsEntry) return true;
  }
  return false;
}

// The result may refer to defaultValue itself, so a temporary default must not be held past the
// calling expression.
const DataValue& Configuration::getValue(const std::string& key, const DataValue& defaultValue) const {
  const auto it = _valueDict.find(key);
  return it != _valueDict.end() ? it->second : defaultValue;
}

std::string Configuration::getInfo() const { return DataValue(_valueDict).getDescription(); }

}  // namespace vane
