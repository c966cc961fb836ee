/*
 * Draws filled polygons straight to GL, outside the render queues, with one shared uniform-colour
 * program. The program is looked up once and retained on first use. It stays cached in file-level
 * statics until free(), which the teardown hook calls. Each draw sends the points from client
 * memory and adds one batch and its vertices to the renderer's counters when a renderer exists.
 */
#include "engine/rendering/ImmediateDraw.h"

#include "engine/foundation/TeardownHooks.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/Renderer.h"

namespace vane {

namespace {

GLProgram* s_program = nullptr;
GLint s_colorLocation = -1;

// Returns at once when cached; a lookup that finds nothing leaves the statics untouched, so the
// next draw tries again.
bool ensureProgram() {
  if (s_program) return true;
  s_program = GLProgramCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
  if (!s_program) return false;
  s_program->retain();
  s_colorLocation = s_program->getUniformLocation("u_color");
  return true;
}

}  // namespace

void ImmediateDraw::drawSolidPoly(const Vec2* points, unsigned count, const Color4F& color) {
  if (!points || count == 0 || !ensureProgram()) return;
  s_program->use();
  s_program->setBuiltinUniforms();
  s_program->setUniform4f(s_colorLocation, color.r, color.g, color.b, color.a);
  // With no VAO and no array buffer bound, the attribute pointer below reads `points` straight
  // from client memory.
  GLStateTracker::bindVAO(0);
  GLStateTracker::enableVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, points);
  // A fan of n points makes n-2 triangles: a rectangle's 4 corners give 2.
  glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(count));
  if (Renderer* renderer = DirectorLink::get().getRenderer()) {
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(count);
  }
}

void ImmediateDraw::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
  // Corners go round the rectangle in order, which a triangle fan needs to cover it.
  const Vec2 points[] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
  drawSolidPoly(points, 4, color);
}

namespace {
// Dropped when the director is purged.
const TeardownHook kTeardown(TeardownStage::kImmediateDrawing, [] { ImmediateDraw::free(); });
}  // namespace

// Resetting the statics lets a later draw look the program up again.
void ImmediateDraw::free() {
  if (s_program) s_program->release();
  s_program = nullptr;
  s_colorLocation = -1;
}

}  // namespace vane
