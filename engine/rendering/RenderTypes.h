#pragma once
// Vertex and blend types shared by the renderer and everything that records
// quads into it.
#include <GLES2/gl2.h>

#include "engine/foundation/Color.h"
#include "engine/foundation/Vec3.h"

namespace vane {

struct BlendFunc {
  GLenum src;
  GLenum dst;

  bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
  bool operator!=(const BlendFunc& o) const { return !(*this == o); }

  static const BlendFunc DISABLE;               // (GL_ONE, GL_ZERO)
  static const BlendFunc ALPHA_PREMULTIPLIED;   // (GL_ONE, GL_ONE_MINUS_SRC_ALPHA)
  static const BlendFunc ALPHA_NON_PREMULTIPLIED;  // (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)
  static const BlendFunc ADDITIVE;              // (GL_SRC_ALPHA, GL_ONE)
};

struct Tex2F {
  GLfloat u = 0;
  GLfloat v = 0;
};

// 24 bytes: position at 0, colour at 12, texture coordinates at 16.
struct PosColorTexVertex {
  Vec3 vertices;
  Color4B colors;
  Tex2F texCoords;
};

// Corners in the order top-left, bottom-left, top-right, bottom-right.
struct PosColorTexQuad {
  PosColorTexVertex tl;
  PosColorTexVertex bl;
  PosColorTexVertex tr;
  PosColorTexVertex br;
};

static_assert(sizeof(PosColorTexVertex) == 24, "the vertex layout is fixed at 24 bytes");
static_assert(sizeof(PosColorTexQuad) == 96, "a quad is four vertices");

// Writes the six indices (two triangles) of each of `quadCount` quads laid
// out one after another.
void fillQuadIndices(GLushort* indices, long quadCount);

// Points the position, colour and texture-coordinate attributes at the
// bound array buffer, laid out as PosColorTexVertex.
void setQuadAttributePointers();

}  // namespace vane
