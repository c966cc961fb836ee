#pragma once
// Draws a texture over the whole surface with a minimal program of the test's
// own, so uploads can be checked by reading pixels back.
#include "engine/gl/GLExtensions.h"

namespace vane {
namespace test {

// Draws `texture` (bound on unit 0) stretched over the viewport; the colour is
// the texture's RGBA as GL samples it (luminance in R, G and B).
void drawTextureFullscreen(GLuint texture);

}  // namespace test
}  // namespace vane
