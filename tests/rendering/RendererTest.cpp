/*
 * Exercises the renderer against a real context: commands are recorded through the fixture, drawn,
 * read back from the framebuffer and counted through the GL call counter. The fixture owns a
 * renderer made ready with initGLView and published through DirectorLink, and it keeps every quad
 * and custom command it records, because the renderer only points at them until a frame is drawn
 * or forgotten. The tests cover batching by material, ordering and groups, full and oversized
 * buffers, model-view transforms, the vertex-array and plain paths, frame-forgotten hooks, batch
 * and mesh commands, and visibility. The call counter is reset between phases so each count covers
 * one frame only.
 */
#include "engine/rendering/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/rendering/BatchCommand.h"
#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GroupCommand.h"
#include "engine/rendering/MeshCommand.h"
#include "engine/rendering/QuadCommand.h"
#include "engine/rendering/TextureAtlas.h"
#include "rendering/RenderTestSupport.h"

namespace vane {
namespace test {
namespace {

// Colours as read back from the framebuffer and compared with near; kClear is what the base set-up
// clears to.
const RGBA kRed = {255, 0, 0, 255};
const RGBA kGreen = {0, 255, 0, 255};
const RGBA kBlue = {0, 0, 255, 255};
const RGBA kWhite = {255, 255, 255, 255};
const RGBA kClear = {0, 0, 0, 0};

class RendererTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    renderer = std::make_unique<Renderer>();
    renderer->initGLView();
    Renderer* r = renderer.get();
    // Published so that code asking DirectorLink for the renderer reaches the fixture's one.
    DirectorLink::get().renderer = [r]() { return r; };
    // The state that record falls back to when it is given none.
    sprite = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    ASSERT_NE(sprite, nullptr);
    // Reset after the set-up's own GL calls so each test counts only the calls it causes.
    GLCallCounter::reset();
  }

  void TearDown() override {
    // The renderer goes before the base tear-down deletes the textures and resets DirectorLink.
    renderer.reset();
    RenderTest::TearDown();
  }

  // A command over `quads` with the given program state and texture.
  QuadCommand& record(std::vector<PosColorTexQuad>& quads, GLuint texture,
                      GLProgramState* state = nullptr, float order = 0,
                      BlendFunc blend = BlendFunc::DISABLE) {
    // Each command sits behind a unique_ptr, so its address stays fixed while the vector grows;
    // the renderer keeps only that address until the frame is drawn.
    commands.push_back(std::make_unique<QuadCommand>());
    QuadCommand& command = *commands.back();
    // A null state falls back to the fixture's sprite state.
    command.init(order, texture, state ? state : sprite, blend, quads.data(),
                 static_cast<ssize_t>(quads.size()), Mat4::IDENTITY);
    renderer->addCommand(&command);
    return command;
  }

  // Queues a custom command that appends name to log when it runs, kept alive in customs like the
  // quad commands.
  CustomCommand& recordCustom(float order, std::vector<std::string>* log, const std::string& name) {
    customs.push_back(std::make_unique<CustomCommand>());
    CustomCommand& command = *customs.back();
    command.init(order);
    command.func = [log, name]() { log->push_back(name); };
    renderer->addCommand(&command);
    return command;
  }

  std::unique_ptr<Renderer> renderer;
  GLProgramState* sprite = nullptr;
  std::vector<std::unique_ptr<QuadCommand>> commands;
  std::vector<std::unique_ptr<CustomCommand>> customs;
};

// One row of ProgramsDrawTheirPixels: a single-colour texture of texel in format, the quad's
// vertex colour, and the pixel expected at the quad's centre.
struct ProgramPixelCase {
  const char* program;
  RGBA texel;
  GLenum format;
  Color4B vertexColor;
  float alphaValue;  // below 0: the program has no alpha test
  RGBA expected;
};

// Each built-in program that sprites, labels and layers draw with, through
// the renderer's quad path and read back from the framebuffer.
TEST_F(RendererTest, ProgramsDrawTheirPixels) {
  // In the second row, texel (255, 255, 0) times vertex colour (255, 0, 255) gives red. The A8 row
  // takes its colour from the vertex and only alpha 128 from the texture. Texel alpha 64 is about
  // 0.25, which passes a threshold of 0.1 and fails one of 0.5.
  const ProgramPixelCase cases[] = {
      {GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP, kWhite, GL_RGBA, Color4B(0, 0, 255, 255), -1, kBlue},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, {255, 255, 0, 255}, GL_RGBA,
       Color4B(255, 0, 255, 255), -1, kRed},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE, {10, 20, 30, 255}, GL_RGBA, Color4B(0, 0, 0, 0), -1,
       {10, 20, 30, 255}},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR, {0, 0, 0, 128}, GL_ALPHA,
       Color4B(255, 0, 0, 255), -1, {255, 0, 0, 128}},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, {0, 255, 0, 64}, GL_RGBA,
       Color4B(255, 255, 255, 255), 0.1f, {0, 255, 0, 64}},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, {0, 255, 0, 64}, GL_RGBA,
       Color4B(255, 255, 255, 255), 0.5f, kClear},  // discarded
  };
  for (const ProgramPixelCase& c : cases) {
    SCOPED_TRACE(c.program);
    // Cleared for each case so a discarded fragment reads as kClear and not as the previous case's
    // colour.
    glClear(GL_COLOR_BUFFER_BIT);
    GLProgramState* state = GLProgramState::getOrCreateWithProgramName(c.program);
    ASSERT_NE(state, nullptr);
    // Only the alpha-test program gets the value. use makes it current first, since a GL uniform
    // call applies to the current program.
    if (c.alphaValue >= 0) {
      GLProgram* program = state->getGLProgram();
      program->use();
      program->setUniform1f(program->getUniformLocation(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE),
                            c.alphaValue);
    }
    const GLuint texture = makeTexture(c.texel, 4, c.format);
    // The model-view programs get world positions too (identity model-view).
    std::vector<PosColorTexQuad> quads = {quad(8, 8, 16, 16, c.vertexColor)};
    record(quads, texture, state);
    renderer->render();
    EXPECT_TRUE(near(readPixel(16, 16), c.expected));
    EXPECT_TRUE(near(readPixel(40, 40), kClear));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererTest, EqualMaterialsShareOneDraw) {
  const GLuint red = makeTexture(kRed);
  const GLuint green = makeTexture(kGreen);
  std::vector<PosColorTexQuad> a = {quad(0, 0, 8, 8)};
  std::vector<PosColorTexQuad> b = {quad(10, 0, 8, 8)};
  std::vector<PosColorTexQuad> c = {quad(20, 0, 8, 8)};
  record(a, red);
  record(b, red);
  renderer->render();
  // Same texture, program and blend give one material, so one glDrawElements covers both quads; at
  // 6 indices per quad that is 12 vertices.
  EXPECT_EQ(GLCallCounter::counts().drawElements, 1u);
  EXPECT_EQ(renderer->getDrawnBatches(), 1);
  EXPECT_EQ(renderer->getDrawnVertices(), 12);

  GLCallCounter::reset();
  record(a, red);
  record(b, red);
  record(c, green);
  renderer->render();
  // The green texture starts a second draw, and the three quads give 18 vertices.
  EXPECT_EQ(GLCallCounter::counts().drawElements, 2u);
  EXPECT_EQ(renderer->getDrawnBatches(), 2);
  EXPECT_EQ(renderer->getDrawnVertices(), 18);
  EXPECT_TRUE(near(readPixel(4, 4), kRed));
  EXPECT_TRUE(near(readPixel(14, 4), kRed));
  EXPECT_TRUE(near(readPixel(24, 4), kGreen));
}

TEST_F(RendererTest, StatesWithUniformValuesNeverBatch) {
  GLProgramState* tinted = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR);
  tinted->setUniformVec4("u_color", Vec4(1, 1, 1, 1));
  const GLuint red = makeTexture(kRed);
  std::vector<PosColorTexQuad> a = {quad(0, 0, 8, 8)};
  std::vector<PosColorTexQuad> b = {quad(10, 0, 8, 8)};
  // A state that carries uniform values gets material id 0, and such commands are never merged, so
  // each one is its own draw.
  EXPECT_EQ(record(a, red, tinted).getMaterialID(), 0u);
  record(b, red, tinted);
  renderer->render();
  EXPECT_EQ(GLCallCounter::counts().drawElements, 2u);
  EXPECT_TRUE(near(readPixel(14, 4), kRed));
}

TEST_F(RendererTest, CommandsAreWalkedByGlobalOrder) {
  std::vector<std::string> log;
  recordCustom(-1, &log, "-1");
  recordCustom(0, &log, "0a");
  recordCustom(0, &log, "0b");
  recordCustom(2, &log, "2");
  recordCustom(1, &log, "1");
  // Recorded out of order; the two zeros keep the order they were added in, 0a before 0b.
  renderer->render();
  EXPECT_EQ(log, (std::vector<std::string>{"-1", "0a", "0b", "1", "2"}));

  log.clear();
  renderer->render();
  EXPECT_TRUE(log.empty()) << "a frame's commands are forgotten after it is drawn";
}

TEST_F(RendererTest, CustomAndGroupCommandsSplitARun) {
  const GLuint red = makeTexture(kRed);
  std::vector<PosColorTexQuad> a = {quad(0, 0, 8, 8)};
  std::vector<PosColorTexQuad> b = {quad(10, 0, 8, 8)};
  std::vector<std::string> log;
  record(a, red);
  // A custom command between two red quads of one material ends the run, so the quads take two
  // draws instead of one.
  recordCustom(0, &log, "between");
  record(b, red);
  renderer->render();
  EXPECT_EQ(GLCallCounter::counts().drawElements, 2u);

  GLCallCounter::reset();
  // An empty group command between them splits the run the same way.
  GroupCommand group;
  group.init(0);
  record(a, red);
  renderer->addCommand(&group);
  record(b, red);
  renderer->render();
  EXPECT_EQ(GLCallCounter::counts().drawElements, 2u);
}

TEST_F(RendererTest, GroupQueueIsDrawnAtTheGroupsPlace) {
  std::vector<std::string> log;
  GroupCommand group;
  group.init(0);
  // Group ids are above zero; 0 is the renderer's base queue.
  ASSERT_GT(group.getRenderQueueID(), 0);
  // Outside the group the orders are 1 and 0, inside it 2, 1 and 0. The group's queue is sorted on
  // its own and walked at the group command's place among the zeros, ahead of zero, which was
  // added after it.
  recordCustom(1, &log, "after");
  recordCustom(0, &log, "before");
  renderer->addCommand(&group);
  renderer->pushGroup(group.getRenderQueueID());
  recordCustom(2, &log, "g2");
  recordCustom(1, &log, "g1");
  recordCustom(0, &log, "g0");
  renderer->popGroup(group.getRenderQueueID());
  recordCustom(0, &log, "zero");
  renderer->render();
  EXPECT_EQ(log, (std::vector<std::string>{"before", "g0", "g1", "g2", "zero", "after"}));

  // A free id is reused before another queue is made.
  const int id = group.getRenderQueueID();
  // init takes a free id before making a new queue, so the group gets its old id back; second is
  // made while that id is held and gets another one.
  group.init(0);
  EXPECT_EQ(group.getRenderQueueID(), id);
  GroupCommand second;
  EXPECT_NE(second.getRenderQueueID(), id);
}

// A command's callback may make render queues (a render texture or a
// clipping layout built then) while the queue that holds it is walked: the
// walk goes on over the same commands. What the callback records is drawn in
// the next frame.
TEST_F(RendererTest, QueuesMadeAndCommandsAddedWhileTheFrameIsDrawn) {
  std::vector<std::string> log;
  GroupCommand group;
  group.init(0);
  recordCustom(0, &log, "before");
  renderer->addCommand(&group);
  renderer->pushGroup(group.getRenderQueueID());
  // grow's callback is set further down because it must reach later and the renderer while the
  // frame is walked.
  CustomCommand& grow = recordCustom(0, &log, "grow");
  recordCustom(0, &log, "after grow");
  renderer->popGroup(group.getRenderQueueID());
  recordCustom(0, &log, "zero");
  recordCustom(1, &log, "positive");
  CustomCommand later;
  later.init(0);
  later.func = [&log]() { log.push_back("later"); };
  grow.func = [&]() {
    log.push_back("grow");
    for (int i = 0; i < 200; ++i) renderer->createRenderQueue();
    renderer->addCommand(&later);
  };
  renderer->render();
  EXPECT_EQ(log, (std::vector<std::string>{"before", "grow", "after grow", "zero", "positive"}));
  // later was added during the walk, so it is kept for the next frame and not run in this one.
  EXPECT_EQ(renderer->getQueuedCommandCount(), 1u);
  log.clear();
  renderer->render();
  EXPECT_EQ(log, (std::vector<std::string>{"later"}));
}

// A command that lives in a reference-counted owner, as a node's does.
class OwnedCommand : public Ref {
 public:
  // Clears the flag on construction and sets it in the destructor, so a test sees when the last
  // reference goes.
  explicit OwnedCommand(bool* destroyed) : _destroyed(destroyed) { *_destroyed = false; }
  ~OwnedCommand() override { *_destroyed = true; }
  // The command that is queued; passing the owner to addCommand lets the queue hold the owner
  // alive.
  CustomCommand command;

 private:
  bool* _destroyed;
};

// A hook told that a frame was forgotten may queue work for the next one (a
// save told it failed tries again); that work must keep what it holds through
// the release of the forgotten frame's holds, whether render or clean forgot it.
TEST_F(RendererTest, WorkAForgetHookQueuesKeepsItsOwnerUntilItIsDrawn) {
  struct Case {
    const char* name;
    void (*forget)(Renderer*);
  };
  // The same check runs once with clean and once with render forgetting the frame.
  const Case cases[] = {
      {"clean", [](Renderer* r) { r->clean(); }},
      {"render", [](Renderer* r) { r->render(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool destroyed = false;
    bool drawn = false;
    auto* owner = new OwnedCommand(&destroyed);
    owner->command.init(0);
    owner->command.func = [&drawn]() { drawn = true; };
    // Something held by the frame to forget, so that its release happens.
    std::vector<PosColorTexQuad> quads(1);
    record(quads, 0);
    // The hook queues the owner's command for the next frame, then gives up its own reference.
    renderer->callWhenFrameForgotten([this, owner]() {
      renderer->addCommand(&owner->command, owner);
      owner->release();  // the caller lets go; the queued command holds it
    });
    // Had the queued command not held the owner, releasing the forgotten frame's holds would
    // delete it here, before its command is drawn.
    c.forget(renderer.get());
    ASSERT_FALSE(destroyed) << "the owner of a command still queued was let go";
    EXPECT_EQ(renderer->getQueuedCommandCount(), 1u);
    // The next render runs the command and then lets go of the owner, so both flags turn true.
    renderer->render();
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(destroyed);
  }
}

// A request waiting to hear of its frame hears once even when no frame comes
// (the renderer ends); one that asks again each time it is told still ends.
TEST_F(RendererTest, RequestsWaitingForAFrameHearWhenTheRendererEnds) {
  int told = 0;
  int toldAgain = 0;
  bool destroyed = false;
  auto* owner = new OwnedCommand(&destroyed);
  owner->command.init(0);
  Renderer* r = renderer.get();
  // askAgain requeues the command and registers itself again each time it is told, so only the
  // renderer's end can stop it.
  std::function<void()> askAgain = [&]() {
    ++toldAgain;
    r->addCommand(&owner->command, owner);
    r->callWhenFrameForgotten(askAgain);
  };
  // A one-shot request that must hear exactly once, though no frame is ever drawn.
  renderer->callWhenFrameForgotten([&told]() { ++told; });
  renderer->callWhenFrameForgotten(askAgain);
  renderer->addCommand(&owner->command, owner);
  owner->release();
  // Ending the renderer tells the waiting requests; the test finishes only if askAgain's
  // re-registration does not keep that going.
  renderer.reset();
  EXPECT_EQ(told, 1);
  // At least once, because each call of askAgain registers it again.
  EXPECT_GE(toldAgain, 1);
  EXPECT_TRUE(destroyed) << "what the requests queued is let go with the renderer";
}

TEST_F(RendererTest, FullBufferIsDrawnBeforeTheNextCommand) {
  const GLuint white = makeTexture(kWhite);
  // Both commands use the white texture and the same state, so only a full buffer accounts for the
  // two draws expected below.
  std::vector<PosColorTexQuad> many(10900, quad(0, 0, 2, 2, Color4B(255, 0, 0, 255)));
  std::vector<PosColorTexQuad> more(30, quad(32, 32, 8, 8, Color4B(0, 255, 0, 255)));
  record(many, white);
  record(more, white);
  renderer->render();
  EXPECT_EQ(GLCallCounter::counts().drawElements, 2u);
  // 10930 quads at 6 indices each.
  EXPECT_EQ(renderer->getDrawnVertices(), (10900 + 30) * 6);
  EXPECT_TRUE(near(readPixel(1, 1), kRed));
  EXPECT_TRUE(near(readPixel(36, 36), kGreen));
}

// One command with more quads than the shared buffer holds is drawn in
// buffer-sized parts instead of being written past the buffer.
TEST_F(RendererTest, OversizedCommandIsDrawnInSeveralBatches) {
  const GLuint white = makeTexture(kWhite);
  // 2 * VBO_SIZE + 5 quads need two buffer-sized parts plus 5 left over. The last quad is blue, so
  // the check at (44, 44) shows the leftover part was drawn.
  std::vector<PosColorTexQuad> huge(2 * Renderer::VBO_SIZE + 5, quad(0, 0, 2, 2, Color4B(255, 0, 0, 255)));
  huge.back() = quad(40, 40, 8, 8, Color4B(0, 0, 255, 255));
  std::vector<PosColorTexQuad> after = {quad(50, 0, 8, 8, Color4B(0, 255, 0, 255))};
  record(huge, white);
  record(after, white);
  renderer->render();
  // Three draws: the two full parts, then the 5 leftover quads together with the green quad, which
  // shares their material.
  EXPECT_EQ(GLCallCounter::counts().drawElements, 3u);
  EXPECT_EQ(renderer->getDrawnVertices(), static_cast<ssize_t>(huge.size() + 1) * 6);
  EXPECT_TRUE(near(readPixel(1, 1), kRed));
  EXPECT_TRUE(near(readPixel(44, 44), kBlue));
  EXPECT_TRUE(near(readPixel(54, 4), kGreen));
}

// Material ids are 32-bit hashes, so two different materials can share one
// (with other program names such pairs exist). A command forced to the id of
// another material must still get its own draw with its own texture.
class CollidingQuadCommand : public QuadCommand {
 public:
  // Overwrites the id that init computed; _materialID is reachable from a subclass.
  void forceMaterialID(uint32_t id) { _materialID = id; }
};

TEST_F(RendererTest, CollidingMaterialIdsAreNotMerged) {
  const GLuint red = makeTexture(kRed);
  const GLuint green = makeTexture(kGreen);
  std::vector<PosColorTexQuad> a = {quad(0, 0, 8, 8)};
  std::vector<PosColorTexQuad> b = {quad(10, 0, 8, 8)};
  QuadCommand& first = record(a, red);
  CollidingQuadCommand second;
  second.init(0, green, sprite, BlendFunc::DISABLE, b.data(), 1, Mat4::IDENTITY);
  // Set after init, which would otherwise compute the id from the green texture.
  second.forceMaterialID(first.getMaterialID());
  renderer->addCommand(&second);
  renderer->render();
  // Equal ids with different textures must still give two draws.
  EXPECT_EQ(GLCallCounter::counts().drawElements, 2u);
  EXPECT_TRUE(near(readPixel(4, 4), kRed));
  EXPECT_TRUE(near(readPixel(14, 4), kGreen));
}

// The renderer moves each corner by the command's model-view (translation,
// rotation and scale together) into its own buffer: the colours travel with
// the corners and the command's own quads stay as they were.
TEST_F(RendererTest, ModelViewMovesTheCornersOfACopy) {
  const GLuint white = makeTexture(kWhite);
  std::vector<PosColorTexQuad> q = {quad(0, 0, 10, 6, Color4B(0, 0, 255, 255))};
  const PosColorTexQuad original = q[0];
  Mat4 translate, rotate, scale;
  Mat4::createTranslation(30, 20, 0, &translate);
  Mat4::createRotationZ(static_cast<float>(M_PI / 2), &rotate);
  Mat4::createScale(2, 2, 1, &scale);
  const Mat4 mv = translate * rotate * scale;  // covers x 18..30, y 20..40
  QuadCommand& command = record(q, white);
  // init is called again on the recorded command to give it mv, and the renderer draws through its
  // pointer to that command. Corner (10, 6) scales to (20, 12), rotates to (-12, 20) and moves to
  // (18, 40).
  command.init(0, white, sprite, BlendFunc::DISABLE, q.data(), 1, mv);
  renderer->render();

  // The centre and two points just inside opposite corners of the moved quad.
  EXPECT_TRUE(near(readPixel(24, 30), kBlue));
  EXPECT_TRUE(near(readPixel(19, 21), kBlue));
  EXPECT_TRUE(near(readPixel(29, 39), kBlue));
  // Points just outside each side, and one where the quad would sit without its model-view.
  for (const auto& outside : {std::make_pair(16, 30), std::make_pair(32, 30), std::make_pair(24, 18),
                              std::make_pair(24, 42), std::make_pair(5, 3)}) {
    EXPECT_TRUE(near(readPixel(outside.first, outside.second), kClear))
        << outside.first << "," << outside.second;
  }
  EXPECT_EQ(std::memcmp(&q[0], &original, sizeof(original)), 0) << "the command's quads were changed";
}

TEST_F(RendererTest, VertexArrayAndPlainPathsDrawTheSamePixels) {
  const GLuint red = makeTexture({255, 0, 0, 200});
  const GLuint green = makeTexture({0, 255, 0, 128});
  std::vector<PosColorTexQuad> a = {quad(2, 2, 30, 30, Color4B(255, 255, 255, 255)),
                                    quad(20, 20, 30, 30, Color4B(128, 128, 255, 200))};
  std::vector<PosColorTexQuad> b = {quad(10, 30, 40, 20, Color4B(255, 255, 255, 255))};
  Mat4 moved;
  Mat4::createTranslation(5, -3, 0, &moved);

  // Builds a fresh renderer with vertex-array objects allowed or not, draws the same three
  // commands and returns the whole framebuffer. The commands are alpha-blended quads, one moved by
  // a translation, and an additive pass at order 1. The tracker is invalidated so no binding
  // cached in the previous pass carries over.
  auto drawWith = [&](bool allowVAO, bool* usedVAO, uint64_t* vaoBinds) {
    renderer.reset();
    GLStateTracker::setVertexArrayObjectsAllowed(allowVAO);
    GLStateTracker::invalidate();
    renderer = std::make_unique<Renderer>();
    renderer->initGLView();
    *usedVAO = renderer->usesVertexArrayObject();
    glClear(GL_COLOR_BUFFER_BIT);
    GLCallCounter::reset();
    commands.clear();
    record(a, red, nullptr, 0, BlendFunc::ALPHA_NON_PREMULTIPLIED);
    QuadCommand& shifted = record(b, green, nullptr, 0, BlendFunc::ALPHA_NON_PREMULTIPLIED);
    shifted.init(0, green, sprite, BlendFunc::ALPHA_NON_PREMULTIPLIED, b.data(), 1, moved);
    record(a, red, nullptr, 1, BlendFunc::ADDITIVE);
    renderer->render();
    *vaoBinds = GLCallCounter::counts().bindVertexArray;
    return gl->readPixels();
  };

  bool vao = false, plain = true;
  uint64_t vaoBinds = 0, plainBinds = 0;
  const std::vector<uint8_t> withVAO = drawWith(true, &vao, &vaoBinds);
  const std::vector<uint8_t> withoutVAO = drawWith(false, &plain, &plainBinds);
  // Checked after both passes: without vertex-array objects the first pass took the plain path
  // too, and the comparison would set that path against itself.
  if (!vao) GTEST_SKIP() << "the driver offers no VAOs";
  EXPECT_FALSE(plain);
  EXPECT_GT(vaoBinds, 0u);
  EXPECT_EQ(plainBinds, 0u);
  EXPECT_EQ(withVAO, withoutVAO);
  size_t lit = 0;
  // Counts pixels with non-zero alpha, every fourth byte from index 3; two equal framebuffers
  // would prove nothing if both were empty.
  for (size_t i = 3; i < withVAO.size(); i += 4) lit += withVAO[i] != 0;
  EXPECT_GT(lit, 1000u) << "the scene drew something";
}

TEST_F(RendererTest, RenderBeforeGLSetupDrawsNothingAndForgetsTheFrame) {
  Renderer fresh;
  std::vector<std::string> log;
  CustomCommand command;
  command.init(0);
  command.func = [&log]() { log.push_back("ran"); };
  fresh.addCommand(&command);
  EXPECT_EQ(fresh.getQueuedCommandCount(), 1u);
  // Without initGLView nothing runs, but the queue is emptied all the same.
  fresh.render();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(fresh.getQueuedCommandCount(), 0u);
  fresh.initGLView();
  fresh.render();
  EXPECT_TRUE(log.empty()) << "the earlier frame's command was dropped";
  fresh.addCommand(&command);
  fresh.render();
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(RendererTest, BatchCommandDrawsItsAtlasWithItsOwnState) {
  const GLuint red = makeTexture(kRed);
  // Statics, so the captureless hooks below can reach them.
  static GLuint s_texture = 0;
  static int s_draws = 0;
  s_texture = red;
  s_draws = 0;
  // An empty atlas, made first (making one links the real access): the
  // renderer holds it while the command is queued.
  auto* atlas = new TextureAtlas();
  // Replaces how the command reads the atlas's texture and draws its quads, so the test can choose
  // the texture and count draws without filling the atlas.
  BatchCommand::atlasAccess().textureName = [](TextureAtlas*) { return s_texture; };
  BatchCommand::atlasAccess().drawQuads = [](TextureAtlas*) { ++s_draws; };
  BatchCommand batch;
  GLProgram* program = GLProgramCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  batch.init(0, program, BlendFunc::ALPHA_PREMULTIPLIED, atlas, Mat4::IDENTITY);
  // The texture id comes through the hook when init runs.
  EXPECT_EQ(batch.getTextureID(), red);
  renderer->addCommand(&batch);
  renderer->render();
  EXPECT_EQ(s_draws, 1);
  GLint current = 0, bound = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // After the draw, the command's own program and the atlas texture are left bound.
  EXPECT_EQ(static_cast<GLuint>(current), program->getProgram());
  EXPECT_EQ(static_cast<GLuint>(bound), red);
  // Puts the default access back so later tests reach the real atlas.
  BatchCommand::atlasAccess() = BatchCommand::AtlasAccess();
  // The renderer let go of its hold after the frame, so only the reference from new remains.
  EXPECT_EQ(atlas->getReferenceCount(), 1u) << "let go once drawn";
  atlas->release();
}

TEST_F(RendererTest, VisibilityAgainstTheWindow) {
  Mat4 right;
  Mat4::createTranslation(100, 0, 0, &right);
  Mat4 edge;
  Mat4::createTranslation(60, 0, 0, &edge);
  // A 64 x 64 box at the origin is visible. Moved by 100 the 10 x 10 box lies past the window, and
  // moved by 60 it still overlaps the right edge.
  EXPECT_TRUE(renderer->checkVisibility(Mat4::IDENTITY, Size(64, 64)));
  EXPECT_FALSE(renderer->checkVisibility(right, Size(10, 10)));
  EXPECT_TRUE(renderer->checkVisibility(edge, Size(10, 10)));
}

// A mesh's bone palette is uploaded by its own draw, not left in the shared
// program state: a mesh drawn later with the same state reads nothing of it
// (the first mesh's palette is gone by then). A negative size is refused.
TEST_F(RendererTest, MeshPalettesBelongToTheirOwnDraw) {
  GLProgramState* state = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_3D_SKINPOSITION_TEXTURE);
  ASSERT_NE(state, nullptr);
  GLuint buffers[2] = {0, 0};
  glGenBuffers(2, buffers);
  // 256 zero bytes in both buffers: the three zero indices name one vertex at the origin, so the
  // draws add no pixels.
  const std::vector<uint8_t> zeros(256, 0);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, 256, zeros.data(), GL_STATIC_DRAW);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, 256, zeros.data(), GL_STATIC_DRAW);
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Each call makes a new command over the same buffers and the shared skinning state.
  auto mesh = [&]() {
    auto command = std::make_unique<MeshCommand>();
    command->init(0, 0, state, BlendFunc::DISABLE, buffers[0], buffers[1], GL_TRIANGLES, GL_UNSIGNED_SHORT, 3,
                  Mat4::IDENTITY);
    return command;
  };

  // On the heap so it can be freed after the first draw; a later draw that read it would then read
  // freed memory.
  auto palette = std::make_unique<std::vector<float>>(12, 0.5f);
  std::unique_ptr<MeshCommand> first = mesh();
  first->setMatrixPalette(palette->data());
  first->setMatrixPaletteSize(3);
  renderer->addCommand(first.get());
  renderer->render();
  const GLuint program = state->getGLProgram()->getProgram();
  GLfloat row[4] = {0, 0, 0, 0};
  // Reads the first four floats of the palette uniform; 0.5 shows the first mesh's draw uploaded
  // its palette.
  glGetUniformfv(program, glGetUniformLocation(program, "u_matrixPalette"), row);
  EXPECT_EQ(row[0], 0.5f) << "the palette reached the program";
  palette.reset();
  first.reset();

  // Size 0 leaves nothing to upload and -1 must be refused; neither draw may raise a GL error,
  // though the first palette is freed by now.
  for (int size : {0, -1}) {
    SCOPED_TRACE(size);
    std::unique_ptr<MeshCommand> later = mesh();
    std::vector<float> other(12, 0.25f);
    later->setMatrixPalette(other.data());
    later->setMatrixPaletteSize(size);
    renderer->addCommand(later.get());
    renderer->render();
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glDeleteBuffers(2, buffers);
}

}  // namespace
}  // namespace test
}  // namespace vane
