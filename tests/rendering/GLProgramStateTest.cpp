/*
 * Tests GLProgramState: one shared state per program name, kept by the state cache, and uniform
 * values set on a state that reach GL only when the state is applied. Repeated applies with
 * nothing changed are checked through GLCallCounter. Later tests relink a program under a live
 * state and let uniform callbacks change their own state while it is being applied.
 */
#include "engine/rendering/GLProgramState.h"

#include <gtest/gtest.h>

#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramStateCache.h"
#include "rendering/RenderTestSupport.h"

namespace vane {
namespace test {
namespace {

using GLProgramStateTest = RenderTest;

TEST_F(GLProgramStateTest, OneSharedStatePerProgram) {
  // Two lookups of the same name must return the same object, and its single reference is the
  // cache's, so the test releases nothing.
  GLProgramState* a = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  GLProgramState* b = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->getReferenceCount(), 1u) << "the cache holds the only reference";
  EXPECT_NE(a, GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_COLOR));
  // Unknown program names and a null program give null rather than a new state.
  EXPECT_EQ(GLProgramState::getOrCreateWithProgramName("NoSuchProgram"), nullptr);
  EXPECT_EQ(GLProgramStateCache::getInstance()->getProgramState(nullptr), nullptr);
}

TEST_F(GLProgramStateTest, UniformValuesAreAppliedAfterTheProgram) {
  GLProgramState* state = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->getUniformCount(), 1u);
  EXPECT_EQ(state->getUniformValue("no_such_uniform"), nullptr);
  state->setUniformVec4("no_such_uniform", Vec4(1, 1, 1, 1));  // ignored

  // The value is only stored here. glGetUniformfv after apply reads it back from GL, so the check
  // covers the upload and not just the record.
  state->setUniformVec4("u_color", Vec4(0.25f, 0.5f, 0.75f, 1));
  GLCallCounter::reset();
  state->apply(Mat4::IDENTITY);
  GLfloat color[4] = {};
  GLProgram* program = state->getGLProgram();
  glGetUniformfv(program->getProgram(), program->getUniform("u_color")->location, color);
  EXPECT_FLOAT_EQ(color[0], 0.25f);
  EXPECT_FLOAT_EQ(color[2], 0.75f);

  // The same material again costs no GL call at all.
  GLCallCounter::reset();
  state->apply(Mat4::IDENTITY);
  // With nothing changed since the last apply, no uniform upload or program bind is expected.
  EXPECT_EQ(GLCallCounter::counts().uniform, 0u);
  EXPECT_EQ(GLCallCounter::counts().useProgram, 0u);

  int calls = 0;
  // A callback takes the uniform's place. apply calls it rather than uploading a stored value, and
  // a later plain value takes its place again.
  state->setUniformCallback("u_color", [&calls](GLProgram*, Uniform* uniform) {
    ++calls;
    EXPECT_EQ(uniform->name, "u_color");
  });
  state->apply(Mat4::IDENTITY);
  EXPECT_EQ(calls, 1);
  state->setUniformVec4("u_color", Vec4(1, 1, 1, 1));
  state->apply(Mat4::IDENTITY);
  EXPECT_EQ(calls, 1) << "a plain value replaces the callback";
}

// A program linked again (after binding an attribute elsewhere, as GL asks)
// keeps the records its states resolved; their values reach GL again.
TEST_F(GLProgramStateTest, AStateFollowsItsProgramLinkedAgain) {
  // An extra attribute is declared so its location can be moved by binding and relinking, without
  // touching u_tint.
  GLProgram* program = new GLProgram();
  ASSERT_TRUE(program->initWithSources(
      "attribute vec4 a_position;\nattribute vec4 a_extra;\nuniform vec4 u_tint;\n"
      "varying vec4 v_tint;\n"
      "void main() { gl_Position = a_position + a_extra; v_tint = u_tint; }\n",
      "varying vec4 v_tint;\nvoid main() { gl_FragColor = v_tint; }\n"));
  ASSERT_TRUE(program->link());
  program->updateUniforms();
  GLProgramState* state = new GLProgramState();
  ASSERT_TRUE(state->init(program));
  state->setUniformVec4("u_tint", Vec4(0.25f, 0.5f, 0.75f, 1));
  state->apply(Mat4::IDENTITY);

  // Each relink may move uniform locations. The check asks that the state's value still points at
  // the program's current Uniform record and that 0.5 reaches GL again.
  for (GLuint slot : {5u, 6u, 4u}) {
    program->bindAttribLocation("a_extra", slot);
    ASSERT_TRUE(program->link());
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(program->getVertexAttrib("a_extra")->index, slot);
    EXPECT_EQ(state->getUniformValue("u_tint")->getUniform(), program->getUniform("u_tint"));
    GLfloat tint[4] = {};
    glGetUniformfv(program->getProgram(), program->getUniform("u_tint")->location, tint);
    EXPECT_FLOAT_EQ(tint[1], 0.5f) << slot;
  }
  // Both were made with new, so the test drops its own references.
  state->release();
  program->release();
}

// A uniform's callback may do anything to its own state while the state is
// applied: give it another program (its values rebuilt), drop the last
// reference to it, or replace the other uniform's value. The walk over the
// values goes on safely; after a new program the old values are not applied.
TEST_F(GLProgramStateTest, AUniformCallbackMayChangeItsOwnState) {
  GLProgram* program = new GLProgram();
  ASSERT_TRUE(program->initWithSources(
      "attribute vec4 a_position;\nuniform vec4 u_one;\nuniform vec4 u_two;\nuniform vec4 u_three;\n"
      "varying vec4 v_tint;\n"
      "void main() { gl_Position = a_position; v_tint = u_one + u_two + u_three; }\n",
      "varying vec4 v_tint;\nvoid main() { gl_FragColor = v_tint; }\n"));
  ASSERT_TRUE(program->link());
  program->updateUniforms();
  GLProgram* other = GLProgramCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR);
  ASSERT_NE(other, nullptr);

  enum class Act { AnotherProgram, LetGo, ReplaceOthers };
  for (Act act : {Act::AnotherProgram, Act::LetGo, Act::ReplaceOthers}) {
    SCOPED_TRACE(static_cast<int>(act));
    auto* state = new GLProgramState();
    ASSERT_TRUE(state->init(program));
    int calls = 0;
    int othersAfterTheAct = 0;
    bool acted = false;
    const char* names[] = {"u_one", "u_two", "u_three"};
    for (const char* name : names) {
      // The state is captured by value, so the callback acts on the object even after releasing
      // it. Only the first call acts, and later calls count in othersAfterTheAct.
      state->setUniformCallback(name, [&, state](GLProgram*, Uniform*) {
        ++calls;
        if (acted) {
          ++othersAfterTheAct;
          return;
        }
        acted = true;
        switch (act) {
          case Act::AnotherProgram: state->init(other); break;
          case Act::LetGo: state->release(); break;
          case Act::ReplaceOthers:
            for (const char* each : names) state->setUniformVec4(each, Vec4(0.5f, 0.5f, 0.5f, 1));
            break;
        }
      });
    }
    state->apply(Mat4::IDENTITY);
    switch (act) {
      // init with another program rebuilds the values, so neither that apply nor the next one
      // calls the old callbacks.
      case Act::AnotherProgram:
        EXPECT_EQ(calls, 1) << "the old program's values are not applied after init";
        EXPECT_EQ(state->getGLProgram(), other);
        state->apply(Mat4::IDENTITY);
        EXPECT_EQ(calls, 1);
        state->release();
        break;
      // The walk is expected to reach all three callbacks. The test holds no further reference to
      // release.
      case Act::LetGo: EXPECT_EQ(calls, 3); break;
      case Act::ReplaceOthers:
        // The values set by the first callback replace the other two callbacks and are applied as
        // values, so no callback runs after it.
        EXPECT_EQ(calls, 1) << "values replacing callbacks are applied as values";
        EXPECT_EQ(othersAfterTheAct, 0);
        state->release();
        break;
    }
  }
  program->release();
}

}  // namespace
}  // namespace test
}  // namespace vane
