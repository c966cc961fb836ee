/*
 * Hands out one GLProgramState per program pointer, creating and initializing it on the first
 * request. Each state is kept until the cache is destroyed, and the destructor releases every
 * state.
 */
#include "engine/rendering/GLProgramStateCache.h"

#include <new>

#include "engine/foundation/TeardownHooks.h"
#include "engine/rendering/GLProgramState.h"

namespace vane {

GLProgramStateCache* GLProgramStateCache::s_instance = nullptr;

GLProgramStateCache* GLProgramStateCache::getInstance() {
  if (!s_instance) s_instance = new GLProgramStateCache();
  return s_instance;
}

namespace {
// Dropped when the director is purged.
const TeardownHook kTeardown(TeardownStage::kProgramStates, [] { GLProgramStateCache::destroyInstance(); });
}  // namespace

void GLProgramStateCache::destroyInstance() {
  // The cache is not reference counted, so it is deleted directly; states still retained elsewhere
  // outlive it.
  delete s_instance;
  s_instance = nullptr;
}

GLProgramStateCache::~GLProgramStateCache() {
  for (auto& entry : _states) entry.second->release();
  _states.clear();
}

GLProgramState* GLProgramStateCache::getProgramState(GLProgram* program) {
  if (!program) return nullptr;
  auto it = _states.find(program);
  if (it != _states.end()) return it->second;
  GLProgramState* state = new (std::nothrow) GLProgramState();
  if (!state) return nullptr;
  // A state whose init fails is released and not cached, so a later request tries again.
  if (!state->init(program)) {
    state->release();
    return nullptr;
  }
  _states[program] = state;  // the cache keeps the creation reference
  return state;
}

}  // namespace vane
