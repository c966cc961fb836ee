#pragma once
// Sources of the engine's eighteen built-in programs, by program type. The
// engine prepends a precision line and the header of built-in uniforms
// (VN_PMatrix, VN_MVPMatrix, VN_Texture0, ...) to each when it compiles them.

namespace vane {

struct BuiltinShaderSource {
  const char* name;
  const char* vertex;
  const char* fragment;
};

namespace BuiltinShaders {

constexpr int kProgramCount = 18;
// Type 9 draws with a position attribute also known as "aVertex".
constexpr int kPositionUColorType = 9;

// The source pair of program type 0 to 17; null outside that range.
const BuiltinShaderSource* get(int type);

}  // namespace BuiltinShaders
}  // namespace vane
