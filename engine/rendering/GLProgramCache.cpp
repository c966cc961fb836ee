/*
 * Keeps the built-in programs by name, each held by one reference the cache owns. The first
 * getInstance builds the cache and compiles and links every built-in program in type order, so
 * later lookups are plain map finds. The destructor releases every program.
 */
#include "engine/rendering/GLProgramCache.h"

#include "engine/foundation/Assert.h"
#include "engine/foundation/TeardownHooks.h"
#include "engine/rendering/BuiltinShaders.h"
#include "engine/rendering/GLProgram.h"

namespace vane {

GLProgramCache* GLProgramCache::s_instance = nullptr;

GLProgramCache::GLProgramCache() { _programs.max_load_factor(1.0f); }

GLProgramCache::~GLProgramCache() {
  for (auto& entry : _programs) entry.second->release();
  _programs.clear();
}

GLProgramCache* GLProgramCache::getInstance() {
  if (!s_instance) {
    s_instance = new GLProgramCache();
    s_instance->loadDefaultPrograms();
  }
  return s_instance;
}

namespace {
// Dropped when the director is purged.
const TeardownHook kTeardown(TeardownStage::kShaderPrograms, [] { GLProgramCache::destroyInstance(); });
}  // namespace

void GLProgramCache::destroyInstance() {
  if (s_instance) {
    GLProgramCache* cache = s_instance;
    // Cleared before the release, so a getInstance call made afterwards builds a new cache instead
    // of returning this one.
    s_instance = nullptr;
    cache->release();
  }
}

GLProgram* GLProgramCache::getProgram(const std::string& name) const {
  auto it = _programs.find(name);
  return it == _programs.end() ? nullptr : it->second;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& name) {
  // A null program or a name already present is ignored, so the first program registered under a
  // name keeps it.
  if (!program || _programs.count(name)) return;
  program->retain();
  _programs.emplace(name, program);
}

void GLProgramCache::loadDefaultPrograms() {
  for (int type = 0; type < BuiltinShaders::kProgramCount; ++type) {
    GLProgram* program = new GLProgram();
    const bool built = loadDefaultProgram(program, type);
    // A broken built-in program would draw nothing or garbage on every frame;
    // better to stop at start-up and say which one.
    VANE_ASSERT(built, std::string("built-in program \"") + BuiltinShaders::get(type)->name +
                           "\" failed to compile or link (see the log above)");
    addGLProgram(program, BuiltinShaders::get(type)->name);
    // Drops the creation reference; the retain in addGLProgram keeps the program alive in the
    // cache.
    program->release();
  }
}

bool GLProgramCache::loadDefaultProgram(GLProgram* program, int type) {
  const BuiltinShaderSource* source = BuiltinShaders::get(type);
  if (!source || !program) return false;
  if (!program->initWithSources(source->vertex, source->fragment)) return false;
  // Bound before linking because GL applies attribute bindings only when the program links.
  if (type == BuiltinShaders::kPositionUColorType) program->bindAttribLocation("aVertex", 0);
  if (!program->link()) return false;
  program->updateUniforms();
  return true;
}

}  // namespace vane
