/*
 * Checks that GLStateTracker mirrors GL state and skips redundant calls. Each test drives the
 * tracker, reads GLCallCounter to see which GL calls it really issued, and uses glGet* to confirm
 * that GL holds what the tracker believes. It covers the blend pair, per-unit textures and the
 * active unit, the current program, the vertex-attribute mask, vertex-array objects and buffer
 * bindings. After invalidate, the next call of each kind reaches GL; deleting a texture or buffer
 * through the tracker makes a later bind of that name reach GL again.
 */
#include "engine/rendering/GLStateTracker.h"

#include <gtest/gtest.h>

#include "rendering/RenderTestSupport.h"

namespace vane {
namespace test {
namespace {

using GLStateTrackerTest = RenderTest;

TEST_F(GLStateTrackerTest, BlendChangesOnlyWhenThePairChanges) {
  // Read without a reset, so the counts must start at zero. GL_ONE, GL_ZERO is done by disabling
  // blending, with no glBlendFunc call.
  GLStateTracker::blendFunc(GL_ONE, GL_ZERO);
  EXPECT_EQ(GLCallCounter::counts().disableBlend, 1u);
  EXPECT_EQ(GLCallCounter::counts().blendFunc, 0u);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  GLCallCounter::reset();
  // A new pair enables blending and sets the function once; the repeat issues nothing.
  GLStateTracker::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  GLStateTracker::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(GLCallCounter::counts().enableBlend, 1u);
  EXPECT_EQ(GLCallCounter::counts().blendFunc, 1u);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint src = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  EXPECT_EQ(src, GL_SRC_ALPHA);
}

TEST_F(GLStateTrackerTest, TexturesAreBoundPerUnit) {
  const GLuint five = makeTexture({255, 0, 0, 255});
  const GLuint six = makeTexture({0, 255, 0, 255});
  // Drops whatever the texture setup left recorded, so the counts below start from a tracker that
  // assumes nothing.
  GLStateTracker::invalidate();
  GLCallCounter::reset();

  // Two different units each need glActiveTexture and then glBindTexture: two of each.
  GLStateTracker::bindTexture2DOnUnit(1, five);
  GLStateTracker::bindTexture2DOnUnit(0, six);
  EXPECT_EQ(GLCallCounter::counts().activeTexture, 2u);
  EXPECT_EQ(GLCallCounter::counts().bindTexture, 2u);

  // Unit 1 still holds it: nothing at all, although unit 0 is active.
  GLStateTracker::bindTexture2DOnUnit(1, five);
  EXPECT_EQ(GLCallCounter::counts().activeTexture, 2u);
  EXPECT_EQ(GLCallCounter::counts().bindTexture, 2u);

  // Deleting through the tracker clears its record, so the same bind now reaches GL. The name also
  // leaves textures_, since it is already deleted.
  GLStateTracker::deleteTexture(five);
  textures_.erase(textures_.begin());
  GLStateTracker::bindTexture2DOnUnit(1, five);
  EXPECT_EQ(GLCallCounter::counts().bindTexture, 3u);

  GLint active = 0;
  // The rebind selected unit 1, and it stays active.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE1);
  GLStateTracker::bindTexture2D(0);
}

// The active unit is part of what invalidate forgets: after the context was
// changed behind the tracker's back, the next bind must select its unit again.
TEST_F(GLStateTrackerTest, InvalidateForgetsProgramAndActiveUnit) {
  const GLuint texture = makeTexture({1, 2, 3, 4});
  GLStateTracker::bindTexture2DOnUnit(1, texture);
  GLStateTracker::useProgram(0);

  glActiveTexture(GL_TEXTURE0);  // someone else's change
  GLStateTracker::invalidate();
  GLCallCounter::reset();

  GLStateTracker::bindTexture2DOnUnit(1, texture);
  GLStateTracker::useProgram(0);
  // After invalidate, binding on unit 1 selects the unit again, and useProgram(0) is issued again.
  EXPECT_EQ(GLCallCounter::counts().activeTexture, 1u);
  EXPECT_EQ(GLCallCounter::counts().useProgram, 1u);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE1);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture);
  GLStateTracker::bindTexture2DOnUnit(1, 0);

  bool reset = false;
  DirectorLink::get().resetMatrixStacks = [&reset]() { reset = true; };
  GLStateTracker::invalidate();
  EXPECT_TRUE(reset) << "invalidate also resets the director's matrix stacks";
}

TEST_F(GLStateTrackerTest, VertexAttributesFollowTheMask) {
  // The argument is a bit mask of attribute indexes. From 3 (0, 1) to 7 (0, 1, 2) only attribute 2
  // is enabled; from 7 to 1, attributes 1 and 2 are disabled.
  GLStateTracker::enableVertexAttribs(3);
  GLCallCounter::reset();
  GLStateTracker::enableVertexAttribs(7);
  EXPECT_EQ(GLCallCounter::counts().enableVertexAttrib, 1u);
  EXPECT_EQ(GLCallCounter::counts().disableVertexAttrib, 0u);
  GLint enabled = 0;
  glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, GL_TRUE);

  GLStateTracker::enableVertexAttribs(1);
  EXPECT_EQ(GLCallCounter::counts().disableVertexAttrib, 2u);
  glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, GL_FALSE);
  GLStateTracker::enableVertexAttribs(0);
}

TEST_F(GLStateTrackerTest, VertexArrayObjectsOnlyWhenAllowedAndOffered) {
  // Counts are again assumed to start at zero, so the second bind of the same name is the one
  // skipped.
  if (!GLStateTracker::vertexArrayObjectsEnabled()) GTEST_SKIP() << "the driver offers no VAOs";
  GLuint vao = 0;
  glext::genVertexArraysOES(1, &vao);
  GLStateTracker::bindVAO(vao);
  GLStateTracker::bindVAO(vao);
  EXPECT_EQ(GLCallCounter::counts().bindVertexArray, 1u);

  // Forcing the plain path unbinds what is bound and then stays away from GL.
  GLStateTracker::setVertexArrayObjectsAllowed(false);
  EXPECT_FALSE(GLStateTracker::vertexArrayObjectsEnabled());
  GLint bound = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING_OES, &bound);
  EXPECT_EQ(bound, 0);
  GLCallCounter::reset();
  GLStateTracker::bindVAO(vao);
  GLStateTracker::enableVertexAttribs(0);
  EXPECT_EQ(GLCallCounter::counts().bindVertexArray, 0u);
  // Restores the allowed flag for later tests.
  GLStateTracker::setVertexArrayObjectsAllowed(true);
  glext::deleteVertexArraysOES(1, &vao);
}

// Buffer binds are skipped when GL already holds the name; a deleted name and
// a change of vertex-array object (which owns the element binding) make the
// next bind go through, and GL really holds what the tracker believes.
TEST_F(GLStateTrackerTest, BufferBindsFollowDeletesAndVertexArrayObjects) {
  GLuint buffers[2] = {0, 0};
  glGenBuffers(2, buffers);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  // The repeated array-buffer bind is skipped; the element target is separate, so two calls in
  // all.
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  EXPECT_EQ(GLCallCounter::counts().bindBuffer, 2u);
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(buffers[0]));

  if (GLStateTracker::vertexArrayObjectsEnabled()) {
    GLuint vao = 0;
    glext::genVertexArraysOES(1, &vao);
    GLStateTracker::bindVAO(vao);
    // A VAO bound and then unbound changes which element binding is current, so the element bind
    // goes through as the third call.
    GLStateTracker::bindVAO(0);
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    EXPECT_EQ(GLCallCounter::counts().bindBuffer, 3u);
    glext::deleteVertexArraysOES(1, &vao);
  }

  GLStateTracker::deleteBuffers(2, buffers);
  GLuint again = 0;
  glGenBuffers(1, &again);  // may reuse a deleted name
  GLCallCounter::reset();
  // deleteBuffers cleared both names, so this bind reaches GL even if glGenBuffers handed back a
  // deleted name.
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, again);
  EXPECT_EQ(GLCallCounter::counts().bindBuffer, 1u);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(again));
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  GLStateTracker::deleteBuffers(1, &again);
}

}  // namespace
}  // namespace test
}  // namespace vane
