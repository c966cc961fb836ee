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
  GLProgramState* a = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  GLProgramState* b = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->getReferenceCount(), 1u) << "the cache holds the only reference";
  EXPECT_NE(a, GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_COLOR));
  EXPECT_EQ(GLProgramState::getOrCreateWithProgramName("NoSuchProgram"), nullptr);
  EXPECT_EQ(GLProgramStateCache::getInstance()->getProgramState(nullptr), nullptr);
}

TEST_F(GLProgramStateTest, UniformValuesAreAppliedAfterTheProgram) {
  GLProgramState* state = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->getUniformCount(), 1u);
  EXPECT_EQ(state->getUniformValue("no_such_uniform"), nullptr);
  state->setUniformVec4("no_such_uniform", Vec4(1, 1, 1, 1));  // ignored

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
  EXPECT_EQ(GLCallCounter::counts().uniform, 0u);
  EXPECT_EQ(GLCallCounter::counts().useProgram, 0u);

  int calls = 0;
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

}  // namespace
}  // namespace test
}  // namespace vane
