/*
 * Checks GLProgram with a GL context. The built-in programs must link and be found by name in
 * GLProgramCache. Uniforms and attributes must be discovered under fixed names and indexes, and
 * compile or link failures must print the info log to stdout. Programs built from source follow
 * initWithSources, then link, then use. The per-location value cache behind setUniform* must skip
 * a GL call only when the bytes match, and must not outlive a relink. GLCallCounter shows which GL
 * calls were issued, and glGet* shows what GL holds.
 */
#include "engine/rendering/GLProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/rendering/BuiltinShaders.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GLProgramStateCache.h"
#include "rendering/RenderTestSupport.h"

namespace vane {
namespace test {
namespace {

using GLProgramTest = RenderTest;

// Minimal vertex stage for the source-built programs; it declares only a_position, so anything
// else a test needs comes from its fragment source or from kValueVert.
const char* const kPlainVert = "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n";

TEST_F(GLProgramTest, EveryBuiltinProgramLinksAndIsRegisteredByName) {
  GLProgramCache* cache = GLProgramCache::getInstance();
  // Asks GL itself for the link status, so a program that is registered by name but failed to link
  // still fails here.
  for (int type = 0; type < BuiltinShaders::kProgramCount; ++type) {
    const char* name = BuiltinShaders::get(type)->name;
    GLProgram* program = cache->getProgram(name);
    ASSERT_NE(program, nullptr) << name;
    GLint linked = GL_FALSE;
    glGetProgramiv(program->getProgram(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << name;
    glValidateProgram(program->getProgram());
  }
  // Lookups outside the set give null or false rather than asserting: an unknown name, the indexes
  // 18 and -1, and loadDefaultProgram with 18.
  EXPECT_EQ(cache->getProgram("NoSuchProgram"), nullptr);
  EXPECT_EQ(BuiltinShaders::get(18), nullptr);
  EXPECT_EQ(BuiltinShaders::get(-1), nullptr);
  GLProgram scratch;
  EXPECT_FALSE(cache->loadDefaultProgram(&scratch, 18));
}

TEST_F(GLProgramTest, DiscoversAttributesAndUserUniforms) {
  GLProgramCache* cache = GLProgramCache::getInstance();
  GLProgram* skinned = cache->getProgram(GLProgram::SHADER_3D_SKINPOSITION_TEXTURE);
  ASSERT_NE(skinned, nullptr);
  // An array uniform is keyed by its bare name, and its size counts elements, here 180 vec4
  // entries; the u_matrixPalette[0] spelling is not a key.
  Uniform* palette = skinned->getUniform("u_matrixPalette");
  ASSERT_NE(palette, nullptr) << "array uniforms are stored under their bare name";
  EXPECT_EQ(palette->size, 180);
  EXPECT_EQ(palette->type, static_cast<GLenum>(GL_FLOAT_VEC4));
  EXPECT_EQ(skinned->getUniform("u_matrixPalette[0]"), nullptr);

  GLProgram* alphaTest = cache->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST);
  EXPECT_EQ(alphaTest->getUniform(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE), nullptr);
  EXPECT_TRUE(alphaTest->getUniforms().empty());

  GLProgram* textureColor = cache->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  // The test expects position at index 0, colour at 1 and texture coordinate at 2; an attribute
  // the shader lacks yields null.
  for (auto [name, index] : {std::pair<const char*, GLuint>{"a_position", 0}, {"a_color", 1}, {"a_texCoord", 2}}) {
    VertexAttrib* attrib = textureColor->getVertexAttrib(name);
    ASSERT_NE(attrib, nullptr) << name;
    EXPECT_EQ(attrib->index, index) << name;
  }
  EXPECT_EQ(textureColor->getVertexAttrib("a_normal"), nullptr);
  // getBuiltinUniformLocation gives -1 for a builtin the shader does not declare, such as the
  // second sampler here.
  EXPECT_NE(textureColor->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX), -1);
  EXPECT_EQ(textureColor->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER1), -1);

  GLint sampler = -1;
  glGetUniformiv(textureColor->getProgram(),
                 textureColor->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER0), &sampler);
  EXPECT_EQ(sampler, 0);
}

TEST_F(GLProgramTest, CompileAndLinkFailuresAreReportedWithTheInfoLog) {
  {
    // initWithSources compiles both stages; on a compile failure it returns false and prints the
    // failing stage followed by the info log, which is captured from stdout.
    GLProgram program;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(program.initWithSources(kPlainVert, "void main() { gl_FragColor = nonsense; }\n"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("fragment shader failed to compile"), std::string::npos) << out;
    EXPECT_NE(out.find("nonsense"), std::string::npos) << "the info log names the fault: " << out;
  }
  {
    // Each stage compiles, but the fragment stage reads a varying that the
    // vertex stage never declares.
    GLProgram program;
    // Compiling is separate from linking: initWithSources succeeds, and only link() reports the
    // mismatch.
    ASSERT_TRUE(program.initWithSources(
        kPlainVert, "varying vec4 v_missing;\nvoid main() { gl_FragColor = v_missing; }\n"));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(program.link());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("failed to link"), std::string::npos) << out;
  }
}

// A program with time uniforms, for the frame clock the director reports.
TEST_F(GLProgramTest, BuiltinTimeUniformsFollowTheFrameClock) {
  GLProgram program;
  ASSERT_TRUE(program.initWithSources(
      kPlainVert,
      "void main() { gl_FragColor = VN_Time + VN_SinTime + VN_CosTime; }\n"));
  ASSERT_TRUE(program.link());
  program.updateUniforms();
  // The frame clock comes from DirectorLink hooks, so replacing them makes the uploaded values
  // fixed.
  DirectorLink::get().totalFrames = []() { return 120u; };
  DirectorLink::get().animationInterval = []() { return 1.0 / 60; };
  program.setBuiltinUniforms(Mat4::IDENTITY);

  GLfloat time[4] = {};
  GLfloat sinTime[4] = {};
  glGetUniformfv(program.getProgram(), program.getBuiltinUniformLocation(GLProgram::UNIFORM_TIME), time);
  glGetUniformfv(program.getProgram(), program.getBuiltinUniformLocation(GLProgram::UNIFORM_SIN_TIME), sinTime);
  // t = 120 frames x 1/60 s = 2, so the time vector is t/10, t, 2t, 4t = 0.2, 2, 4, 8.
  const float expectedTime[4] = {0.2f, 2, 4, 8};
  const float expectedSin[4] = {0.25f, 0.5f, 1, std::sin(2.0f)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(time[i], expectedTime[i]) << i;
    EXPECT_FLOAT_EQ(sinTime[i], expectedSin[i]) << i;
  }
}

TEST_F(GLProgramTest, UniformCacheSkipsUnchangedValues) {
  GLProgram* program = GLProgramCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
  program->use();
  const GLint pointSize = program->getUniform("u_pointSize")->location;
  // Reset after use(), so only setUniform1f's own GL calls are counted.
  GLCallCounter::reset();
  // Equal bytes at the same location skip the GL call; a different value goes through.
  program->setUniform1f(pointSize, 3.5f);
  program->setUniform1f(pointSize, 3.5f);
  EXPECT_EQ(GLCallCounter::counts().uniform, 1u);
  program->setUniform1f(pointSize, 4.0f);
  EXPECT_EQ(GLCallCounter::counts().uniform, 2u);

  // Location -1 issues no GL call and raises no GL error, and updateUniformCache reports no change
  // for it.
  program->setUniform1f(-1, 1.0f);
  EXPECT_EQ(GLCallCounter::counts().uniform, 2u);
  EXPECT_FALSE(program->updateUniformCache(-1, "abcd", 4));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A location whose value grows keeps the whole new value: the grown part is
// compared on the next call instead of being written past the old copy.
TEST_F(GLProgramTest, UniformCacheGrowsWithTheValue) {
  GLProgram program;
  const float one[4] = {1, 2, 3, 4};
  const float two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  float twoChanged[8] = {1, 2, 3, 4, 5, 6, 7, 9};
  // The cache is keyed by location number alone and needs no linked program. Traced: 16 new bytes
  // give true; 32 bytes give true; the same 32 give false; the last float 8 to 9 gives true; back
  // to 16 gives true because the size differs.
  EXPECT_TRUE(program.updateUniformCache(7, one, sizeof(one)));
  EXPECT_TRUE(program.updateUniformCache(7, two, sizeof(two)));
  EXPECT_FALSE(program.updateUniformCache(7, two, sizeof(two)));
  EXPECT_TRUE(program.updateUniformCache(7, twoChanged, sizeof(twoChanged)));
  EXPECT_FALSE(program.updateUniformCache(7, twoChanged, sizeof(twoChanged)));
  // Shrinking back is a change too, even though the first bytes agree.
  EXPECT_TRUE(program.updateUniformCache(7, one, sizeof(one)));
  EXPECT_FALSE(program.updateUniformCache(7, one, sizeof(one)));
}

const char* const kValueVert =
    "attribute vec4 a_position;\nuniform float u_value;\n"
    "void main() { gl_Position = a_position * u_value; }\n";

// Linking again sets every uniform back to 0 in GL: a value set before must
// reach GL again when it is set again.
TEST_F(GLProgramTest, ValuesSetAfterARelinkReachGL) {
  // Each pass sets a value, relinks and sets the same value again; a cache still holding the
  // pre-link bytes would skip the second write and GL would read 0.
  for (float value : {1.0f, 0.5f, -3.0f}) {
    GLProgram program;
    ASSERT_TRUE(program.initWithSources(kValueVert, "void main() { gl_FragColor = vec4(1.0); }\n"));
    ASSERT_TRUE(program.link());
    program.use();
    program.setUniform1f(program.getUniform("u_value")->location, value);
    ASSERT_TRUE(program.link());
    program.use();
    const GLint location = program.getUniform("u_value")->location;
    program.setUniform1f(location, value);
    GLfloat read = 0;
    glGetUniformfv(program.getProgram(), location, &read);
    EXPECT_FLOAT_EQ(read, value);
  }
}

TEST_F(GLProgramTest, BuildingAgainDeletesTheFirstProgram) {
  GLuint first = 0, second = 0;
  {
    GLProgram program;
    ASSERT_TRUE(program.initWithSources(kPlainVert, "void main() { gl_FragColor = vec4(1.0); }\n"));
    first = program.getProgram();
    ASSERT_TRUE(program.initWithSources(kPlainVert, "void main() { gl_FragColor = vec4(0.5); }\n"));
    second = program.getProgram();
    ASSERT_TRUE(program.link());
    EXPECT_NE(first, second);
  }
  // Both names are gone: rebuilding deleted the first, and the destructor at the end of the scope
  // deleted the second.
  EXPECT_EQ(glIsProgram(first), GL_FALSE);
  EXPECT_EQ(glIsProgram(second), GL_FALSE);
}

TEST_F(GLProgramTest, DescriptionNamesTheGLObjects) {
  GLProgram program;
  ASSERT_TRUE(program.initWithSources(kPlainVert, "void main() { gl_FragColor = vec4(1.0); }\n"));
  ASSERT_TRUE(program.link());
  const std::string text = program.description();
  EXPECT_NE(text.find("Program = " + std::to_string(program.getProgram())), std::string::npos) << text;
  // After link, the description is expected to show both shader handles as 0 next to the program
  // name.
  EXPECT_NE(text.find("VertexShader = 0, FragmentShader = 0"), std::string::npos) << text;
}

}  // namespace
}  // namespace test
}  // namespace vane
