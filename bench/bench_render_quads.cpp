// N textured 32x32 quads from one texture on a 1080x1920 headless surface,
// per frame: submit, render, glFinish. Three contenders in one run:
//   engine - one quad command per sprite through the renderer (what sprites do);
//   floor  - a minimal GLES 2.0 loop uploading pre-built vertices, one draw
//            per 10922 quads;
//   peer   - SDL2's own 2D renderer (opengles2 driver, batching on) with one
//            SDL_RenderCopy per quad, on SDL's offscreen video driver (EGL);
//   sfml   - SFML's graphics module drawing the quads as one vertex array into
//            a render texture, in a GLX context of its own on a private Xvfb
//            display (on a thread of its own: GLX and EGL contexts are not
//            made current on one thread).
// Then the same N quads as sprites through the scene graph, each moving every
// frame, against the peer moving its N quads the same way:
//   sprites - N sprites as children of one layer node, visited by the graph;
//   batch   - N sprites in sprite batch nodes (one atlas and one draw each;
//             an atlas holds at most 16,384 quads, so 50,000 take four);
//   peer_moving - SDL2's renderer with the rectangles moved every frame;
//   sfml_moving - N SFML sprites, each moved and drawn every frame.
// Times are the CPU time of the submitting thread: the software rasteriser
// fills the same pixels for all three on threads of its own, so that work is
// equal and left out; the wall time per frame is printed beside it. A summary
// line per N with the ratios is printed after the run.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/HeadlessGL.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/QuadCommand.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"

#ifdef VANE_BENCH_SECOND_PEER
#include <SFML/Graphics.hpp>
#include <time.h>

#include "tests/support/XvfbDisplay.h"
#endif

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kQuadSize = 32;
constexpr int kTextureSize = 32;

struct Placement {
  float x, y;
};

// The same scattered positions for every contender.
std::vector<Placement> placements(int count) {
  std::vector<Placement> out;
  out.reserve(static_cast<size_t>(count));
  uint32_t seed = 12345;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float x = static_cast<float>((seed >> 8) % (kWidth - kQuadSize));
    seed = seed * 1664525u + 1013904223u;
    const float y = static_cast<float>((seed >> 8) % (kHeight - kQuadSize));
    out.push_back({x, y});
  }
  return out;
}

std::vector<uint8_t> texturePixels() {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kTextureSize; ++y) {
    for (int x = 0; x < kTextureSize; ++x) {
      const bool dot = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 14 * 14;
      const uint8_t a = dot ? 255 : 0;  // premultiplied: colour follows alpha
      pixels.insert(pixels.end(), {static_cast<uint8_t>(dot ? 220 : 0), static_cast<uint8_t>(dot ? 120 : 0),
                                   static_cast<uint8_t>(dot ? 40 : 0), a});
    }
  }
  return pixels;
}

// Pixels of the last frame the dots cover, to check that every contender
// drew the same picture (and so did the same work).
using ReadPixelsFn = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
double litPixels(ReadPixelsFn readPixels) {
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  readPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  size_t lit = 0;
  for (size_t i = 0; i < frame.size(); i += 4) lit += frame[i] != 0;
  return static_cast<double>(lit);
}

// ---- the engine and the floor share one headless context ----

vane::host::HeadlessGL& engineContext() { return vane::bench::headlessContext(kWidth, kHeight); }

GLuint engineTexture() {
  static GLuint texture = 0;
  if (!texture) {
    glGenTextures(1, &texture);
    vane::GLStateTracker::bindTexture2D(texture);
    const std::vector<uint8_t> pixels = texturePixels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return texture;
}

vane::PosColorTexQuad makeQuad(float x, float y) {
  const vane::Color4B white(255, 255, 255, 255);
  vane::PosColorTexQuad q;
  q.tl = {vane::Vec3(x, y + kQuadSize, 0), white, {0, 0}};
  q.bl = {vane::Vec3(x, y, 0), white, {0, 1}};
  q.tr = {vane::Vec3(x + kQuadSize, y + kQuadSize, 0), white, {1, 0}};
  q.br = {vane::Vec3(x + kQuadSize, y, 0), white, {1, 1}};
  return q;
}

void BM_Engine(benchmark::State& state) {
  engineContext();
  const int count = static_cast<int>(state.range(0));
  vane::Mat4 projection;
  vane::Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &projection);
  vane::DirectorLink::get().projectionMatrix = [projection]() { return projection; };
  vane::GLProgramState* sprite = vane::GLProgramState::getOrCreateWithProgramName(
      vane::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
  const GLuint texture = engineTexture();

  vane::Renderer renderer;
  renderer.initGLView();
  // Each sprite keeps its quad in its own space and its command as a member;
  // the renderer moves the quad by the sprite's transform.
  const std::vector<Placement> where = placements(count);
  std::vector<vane::PosColorTexQuad> quads(static_cast<size_t>(count), makeQuad(0, 0));
  std::vector<vane::Mat4> transforms(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    vane::Mat4::createTranslation(where[i].x, where[i].y, 0, &transforms[static_cast<size_t>(i)]);
  }
  std::vector<vane::QuadCommand> commands(static_cast<size_t>(count));

  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < commands.size(); ++i) {
      commands[i].init(0, texture, sprite, vane::BlendFunc::ALPHA_PREMULTIPLIED, &quads[i], 1, transforms[i]);
      renderer.addCommand(&commands[i]);
    }
    renderer.render();
    glFinish();
  }
  state.counters["draws"] = static_cast<double>(renderer.getDrawnBatches());
  state.counters["lit"] = litPixels(glReadPixels);
  state.SetItemsProcessed(state.iterations() * count);
}

const char* const kFloorVert =
    "attribute vec4 a_position; attribute vec4 a_color; attribute vec2 a_texCoord;\n"
    "uniform mat4 u_projection; varying lowp vec4 v_color; varying mediump vec2 v_uv;\n"
    "void main() { gl_Position = u_projection * a_position; v_color = a_color; v_uv = a_texCoord; }\n";
const char* const kFloorFrag =
    "precision lowp float; uniform sampler2D u_texture; varying lowp vec4 v_color; varying mediump vec2 v_uv;\n"
    "void main() { gl_FragColor = v_color * texture2D(u_texture, v_uv); }\n";

GLuint compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

void BM_Floor(benchmark::State& state) {
  engineContext();
  const int count = static_cast<int>(state.range(0));
  const GLuint texture = engineTexture();

  GLuint program = glCreateProgram();
  const GLuint vs = compile(GL_VERTEX_SHADER, kFloorVert);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, kFloorFrag);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glBindAttribLocation(program, 0, "a_position");
  glBindAttribLocation(program, 1, "a_color");
  glBindAttribLocation(program, 2, "a_texCoord");
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  glUseProgram(program);
  vane::Mat4 projection;
  vane::Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &projection);
  glUniformMatrix4fv(glGetUniformLocation(program, "u_projection"), 1, GL_FALSE, projection.m);
  glUniform1i(glGetUniformLocation(program, "u_texture"), 0);

  // Vertices built once, as a floor that does no per-quad work at all.
  const std::vector<Placement> where = placements(count);
  std::vector<vane::PosColorTexQuad> quads;
  quads.reserve(static_cast<size_t>(count));
  for (const Placement& p : where) quads.push_back(makeQuad(p.x, p.y));
  constexpr int kPerDraw = 10922;
  std::vector<GLushort> indices(kPerDraw * 6);
  for (int i = 0; i < kPerDraw; ++i) {
    const GLushort v = static_cast<GLushort>(i * 4);
    const GLushort quadIndices[6] = {v, GLushort(v + 1), GLushort(v + 2), GLushort(v + 3), GLushort(v + 2),
                                     GLushort(v + 1)};
    std::copy(quadIndices, quadIndices + 6, indices.begin() + i * 6);
  }
  GLuint buffers[2];
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
               indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
  const GLsizei stride = sizeof(vane::PosColorTexVertex);

  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    for (int first = 0; first < count; first += kPerDraw) {
      const int n = std::min(kPerDraw, count - first);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(vane::PosColorTexQuad)),
                   &quads[static_cast<size_t>(first)], GL_DYNAMIC_DRAW);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
      glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(12));
      glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
      glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
  }
  state.counters["lit"] = litPixels(glReadPixels);
  state.SetItemsProcessed(state.iterations() * count);

  for (GLuint i = 0; i < 3; ++i) glDisableVertexAttribArray(i);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDeleteBuffers(2, buffers);
  glUseProgram(0);
  glDeleteProgram(program);
}

// ---- sprites through the scene graph ----

// The director's renderer drawing into the engine context, with a window of
// the surface's size and a projection of one unit per pixel.
vane::Renderer* sceneRenderer() {
  engineContext();
  vane::Director* director = vane::Director::getInstance();
  director->setWinSize(vane::Size(kWidth, kHeight));
  vane::Mat4 projection;
  vane::Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &projection);
  director->loadMatrix(vane::Director::MatrixStackKind::PROJECTION, projection);
  vane::Renderer* renderer = director->getRenderer();
  if (!renderer->isGLViewAssigned()) renderer->initGLView();
  return renderer;
}

vane::Texture2D* sceneTexture() {
  static vane::Texture2D* texture = nullptr;
  if (!texture) {
    texture = new vane::Texture2D();
    const std::vector<uint8_t> pixels = texturePixels();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), vane::Texture2D::PixelFormat::RGBA8888,
                          kTextureSize, kTextureSize, vane::Size(kTextureSize, kTextureSize));
  }
  return texture;
}

// Where quad i is in frame f: its place, shifted a little every frame.
vane::Vec2 movedPlacement(const Placement& p, int frame) {
  const float shift = static_cast<float>(frame % 16);
  return vane::Vec2(p.x + shift, p.y + shift);
}

void runSceneBenchmark(benchmark::State& state, bool batched) {
  vane::Renderer* renderer = sceneRenderer();
  const int count = static_cast<int>(state.range(0));
  const std::vector<Placement> where = placements(count);
  vane::Node* root = vane::Node::create();
  root->retain();
  // The sprites' parents: one layer node, or as few batch nodes as hold
  // them, each taking an equal run of the sprites.
  std::vector<vane::Node*> parents;
  if (batched) {
    const int most = static_cast<int>(vane::TextureAtlas::MAX_QUADS);
    const int nodes = (count + most - 1) / most;
    for (int i = 0; i < nodes; ++i) {
      parents.push_back(vane::SpriteBatchNode::createWithTexture(sceneTexture(), (count + nodes - 1) / nodes));
      root->addChild(parents.back());
    }
  } else {
    parents.push_back(vane::Node::create());
    root->addChild(parents.back());
  }
  std::vector<vane::Sprite*> sprites;
  sprites.reserve(where.size());
  for (size_t i = 0; i < where.size(); ++i) {
    vane::Sprite* sprite = vane::Sprite::createWithTexture(sceneTexture());
    sprite->setAnchorPoint(vane::Vec2::ZERO);
    sprite->setPosition(where[i].x, where[i].y);
    parents[i * parents.size() / where.size()]->addChild(sprite);
    sprites.push_back(sprite);
  }
  vane::ReleasePoolStack::getInstance()->getCurrentPool()->clear();

  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (size_t i = 0; i < sprites.size(); ++i) sprites[i]->setPosition(movedPlacement(where[i], frame));
    glClear(GL_COLOR_BUFFER_BIT);
    root->visit(renderer, vane::Mat4::IDENTITY, 0);
    renderer->render();
    glFinish();
  }
  // The last frame's draw calls (the renderer counts per frame).
  state.counters["draws"] = static_cast<double>(renderer->getDrawnBatches());
  state.SetItemsProcessed(state.iterations() * count);
  root->release();
}

void BM_SceneSprites(benchmark::State& state) { runSceneBenchmark(state, false); }
void BM_SceneBatch(benchmark::State& state) { runSceneBenchmark(state, true); }

// ---- the peer: SDL2's renderer on its own offscreen window ----

struct Peer {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_GLContext context = nullptr;
  void (*finish)() = nullptr;
  ReadPixelsFn readPixels = nullptr;
};

Peer* peer() {
  static Peer* p = nullptr;
  if (p) return p;
  p = new Peer();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return p;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  p->window = SDL_CreateWindow("peer", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!p->window) {
    std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    return p;
  }
  int index = -1;
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == "opengles2") index = i;
  }
  p->renderer = SDL_CreateRenderer(p->window, index, SDL_RENDERER_ACCELERATED);
  if (!p->renderer) {
    std::fprintf(stderr, "SDL renderer: %s\n", SDL_GetError());
    return p;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(p->renderer, &info);
  std::fprintf(stderr, "peer renderer: %s\n", info.name);
  p->texture = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                 kTextureSize, kTextureSize);
  const std::vector<uint8_t> pixels = texturePixels();
  SDL_UpdateTexture(p->texture, nullptr, pixels.data(), kTextureSize * 4);
  SDL_SetTextureBlendMode(p->texture, SDL_BLENDMODE_BLEND);
  // The engine and the floor sample with linear filtering; so does the peer.
  SDL_SetTextureScaleMode(p->texture, SDL_ScaleModeLinear);
  p->context = SDL_GL_GetCurrentContext();
  p->finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
  p->readPixels = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
  return p;
}

// The engine's runs make their own context current behind SDL's back, and
// SDL skips a make-current it believes done: let go first, then take SDL's
// context again, so the peer never draws into the engine's context.
bool activatePeer(benchmark::State& state) {
  Peer* p = peer();
  if (!p->renderer || !p->texture || !p->context) {
    state.SkipWithError("SDL's opengles2 renderer is not available");
    return false;
  }
  SDL_GL_MakeCurrent(p->window, nullptr);
  if (SDL_GL_MakeCurrent(p->window, p->context) != 0) {
    state.SkipWithError("SDL's GL context cannot be made current");
    return false;
  }
  return true;
}

void BM_Peer(benchmark::State& state) {
  if (!activatePeer(state)) return;
  Peer* p = peer();
  const int count = static_cast<int>(state.range(0));
  const std::vector<Placement> where = placements(count);
  std::vector<SDL_Rect> rects;
  rects.reserve(where.size());
  // SDL counts y from the top; the flip changes nothing about the work.
  for (const Placement& w : where) {
    rects.push_back({static_cast<int>(w.x), kHeight - kQuadSize - static_cast<int>(w.y), kQuadSize, kQuadSize});
  }
  for (auto _ : state) {
    SDL_SetRenderDrawColor(p->renderer, 0, 0, 0, 0);
    SDL_RenderClear(p->renderer);
    for (const SDL_Rect& rect : rects) SDL_RenderCopy(p->renderer, p->texture, nullptr, &rect);
    SDL_RenderFlush(p->renderer);
    p->finish();
  }
  state.counters["lit"] = litPixels(p->readPixels);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_PeerMoving(benchmark::State& state) {
  if (!activatePeer(state)) return;
  Peer* p = peer();
  const int count = static_cast<int>(state.range(0));
  const std::vector<Placement> where = placements(count);
  std::vector<SDL_Rect> rects(where.size());
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (size_t i = 0; i < where.size(); ++i) {
      const vane::Vec2 at = movedPlacement(where[i], frame);
      rects[i] = {static_cast<int>(at.x), kHeight - kQuadSize - static_cast<int>(at.y), kQuadSize, kQuadSize};
    }
    SDL_SetRenderDrawColor(p->renderer, 0, 0, 0, 0);
    SDL_RenderClear(p->renderer);
    for (const SDL_Rect& rect : rects) SDL_RenderCopy(p->renderer, p->texture, nullptr, &rect);
    SDL_RenderFlush(p->renderer);
    p->finish();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

#ifdef VANE_BENCH_SECOND_PEER
// ---- the second peer: SFML on a private X display, on a thread of its own ----

// Runs jobs on one long-lived thread that owns SFML's context; each job's
// cost is that thread's CPU time, so the hand-over is not counted.
class SfmlThread {
 public:
  SfmlThread() : _thread([this] { loop(); }) {}
  // Runs `job` there and returns the thread CPU seconds it took.
  double run(const std::function<void()>& job) {
    std::unique_lock<std::mutex> lock(_mutex);
    _job = job;
    _done = false;
    _wake.notify_one();
    _finished.wait(lock, [this] { return _done; });
    return _seconds;
  }

 private:
  static double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
  void loop() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
      _wake.wait(lock, [this] { return static_cast<bool>(_job); });
      const std::function<void()> job = std::move(_job);
      _job = nullptr;
      const double start = cpuSeconds();
      job();
      _seconds = cpuSeconds() - start;
      _done = true;
      _finished.notify_one();
    }
  }
  std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _finished;
  std::function<void()> _job;
  bool _done = false;
  double _seconds = 0;
  std::thread _thread;  // last: starts once the members above exist
};

struct SecondPeer {
  std::unique_ptr<vane::test::XvfbDisplay> display = std::make_unique<vane::test::XvfbDisplay>();
  SfmlThread* thread = nullptr;
  sf::RenderTexture* target = nullptr;
  sf::Texture* texture = nullptr;
  void (*finish)() = nullptr;
  std::string error;
};

SecondPeer* g_secondPeer = nullptr;

SecondPeer* secondPeer() {
  SecondPeer*& p = g_secondPeer;
  if (p) return p;
  p = new SecondPeer();
  if (!vane::test::XvfbDisplay::available()) {
    p->error = "Xvfb is not installed";
    return p;
  }
  if (!p->display->start(&p->error)) return p;
  setenv("DISPLAY", p->display->name().c_str(), 1);
  p->thread = new SfmlThread();
  SecondPeer* made = p;
  p->thread->run([made] {
    SecondPeer* p = made;
    p->target = new sf::RenderTexture();
    if (!p->target->create(kWidth, kHeight)) {
      p->error = "SFML cannot make a render texture";
      return;
    }
    p->texture = new sf::Texture();
    p->texture->create(kTextureSize, kTextureSize);
    p->texture->update(texturePixels().data());
    // The engine samples with linear filtering; so does this peer.
    p->texture->setSmooth(true);
    p->target->setActive(true);
    p->finish = reinterpret_cast<void (*)()>(sf::Context::getFunction("glFinish"));
    if (!p->finish) p->error = "no glFinish in SFML's context";
  });
  return p;
}

SecondPeer* activeSecondPeer(benchmark::State& state) {
  SecondPeer* p = secondPeer();
  if (!p->error.empty() || !p->target) {
    state.SkipWithError(("SFML peer unavailable: " + p->error).c_str());
    return nullptr;
  }
  return p;
}

// The engine's blending: premultiplied colour over the frame.
sf::RenderStates sfmlStates(const sf::Texture* texture) {
  sf::RenderStates states(texture);
  states.blendMode = sf::BlendMode(sf::BlendMode::One, sf::BlendMode::OneMinusSrcAlpha);
  return states;
}

// Lit pixels of the render texture, counted the way the other contenders'
// frames are (red above zero); SFML counts y from the top, which the count
// does not see.
double sfmlLitPixels(SecondPeer* p) {
  double lit = 0;
  p->thread->run([p, &lit] {
    const sf::Image image = p->target->getTexture().copyToImage();
    const sf::Uint8* pixels = image.getPixelsPtr();
    const size_t size = static_cast<size_t>(image.getSize().x) * image.getSize().y * 4;
    size_t n = 0;
    for (size_t i = 0; i < size; i += 4) n += pixels[i] != 0;
    lit = static_cast<double>(n);
  });
  return lit;
}

void BM_Sfml(benchmark::State& state) {
  SecondPeer* p = activeSecondPeer(state);
  if (!p) return;
  const int count = static_cast<int>(state.range(0));
  const std::vector<Placement> where = placements(count);
  sf::VertexArray quads(sf::Quads, static_cast<size_t>(count) * 4);
  const float s = static_cast<float>(kQuadSize);
  const float t = static_cast<float>(kTextureSize);
  for (int i = 0; i < count; ++i) {
    const float x = where[static_cast<size_t>(i)].x;
    const float y = static_cast<float>(kHeight - kQuadSize) - where[static_cast<size_t>(i)].y;
    sf::Vertex* q = &quads[static_cast<size_t>(i) * 4];
    q[0] = sf::Vertex(sf::Vector2f(x, y), sf::Color::White, sf::Vector2f(0, 0));
    q[1] = sf::Vertex(sf::Vector2f(x + s, y), sf::Color::White, sf::Vector2f(t, 0));
    q[2] = sf::Vertex(sf::Vector2f(x + s, y + s), sf::Color::White, sf::Vector2f(t, t));
    q[3] = sf::Vertex(sf::Vector2f(x, y + s), sf::Color::White, sf::Vector2f(0, t));
  }
  const sf::RenderStates states = sfmlStates(p->texture);
  for (auto _ : state) {
    state.SetIterationTime(p->thread->run([&] {
      p->target->clear(sf::Color::Transparent);
      p->target->draw(quads, states);
      p->target->display();
      p->finish();
    }));
  }
  state.counters["lit"] = sfmlLitPixels(p);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_SfmlMoving(benchmark::State& state) {
  SecondPeer* p = activeSecondPeer(state);
  if (!p) return;
  const int count = static_cast<int>(state.range(0));
  const std::vector<Placement> where = placements(count);
  std::vector<sf::Sprite> sprites(where.size(), sf::Sprite(*p->texture));
  const sf::RenderStates states = sfmlStates(nullptr);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    state.SetIterationTime(p->thread->run([&] {
      for (size_t i = 0; i < where.size(); ++i) {
        const vane::Vec2 at = movedPlacement(where[i], frame);
        sprites[i].setPosition(at.x, static_cast<float>(kHeight - kQuadSize) - at.y);
      }
      p->target->clear(sf::Color::Transparent);
      for (const sf::Sprite& sprite : sprites) p->target->draw(sprite, states);
      p->target->display();
      p->finish();
    }));
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// Lets SFML's resources go (its last one closes its display connection),
// then stops the private X server, which would otherwise outlive the run.
void stopSecondPeer() {
  SecondPeer* p = g_secondPeer;
  if (!p) return;
  if (p->thread) {
    p->thread->run([p] {
      delete p->target;
      delete p->texture;
      p->target = nullptr;
      p->texture = nullptr;
    });
  }
  p->display.reset();
}
#endif

// The software rasteriser makes a frame's wall time many times its CPU time,
// so each repetition stops after a tenth of a second of CPU.
BENCHMARK(BM_Engine)->Arg(1000)->Arg(10000)->Arg(50000)->MinTime(0.1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Floor)->Arg(1000)->Arg(10000)->Arg(50000)->MinTime(0.1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Peer)->Arg(1000)->Arg(10000)->Arg(50000)->MinTime(0.1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SceneSprites)->Arg(1000)->Arg(10000)->Arg(50000)->MinTime(0.1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SceneBatch)->Arg(1000)->Arg(10000)->Arg(50000)->MinTime(0.1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PeerMoving)->Arg(1000)->Arg(10000)->Arg(50000)->MinTime(0.1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
#ifdef VANE_BENCH_SECOND_PEER
// Timed on SFML's own thread (its CPU time, handed back as the iteration's time).
BENCHMARK(BM_Sfml)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->MinTime(0.1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SfmlMoving)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->MinTime(0.1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
#endif

}  // namespace

int main(int argc, char** argv) {
  // The machine is shared and its load drifts: repetitions of the contenders
  // run interleaved in random order, so that each sees the same drift,
  // unless the command line decides otherwise.
  std::vector<char*> args(argv, argv + argc);
  bool interleavingChosen = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0) interleavingChosen = true;
  }
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!interleavingChosen) args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  // CPU time per frame; the second peer hands in its thread's CPU time as manual time.
  vane::bench::MedianReporter reporter(vane::bench::MedianReporter::Clock::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [](double a, double b) { return b > 0 && a > 0 ? a / b : 0.0; };
  std::printf("\nrender_quads: CPU ms per frame (submit + render + glFinish), 1080x1920 headless;"
              " wall ms in brackets (sfml: its thread's CPU only)\n");
  for (int n : {1000, 10000, 50000}) {
    const double engine = reporter.times["BM_Engine"][n];
    const double floorTime = reporter.times["BM_Floor"][n];
    const double peerTime = reporter.times["BM_Peer"][n];
    const double sfml = reporter.times["BM_Sfml"][n];
    std::printf("N=%-6d engine %8.3f [%8.3f]  floor %8.3f [%8.3f]  sdl2 %8.3f [%8.3f]  sfml %8.3f"
                "  engine/floor %5.2f  engine/sdl2 %5.2f  engine/sfml %5.2f\n",
                n, engine, reporter.wall["BM_Engine"][n], floorTime, reporter.wall["BM_Floor"][n], peerTime,
                reporter.wall["BM_Peer"][n], sfml, ratio(engine, floorTime), ratio(engine, peerTime),
                ratio(engine, sfml));
    // A contender that drew a different picture did different work.
    // (Contenders that did not run are left out of the comparison.)
    const double engineLit = reporter.lit["BM_Engine"][n];
    bool same = true;
    for (const char* who : {"BM_Floor", "BM_Peer", "BM_Sfml"}) {
      const auto found = reporter.lit[who].find(n);
      if (found != reporter.lit[who].end() && found->second != engineLit) same = false;
    }
    if (!same) {
      std::printf("         pictures differ: lit pixels engine %.0f floor %.0f sdl2 %.0f sfml %.0f\n", engineLit,
                  reporter.lit["BM_Floor"][n], reporter.lit["BM_Peer"][n], reporter.lit["BM_Sfml"][n]);
    }
    vane::bench::summary("render_quads", {{"n", n},
                                          {"engine_ms", engine},
                                          {"floor_ms", floorTime},
                                          {"sdl2_ms", peerTime},
                                          {"sfml_ms", sfml},
                                          {"engine_over_floor", ratio(engine, floorTime)},
                                          {"engine_over_sdl2", ratio(engine, peerTime)},
                                          {"engine_over_sfml", ratio(engine, sfml)},
                                          {"same_picture", same ? 1.0 : 0.0}});
  }
  std::printf("\nmoving sprites: CPU ms per frame (move + visit + render + glFinish); wall ms in brackets\n");
  for (int n : {1000, 10000, 50000}) {
    const double sprites = reporter.times["BM_SceneSprites"][n];
    const double batch = reporter.times["BM_SceneBatch"][n];
    const double peerTime = reporter.times["BM_PeerMoving"][n];
    const double sfml = reporter.times["BM_SfmlMoving"][n];
    std::printf("N=%-6d sprites %8.3f [%8.3f]  batch %8.3f [%8.3f]  sdl2 %8.3f [%8.3f]  sfml %8.3f"
                "  sprites/sdl2 %5.2f  sprites/sfml %5.2f  batch/sdl2 %5.2f  batch/sfml %5.2f\n",
                n, sprites, reporter.wall["BM_SceneSprites"][n], batch, reporter.wall["BM_SceneBatch"][n], peerTime,
                reporter.wall["BM_PeerMoving"][n], sfml, ratio(sprites, peerTime), ratio(sprites, sfml),
                ratio(batch, peerTime), ratio(batch, sfml));
    vane::bench::summary("moving_sprites", {{"n", n},
                                            {"sprites_ms", sprites},
                                            {"batch_ms", batch},
                                            {"sdl2_ms", peerTime},
                                            {"sfml_ms", sfml},
                                            {"sprites_over_sdl2", ratio(sprites, peerTime)},
                                            {"sprites_over_sfml", ratio(sprites, sfml)},
                                            {"batch_over_sdl2", ratio(batch, peerTime)},
                                            {"batch_over_sfml", ratio(batch, sfml)}});
  }
#ifdef VANE_BENCH_SECOND_PEER
  stopSecondPeer();
#endif
  benchmark::Shutdown();
  return 0;
}
