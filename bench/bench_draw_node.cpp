// N solid 24x24 squares on a 1080x1920 headless surface, per frame: submit,
// render, glFinish. Contenders:
//   drawnode       - one draw node holding the N squares (built once);
//   drawnode_build - the same node cleared and refilled every frame;
//   sprites        - N quad commands of a 1x1 white texture tinted, the way
//                    sprites draw the same squares through the renderer;
//   rawgl          - a minimal GLES 2.0 loop: pre-built triangles, one upload
//                    and one glDrawArrays per frame.
// A summary with the ratios against the sprites and raw GL is printed last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "bench/MedianReporter.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/platform/host/HeadlessGL.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/QuadCommand.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/DrawNode.h"

namespace {

// The headless surface is the full 1080x1920 design size, so every contender fills the same pixel
// grid that litPixels later reads back.
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr float kSide = 24;

// Returns `count` square origins from a fixed-seed linear congruential step, so every contender
// and every N draws the same squares. The seed's low eight bits are dropped before the modulo.
// Taking the modulo by kWidth - 32 keeps x in 0..1047, so a 24-pixel square ends by 1071, inside
// the 1080 width; y is kept inside the height the same way.
std::vector<vane::Vec2> origins(int count) {
  std::vector<vane::Vec2> out;
  uint32_t seed = 4242;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float x = static_cast<float>((seed >> 8) % (kWidth - 32));
    seed = seed * 1664525u + 1013904223u;
    const float y = static_cast<float>((seed >> 8) % (kHeight - 32));
    out.emplace_back(x, y);
  }
  return out;
}

const vane::Color4F kFill(0.9f, 0.4f, 0.1f, 1.0f);

// Makes the shared context current and gives the renderer an orthographic projection in pixels
// with the origin at the bottom left. This is the same matrix BM_RawGL uploads itself, so the
// engine paths and raw GL place squares identically.
void context() {
  vane::bench::headlessContext(kWidth, kHeight);
  vane::Mat4 projection;
  vane::Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &projection);
  vane::DirectorLink::get().projectionMatrix = [projection]() { return projection; };
}

// Reads back the last frame and counts pixels whose red byte is nonzero. kFill's red is 0.9, so
// each pixel a square covers counts once, even where squares overlap. The buffer is 1080 * 1920 *
// 4 = 8,294,400 bytes.
double litPixels() {
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  size_t lit = 0;
  for (size_t i = 0; i < frame.size(); i += 4) lit += frame[i] != 0;
  return static_cast<double>(lit);
}

// Each square is a four-point polygon with border width 0 and a fully transparent border colour,
// so only the fill is added to the node.
void fill(vane::DrawNode* node, const std::vector<vane::Vec2>& where) {
  for (const vane::Vec2& o : where) {
    const vane::Vec2 square[] = {o, vane::Vec2(o.x + kSide, o.y), vane::Vec2(o.x + kSide, o.y + kSide),
                                 vane::Vec2(o.x, o.y + kSide)};
    node->drawPolygon(square, 4, kFill, 0, vane::Color4F(0, 0, 0, 0));
  }
}

// Shared by both draw node runs. The node is filled once before timing and retained until after
// the loop. With `rebuild` set, clearing and refilling happen inside the timed loop, so geometry
// building counts in every frame.
void runDrawNode(benchmark::State& state, bool rebuild) {
  context();
  const int count = static_cast<int>(state.range(0));
  const std::vector<vane::Vec2> where = origins(count);
  vane::Renderer renderer;
  renderer.initGLView();
  vane::DrawNode* node = vane::DrawNode::create();
  node->retain();
  fill(node, where);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    if (rebuild) {
      node->clear();
      fill(node, where);
    }
    // Identity transform and flags 0: the node only queues its commands here, and render()
    // executes them. glFinish then waits for the GPU, so the wall time (UseRealTime) includes the
    // actual drawing.
    node->draw(&renderer, vane::Mat4::IDENTITY, 0);
    renderer.render();
    glFinish();
  }
  state.counters["lit"] = litPixels();
  node->release();
  // Items are squares, so the reported rate is squares drawn per second.
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_DrawNode(benchmark::State& state) { runDrawNode(state, false); }
void BM_DrawNodeBuild(benchmark::State& state) { runDrawNode(state, true); }

// Mimics sprites: a 1x1 white texture tinted per vertex to kFill, one quad command per square.
void BM_Sprites(benchmark::State& state) {
  context();
  const int count = static_cast<int>(state.range(0));
  const std::vector<vane::Vec2> where = origins(count);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // The texture is bound through the state tracker so its record of the bound texture stays true
  // for the renderer.
  vane::GLStateTracker::bindTexture2D(texture);
  const uint8_t white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // Both filters are NEAREST because the texture has no mipmaps. Under GLES 2.0 the default
  // minification filter needs mipmaps and would leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  vane::GLProgramState* program =
      vane::GLProgramState::getOrCreateWithProgramName(vane::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
  vane::Renderer renderer;
  renderer.initGLView();
  const vane::Color4B colour(kFill);
  std::vector<vane::PosColorTexQuad> quads(static_cast<size_t>(count));
  std::vector<vane::Mat4> transforms(static_cast<size_t>(count));
  for (size_t i = 0; i < quads.size(); ++i) {
    // Quads are built once in local space, 0..kSide on each axis, with v flipped (top has v = 0).
    // Each one is placed by its own translation matrix rather than by moving its vertices.
    quads[i].tl = {vane::Vec3(0, kSide, 0), colour, {0, 0}};
    quads[i].bl = {vane::Vec3(0, 0, 0), colour, {0, 1}};
    quads[i].tr = {vane::Vec3(kSide, kSide, 0), colour, {1, 0}};
    quads[i].br = {vane::Vec3(kSide, 0, 0), colour, {1, 1}};
    vane::Mat4::createTranslation(where[i].x, where[i].y, 0, &transforms[i]);
  }
  std::vector<vane::QuadCommand> commands(static_cast<size_t>(count));
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < commands.size(); ++i) {
      // Every frame re-initialises and re-adds all N commands, so per-command submission is inside
      // the timing, as it is for sprites drawn through the renderer.
      commands[i].init(0, texture, program, vane::BlendFunc::ALPHA_PREMULTIPLIED, &quads[i], 1, transforms[i]);
      renderer.addCommand(&commands[i]);
    }
    renderer.render();
    glFinish();
  }
  state.counters["lit"] = litPixels();
  glDeleteTextures(1, &texture);
  // Raw GL calls here bypass the tracker, so it is told to forget its state before the next run.
  vane::GLStateTracker::invalidate();
  state.SetItemsProcessed(state.iterations() * count);
}

GLuint compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

void BM_RawGL(benchmark::State& state) {
  context();
  const int count = static_cast<int>(state.range(0));
  const std::vector<vane::Vec2> where = origins(count);
  const char* vert =
      "attribute vec2 a_position; uniform mat4 u_projection;\n"
      "void main() { gl_Position = u_projection * vec4(a_position, 0.0, 1.0); }\n";
  const char* frag = "precision lowp float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }\n";
  GLuint program = glCreateProgram();
  glAttachShader(program, compile(GL_VERTEX_SHADER, vert));
  glAttachShader(program, compile(GL_FRAGMENT_SHADER, frag));
  // Attribute location 0 is bound before linking, so that location matches the
  // glVertexAttribPointer(0, ...) call in the loop.
  glBindAttribLocation(program, 0, "a_position");
  glLinkProgram(program);
  std::vector<float> vertices;
  for (const vane::Vec2& o : where) {
    const float x0 = o.x, y0 = o.y, x1 = o.x + kSide, y1 = o.y + kSide;
    // Two triangles per square: 6 vertices of 2 floats, 12 floats in all. For N = 100 this gives
    // 1200 floats, and glDrawArrays receives 600 vertices.
    vertices.insert(vertices.end(), {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1});
  }
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  vane::Mat4 projection;
  vane::Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &projection);
  // Each frame sets the program, uniforms and attribute state again and re-uploads the whole
  // vertex array with GL_STREAM_DRAW. This is the minimal per-frame cost a raw loop would pay.
  // Blending is off because the colour is opaque.
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_projection"), 1, GL_FALSE, projection.m);
    glUniform4f(glGetUniformLocation(program, "u_color"), kFill.r, kFill.g, kFill.b, kFill.a);
    glDisable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 2));
    glFinish();
  }
  state.counters["lit"] = litPixels();
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
  glDeleteProgram(program);
  vane::GLStateTracker::invalidate();
  state.SetItemsProcessed(state.iterations() * count);
}

// The N values both registered for every run and looped over in the summary. Both lists have to
// change together.
constexpr int kCounts[] = {100, 1000, 10000};

void counts(benchmark::internal::Benchmark* b) {
  for (int n : kCounts) b->Arg(n);
  // Three repetitions with aggregates only. The reporter keeps the median row, so a noisy
  // repetition on a shared machine does not decide the result.
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_DrawNode)->Apply(counts);
BENCHMARK(BM_DrawNodeBuild)->Apply(counts);
BENCHMARK(BM_Sprites)->Apply(counts);
BENCHMARK(BM_RawGL)->Apply(counts);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // kWall because every run uses real time; the summary reads times in milliseconds, the runs'
  // unit.
  vane::bench::MedianReporter reporter(vane::bench::MedianReporter::Clock::kWall);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\ndraw_node: ms per frame (submit + render + glFinish), 1080x1920 headless\n");
  for (int n : kCounts) {
    // If a run was filtered out, operator[] inserts 0 for it, and the ratios below print 0 instead
    // of dividing by zero.
    const double node = reporter.times["BM_DrawNode"][n];
    const double build = reporter.times["BM_DrawNodeBuild"][n];
    const double sprites = reporter.times["BM_Sprites"][n];
    const double raw = reporter.times["BM_RawGL"][n];
    std::printf("N=%-6d drawnode %8.3f  rebuilt %8.3f  sprites %8.3f  rawgl %8.3f  drawnode/sprites %5.2f"
                "  drawnode/rawgl %5.2f  rebuilt/sprites %5.2f\n",
                n, node, build, sprites, raw, sprites > 0 ? node / sprites : 0.0, raw > 0 ? node / raw : 0.0,
                sprites > 0 ? build / sprites : 0.0);
    // The draw node's edge triangles reach half a pixel past each square.
    std::printf("         lit pixels: drawnode %.0f sprites %.0f rawgl %.0f\n", reporter.lit["BM_DrawNode"][n],
                reporter.lit["BM_Sprites"][n], reporter.lit["BM_RawGL"][n]);
  }
  benchmark::Shutdown();
  return 0;
}
