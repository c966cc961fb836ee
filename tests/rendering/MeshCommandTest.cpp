#include "engine/rendering/MeshCommand.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramState.h"
#include "rendering/RenderTestSupport.h"

namespace vane {
namespace test {
namespace {

// A triangle in a vertex and an index buffer of the mesh's own.
class MeshCommandTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    const float vertices[] = {0, 0, 0, 8, 0, 0, 8, 8, 0};
    const GLushort indices[] = {0, 1, 2};
    glGenBuffers(2, buffers);
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    state = new GLProgramState();
    ASSERT_TRUE(state->init(GLProgramCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR)));
    mesh = std::make_unique<MeshCommand>();
    mesh->init(0, 0, state, BlendFunc::DISABLE, buffers[0], buffers[1], GL_TRIANGLES, GL_UNSIGNED_SHORT, 3,
              Mat4::IDENTITY);
  }
  void TearDown() override {
    mesh.reset();  // its vertex-array object goes while the context lives
    state->release();
    GLStateTracker::deleteBuffers(2, buffers);
    RenderTest::TearDown();
  }
  void draw() {
    mesh->preBatchDraw();
    mesh->batchDraw();
    mesh->postBatchDraw();
  }

  GLuint buffers[2] = {};
  GLProgramState* state = nullptr;
  std::unique_ptr<MeshCommand> mesh;
};

// Without vertex-array objects a mesh draws from its own arrays only. Arrays
// an earlier draw left enabled point, once their buffer is deleted, at
// offsets read as addresses: drawing from them reads arbitrary memory.
TEST_F(MeshCommandTest, ArraysLeftEnabledByAnotherDrawAreNotRead) {
  GLStateTracker::setVertexArrayObjectsAllowed(false);
  GLuint stale = 0;
  glGenBuffers(1, &stale);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, stale);
  glBufferData(GL_ARRAY_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
  GLStateTracker::enableVertexAttribs(0x7);
  for (GLuint i = 0; i < 3; ++i) {
    glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, 64, reinterpret_cast<const void*>(uintptr_t{448}));
  }
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &stale);

  mesh->preBatchDraw();
  for (GLuint i = 0; i < 3; ++i) {
    GLint enabled = 1;
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    // Checked before the draw, which would read through the stale arrays.
    ASSERT_EQ(enabled, 0) << "array " << i << " left enabled by another draw";
  }
  mesh->batchDraw();
  mesh->postBatchDraw();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A mesh drawn once with a vertex-array object and then with such objects
// no longer allowed binds its index buffer itself instead of an object the
// tracker will not bind.
TEST_F(MeshCommandTest, AMeshDrawnAfterVertexArrayObjectsAreDisallowed) {
  if (!GLStateTracker::vertexArrayObjectsEnabled()) GTEST_SKIP() << "no vertex-array objects here";
  draw();
  GLStateTracker::setVertexArrayObjectsAllowed(false);
  mesh->preBatchDraw();
  GLint elements = 0;
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
  // Checked before the draw, which would read indices from no buffer.
  ASSERT_EQ(static_cast<GLuint>(elements), buffers[1]);
  mesh->batchDraw();
  mesh->postBatchDraw();
  GLStateTracker::setVertexArrayObjectsAllowed(true);
  draw();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace test
}  // namespace vane
