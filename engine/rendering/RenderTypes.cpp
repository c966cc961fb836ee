/*
 * Defines the standard blend pairs and the two helpers that lay quads out for indexed drawing.
 */
#include "engine/rendering/RenderTypes.h"

#include <cstddef>

#include "engine/rendering/GLProgram.h"

namespace vane {

const BlendFunc BlendFunc::DISABLE = {GL_ONE, GL_ZERO};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ADDITIVE = {GL_SRC_ALPHA, GL_ONE};

// Each quad has 4 vertices and 6 indices: quad 1 gets 4,5,6,7,6,5. With corners ordered tl, bl,
// tr, br, this gives triangles tl-bl-tr and br-tr-bl.
void fillQuadIndices(GLushort* indices, long quadCount) {
  for (long i = 0; i < quadCount; ++i) {
    GLushort* index = indices + i * 6;
    const GLushort first = static_cast<GLushort>(i * 4);
    index[0] = first;
    index[1] = static_cast<GLushort>(first + 1);
    index[2] = static_cast<GLushort>(first + 2);
    index[3] = static_cast<GLushort>(first + 3);
    index[4] = static_cast<GLushort>(first + 2);
    index[5] = static_cast<GLushort>(first + 1);
  }
}

// Offsets are byte positions inside the bound array buffer, each step a 24-byte vertex.
void setQuadAttributePointers() {
  const GLsizei stride = sizeof(PosColorTexVertex);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(PosColorTexVertex, vertices)));
  // Colour bytes are normalised, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<const void*>(offsetof(PosColorTexVertex, colors)));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(PosColorTexVertex, texCoords)));
}

}  // namespace vane
