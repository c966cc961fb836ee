#pragma once
// An OpenGL ES 2.0 context without a display: EGL on Mesa's surfaceless
// platform, drawing into a framebuffer of its own (RGBA8 colour, 24-bit depth
// with 8-bit stencil or no depth buffer; single-sampled). Headless runs and
// tests draw here and read pixels back.
#include <cstdint>
#include <string>
#include <vector>

namespace vane {
namespace host {

class HeadlessGL {
 public:
  HeadlessGL() = default;
  ~HeadlessGL();
  HeadlessGL(const HeadlessGL&) = delete;
  HeadlessGL& operator=(const HeadlessGL&) = delete;

  // Creates the display, context and framebuffer and makes them current;
  // without `depthStencil` the framebuffer has no depth or stencil buffer.
  // On failure returns false and says why in `error`.
  bool create(int width, int height, std::string* error, bool depthStencil = true);
  void destroy();
  bool makeCurrent();
  // Recreates the colour and depth buffers at a new size.
  bool resize(int width, int height, std::string* error);

  bool valid() const { return context_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  unsigned framebuffer() const { return framebuffer_; }

  // Rows top to bottom, 4 bytes per pixel (RGBA).
  std::vector<uint8_t> readPixels() const;

  static void* procAddress(const char* name);

  // Terminates the shared surfaceless display, which joins the driver's
  // worker threads. For the end of a process only: every instance still
  // alive loses its context.
  static void endDriver();

 private:
  bool makeBuffers(std::string* error);
  void freeBuffers();

  void* display_ = nullptr;
  void* context_ = nullptr;
  unsigned framebuffer_ = 0;
  unsigned colorBuffer_ = 0;
  unsigned depthBuffer_ = 0;
  bool depthStencil_ = true;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace host
}  // namespace vane
