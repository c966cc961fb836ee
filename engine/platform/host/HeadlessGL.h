#pragma once
// An OpenGL ES 2.0 context without a display: EGL on Mesa's surfaceless
// platform, drawing into a framebuffer of its own (RGBA8 or RGB565 colour,
// 24-bit depth with 8-bit stencil or no depth buffer; single-sampled). Headless runs and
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
  // without `depthStencil` the framebuffer has no depth or stencil buffer;
  // with `rgb565` its colour buffer holds 16-bit RGB565 instead of RGBA8.
  // On failure returns false and says why in `error`.
  bool create(int width, int height, std::string* error, bool depthStencil = true, bool rgb565 = false);
  void destroy();
  bool makeCurrent();
  // Gives the colour and depth buffers storage of a new size; their names
  // and the framebuffer's stay.
  bool resize(int width, int height, std::string* error);

  bool valid() const { return context_ != nullptr; }
  void* context() const { return context_; }
  int width() const { return width_; }
  int height() const { return height_; }
  unsigned framebuffer() const { return framebuffer_; }
  unsigned colorBuffer() const { return colorBuffer_; }
  unsigned depthBuffer() const { return depthBuffer_; }
  // The contexts sharing this one's objects have the same number.
  unsigned shareGroup() const { return shareGroup_; }

  // Rows top to bottom, 4 bytes per pixel (RGBA).
  std::vector<uint8_t> readPixels() const;

  static void* procAddress(const char* name);

  // Terminates the shared surfaceless display, which joins the driver's
  // worker threads. For the end of a process only: every instance still
  // alive loses its context.
  static void endDriver();

 private:
  bool makeBuffers(std::string* error);
  bool allocateStorage(std::string* error);
  void freeBuffers();

  void* display_ = nullptr;
  void* context_ = nullptr;
  unsigned framebuffer_ = 0;
  unsigned colorBuffer_ = 0;
  unsigned depthBuffer_ = 0;
  unsigned shareGroup_ = 0;
  bool depthStencil_ = true;
  bool rgb565_ = false;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace host
}  // namespace vane
