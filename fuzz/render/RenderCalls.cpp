// The calls the fuzzer picks, one per opcode (code % table size). Each reads
// its arguments from a, b and c; one that installs a callback takes its body
// first, so the input keeps its shape whether the call applies or not.
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "RenderWorld.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerAcceleration.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/EventListenerKeyboard.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/Touch.h"
#include "engine/platform/linux/GLView.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLCallCounter.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/QuadCommand.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Scene.h"

namespace vane {
namespace fuzzrender {

namespace {

const char* const kPrograms[] = {
    GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, GLProgram::SHADER_NAME_POSITION_U_COLOR,
    GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, GLProgram::SHADER_NAME_LABEL_OUTLINE,
    GLProgram::SHADER_3D_SKINPOSITION_TEXTURE, GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW,
    GLProgram::SHADER_3D_POSITION, "NoSuchProgram"};
constexpr size_t kProgramCount = sizeof kPrograms / sizeof *kPrograms;

const char* const kUniforms[] = {"u_color", GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE, "u_textColor",
                                 "u_effectColor", "u_matrixPalette", "u_none"};
constexpr size_t kUniformCount = sizeof kUniforms / sizeof *kUniforms;

float chosenNumber(uint8_t b) {
  static const float kNumbers[] = {0.0f, 1.0f, -1.0f, 0.5f, 1e30f, NAN, INFINITY, 64.0f};
  return kNumbers[b % 8];
}

const std::string& fileOf(uint8_t which) { return g_fix->files[which % g_fix->files.size()]; }

// --- the texture cache -------------------------------------------------------

// The cache of the input: a call may have released it; the next one that
// needs a cache makes a new one.
TextureCache* cacheOf(World& w) {
  if (!w.cache()) return nullptr;
  return w.cache();
}

void keepTexture(World& w, uint8_t slot, Texture2D* texture) {
  if (!texture) return;
  texture->retain();
  Texture2D*& held = w.texture(slot);
  Texture2D* old = held;
  held = texture;
  if (old) old->release();
}

void addImage(World& w, const Call& call, Cursor&) {
  TextureCache* cache = cacheOf(w);
  if (!cache) return;
  // Uploaded in a format of the call's choice; the default goes back after.
  using Format = Texture2D::PixelFormat;
  static const Format kFormats[] = {Format::AUTO,   Format::RGBA8888, Format::RGB565, Format::RGB5A1,
                                    Format::RGBA4444, Format::A8,     Format::AI88,   Format::RGB888};
  const Format before = Texture2D::getDefaultAlphaPixelFormat();
  Texture2D::setDefaultAlphaPixelFormat(kFormats[(call.c >> 4) % 8]);
  Texture2D* texture = cache->addImage(fileOf(call.a));
  Texture2D::setDefaultAlphaPixelFormat(before);
  if ((call.a % g_fix->files.size() < g_fix->goodFiles) != (texture != nullptr)) {
    broken("a synchronous load does not match whether its file decodes");
  }
  if (texture && cache->getTextureForKey(fileOf(call.a)) != texture) broken("a loaded texture is not cached");
  keepTexture(w, call.b, texture);
}

// The callback's body runs with the texture kept in slot `b` (when there is one).
void addImageAsync(World& w, const Call& call, Cursor& cursor) {
  auto body = std::make_shared<Body>(World::takeBody(cursor, call.c));
  TextureCache* cache = cacheOf(w);
  if (!cache) return;
  const size_t file = call.a % g_fix->files.size();
  const int id = w.request(file);
  World* world = &w;
  const uint8_t slot = call.b;
  cache->addImageAsync(g_fix->files[file], [world, id, slot, body](Texture2D* texture) {
    world->answered(id, texture);
    keepTexture(*world, slot, texture);
    world->runBody(*body);
  });
}

void unbindImageAsync(World& w, const Call& call, Cursor&) {
  if (!cacheOf(w)) return;
  w.unbound(fileOf(call.a));
  w.cache()->unbindImageAsync(fileOf(call.a));
}

void unbindAllImageAsync(World& w, const Call&, Cursor&) {
  if (!cacheOf(w)) return;
  w.unboundAll();
  w.cache()->unbindAllImageAsync();
}

void removeTexture(World& w, const Call& call, Cursor&) {
  TextureCache* cache = cacheOf(w);
  if (!cache) return;
  if (call.b & 1) {
    cache->removeAllTextures();
    if (cache->getCachedTextureInfo().find(".png") != std::string::npos) broken("a purged cache lists a texture");
  } else {
    cache->removeTextureForKey(fileOf(call.a));
    if (cache->getTextureForKey(fileOf(call.a))) broken("a removed texture is still cached");
  }
}

// One turn of the cache's pump (through its scheduler), after waiting a
// little for the loader when `b` asks; or the loader stopped.
void pump(World& w, const Call& call, Cursor&) {
  TextureCache* cache = cacheOf(w);
  if (!cache) return;
  if (call.b % 4 == 3) {
    cache->waitForQuit();
    if (cache->isLoaderRunning()) broken("the loader runs after waitForQuit");
    return;
  }
  for (int i = 0; i < 50 && call.b % 4 == 1 && cache->getQueuedResultCount() == 0 && cache->getPendingAsyncCount() > 0;
       ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (call.b % 4 == 2) {
    cache->addImageAsyncCallback(0.0f);
  } else {
    w.scheduler()->update(1.0f / 60);
  }
  (void)cache;
}

void cacheInfo(World& w, const Call&, Cursor&) {
  TextureCache* cache = cacheOf(w);
  if (!cache) return;
  if (cache->description().empty() || cache->getCachedTextureInfo().empty()) broken("the cache describes nothing");
}

// Lets go of the cache (its destructor drops what is queued), or makes a new one.
void replaceCache(World& w, const Call& call, Cursor&) {
  if (w.cache()) {
    w.releaseCache();
  } else {
    w.newCache(call.b & 1);
  }
}

// --- textures ----------------------------------------------------------------

void textureQueries(World& w, const Call& call, Cursor&) {
  Texture2D* texture = w.texture(call.a);
  if (!texture) return;
  if (texture->description().empty()) broken("a texture describes nothing");
  const Texture2D::PixelFormatInfo* info = Texture2D::pixelFormatInfo(texture->getPixelFormat());
  if (!info || static_cast<unsigned>(info->bpp) != texture->getBitsPerPixel()) broken("a texture's bits per pixel differ from its format's");
  if (Texture2D::getPixelFormatInfoMap().empty()) broken("no pixel formats");
  if (!(texture->getMaxS() > 0.0f && texture->getMaxS() <= 1.0f && texture->getMaxT() > 0.0f &&
        texture->getMaxT() <= 1.0f)) {
    broken("a texture's extent is outside 0..1");
  }
  if (!texture->getGLProgram()) broken("an uploaded texture has no program");
  (void)Texture2D::getPVRPremultipliedAlpha();
  if (call.b & 1) {
    texture->setAliasTexParameters();
    if (texture->isAntialiased()) broken("aliased texture reads antialiased");
  } else {
    texture->setAntiAliasTexParameters();
    if (!texture->isAntialiased()) broken("antialiased texture reads aliased");
  }
  (void)texture->hasMipmaps();
}

void dropTexture(World& w, const Call& call, Cursor&) {
  Texture2D*& held = w.texture(call.a);
  Texture2D* texture = held;
  held = nullptr;
  if (texture) texture->release();
}

void atlasAndQuads(World& w, const Call& call, Cursor&) {
  Texture2D* texture = w.texture(call.a);
  if (!texture) return;
  TextureAtlas* atlas = TextureAtlas::createWithTexture(texture, 1 + call.c % 4);
  if (!atlas || atlas->description().empty()) broken("an atlas was refused a texture");
  (void)atlas->isDirty();
  GLProgramState* state = w.state(call.b);
  QuadCommand one;
  QuadCommand two;
  one.init(0, atlas, state, BlendFunc::ALPHA_PREMULTIPLIED, 0, Mat4::IDENTITY);
  two.init(0, w.texture(call.c), state, (call.b & 4) ? BlendFunc::DISABLE : BlendFunc::ALPHA_PREMULTIPLIED, nullptr, 0,
           Mat4::IDENTITY);
  const bool same = w.texture(call.c) == texture && !(call.b & 4);
  if (one.sameMaterialAs(two) != same) broken("two quad commands disagree on sharing a material");
}

// --- programs and program states ----------------------------------------------

void makeState(World& w, const Call& call, Cursor&) {
  const char* name = kPrograms[call.a % kProgramCount];
  GLProgram* program = GLProgramCache::getInstance()->getProgram(name);
  if ((GLProgramState::getOrCreateWithProgramName(name) != nullptr) != (program != nullptr)) {
    broken("a shared program state does not match its program");
  }
  if (!program) return;
  // States of the world's own: the shared ones outlive the input.
  auto* state = new GLProgramState();
  if (!state->init(program)) broken("a state refused a program");
  GLProgramState*& slot = w.state(call.b);
  GLProgramState* old = slot;
  slot = state;
  if (old) old->release();
}

void dropState(World& w, const Call& call, Cursor&) {
  GLProgramState*& slot = w.state(call.a);
  GLProgramState* state = slot;
  slot = nullptr;
  if (state) state->release();
}

// Gives a state a program again, also from inside that state's own apply.
void reinitState(World& w, const Call& call, Cursor&) {
  GLProgramState* state = w.state(call.a);
  GLProgram* program = GLProgramCache::getInstance()->getProgram(kPrograms[call.b % kProgramCount]);
  if (!state || !program) return;
  state->init(program);
  if (state->getGLProgram() != program) broken("a state keeps its old program after init");
}

void setUniform(World& w, const Call& call, Cursor&) {
  GLProgramState* state = w.state(call.a);
  if (!state) return;
  const std::string name = kUniforms[call.b % kUniformCount];
  const float f = chosenNumber(call.c);
  switch ((call.b >> 3) % 4) {
    case 0: state->setUniformInt(name, call.c); break;
    case 1: state->setUniformFloat(name, f); break;
    case 2: state->setUniformVec4(name, Vec4(f, 0.5f, 0.25f, 1)); break;
    case 3: state->setUniformMat4(name, Mat4::IDENTITY); break;
  }
  ProgramUniformValue* value = state->getUniformValue(name);
  if (value && (!value->getUniform() || value->usesCallback())) broken("a set uniform value is not plain");
}

// The body runs each time the state is applied, with whatever it does to the
// state, its program, the other states or the renderer.
void setUniformCallback(World& w, const Call& call, Cursor& cursor) {
  auto body = std::make_shared<Body>(World::takeBody(cursor, call.c));
  GLProgramState* state = w.state(call.a);
  if (!state) return;
  const std::string name = kUniforms[call.b % kUniformCount];
  World* world = &w;
  state->setUniformCallback(name, [world, body](GLProgram* program, Uniform* uniform) {
    if (!program || !uniform || program->getReferenceCount() == 0) broken("a uniform callback without its program");
    program->setUniform1f(uniform->location, 0.5f);
    world->runBody(*body);
  });
  ProgramUniformValue* value = state->getUniformValue(name);
  if (value && !value->usesCallback()) broken("a uniform given a callback does not use it");
}

// Applies a state as a draw would; the caller holds it for the call.
void applyState(World& w, const Call& call, Cursor&) {
  GLProgramState* state = w.state(call.a);
  if (!state) return;
  RefHold hold(state);
  (void)state->getVertexAttribsFlags();
  state->apply(Mat4::IDENTITY);
}

void programCalls(World& w, const Call& call, Cursor&) {
  GLProgram* program = GLProgramCache::getInstance()->getProgram(kPrograms[call.a % (kProgramCount - 1)]);
  if (!program) broken("a built-in program is missing");
  RefHold hold(program);
  program->use();
  const GLint location = program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX);
  const float f = chosenNumber(call.b);
  const float four[8] = {f, 1, 0, 1, 0, f, 1, 0};
  switch (call.c % 4) {
    case 0: program->setUniform1f(location, f); break;
    case 1: program->setUniform2f(location, f, f); break;
    case 2: program->setUniform3f(location, f, f, 1); break;
    case 3: program->setUniform4fv(location, four, 1 + call.b % 2); break;
  }
  if (program->description().empty()) broken("a program describes nothing");
  if (call.b & 0x80) {
    // Sources that do not compile, or stages that do not link, are refused.
    GLProgram* bad = new GLProgram();
    const bool compiled = bad->initWithSources((call.b & 0x40) ? "void main() { gl_Position = vec4(1.0); }" : "no shader",
                                               "void main() { undefined_call(); }");
    if (compiled && bad->link()) broken("a program with a broken stage linked");
    bad->release();
    program->use();
  }
  (void)w;
}

// --- mesh commands and the renderer -----------------------------------------------

// Sets up mesh `a` with state `b` and texture `c` (either may be missing) and
// draws it: queued in the renderer, or by hand through its three steps. A mesh
// the renderer has not drawn or forgotten yet is left as it is.
void drawMesh(World& w, const Call& call, Cursor&) {
  MeshCommand* mesh = w.mesh(call.a);
  Renderer* renderer = Director::getInstance()->getRenderer();
  if (!w.settled(call.a)) return;
  GLProgramState* state = w.state(call.b);
  Texture2D* texture = w.texture(call.c);
  static const GLenum kPrimitives[] = {GL_TRIANGLES, GL_LINES, GL_POINTS, GL_TRIANGLE_STRIP};
  mesh->init(static_cast<float>(call.c % 3), texture ? texture->getName() : 0, state,
             (call.b & 8) ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::DISABLE, g_fix->vertexBuffer,
             (call.b & 16) ? g_fix->indexBuffer : 0, kPrimitives[(call.b >> 5) % 4], GL_UNSIGNED_SHORT,
             (call.b & 16) ? 6 : 0, Mat4::IDENTITY);
  if (mesh->getGLProgramState() != state || mesh->getIndexCount() != ((call.b & 16) ? 6 : 0) ||
      mesh->getTextureID() != (texture ? texture->getName() : 0u) || mesh->getMaterialID() == 0) {
    broken("a mesh command does not keep what it was given");
  }
  mesh->setCullFaceEnabled(call.c & 1);
  mesh->setCullFace((call.c & 2) ? GL_FRONT : GL_BACK);
  mesh->setDepthTestEnabled(call.c & 4);
  mesh->setDepthWriteEnabled(call.c & 8);
  mesh->setDisplayColor(Vec4(1, chosenNumber(call.c >> 4), 0, 1));
  static const float kPalette[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  mesh->setMatrixPalette(kPalette);
  mesh->setMatrixPaletteSize(static_cast<int>(call.c >> 6) - 1);
  if (call.a & 8) {
    renderer->addCommand(mesh);
    w.meshQueued(call.a);
    return;
  }
  // Drawn by hand, with or without vertex-array objects: the caller holds
  // what the draw reads. One draw call, whatever the state's callbacks do.
  RefHold hold(state);
  const bool vaoAllowed = GLStateTracker::vertexArrayObjectsAllowed();
  GLStateTracker::setVertexArrayObjectsAllowed(call.a & 16);
  mesh->preBatchDraw();
  GLCallCounter::reset();
  mesh->batchDraw();
  if (GLCallCounter::counts().drawElements < 1) broken("a mesh drew nothing");
  mesh->postBatchDraw();
  GLStateTracker::setVertexArrayObjectsAllowed(vaoAllowed);
}

// What the renderer is asked between frames, and a frame of its own.
void rendererCalls(World&, const Call& call, Cursor&) {
  Renderer* renderer = Director::getInstance()->getRenderer();
  if (renderer->isRendering()) return;
  RefHold keep(Director::getInstance());
  (void)renderer->getDrawnBatches();
  (void)renderer->getDrawnVertices();
  (void)renderer->usesVertexArrayObject();
  if (!renderer->isGLViewAssigned()) broken("the renderer has no view");
  switch (call.b % 4) {
    case 0:
      renderer->clear();
      renderer->render();
      if (renderer->getQueuedCommandCount() != 0) broken("commands are left queued after a render");
      break;
    case 1:
      renderer->clean();
      break;
    case 2: {
      // What rendering reads of the director through its link is the director's.
      const DirectorLink& link = DirectorLink::get();
      Director* director = Director::getInstance();
      if (link.getTotalFrames() != director->getTotalFrames() ||
          link.getAnimationInterval() != director->getAnimationInterval() ||
          link.getScheduler() != director->getScheduler() || link.getRenderer() != renderer) {
        broken("the director's link reads another director");
      }
      (void)renderer->getQueuedCommandCount();
      break;
    }
    case 3:
      // A frame of the director, with its statistics when `c` asks.
      Director::getInstance()->setDisplayStats(call.c & 1);
      Director::getInstance()->drawScene();
      if ((call.c & 1) && Director::getInstance()->isDisplayStats() && !Director::getInstance()->getStatsLabel(0)) {
        broken("a frame with statistics shown has no statistics");
      }
      break;
  }
}

const Handler kCalls[] = {
    addImage,  addImageAsync, unbindImageAsync, unbindAllImageAsync, removeTexture, pump,
    cacheInfo, replaceCache,  textureQueries,   dropTexture,         atlasAndQuads, makeState,
    dropState, reinitState,   setUniform,       setUniformCallback,  applyState,    programCalls,
    drawMesh,  rendererCalls,
};
constexpr size_t kRenderCalls = sizeof kCalls / sizeof *kCalls;

}  // namespace

const Handler* renderCalls(size_t& count) {
  count = kRenderCalls;
  return kCalls;
}

}  // namespace fuzzrender
}  // namespace vane
