#pragma once
// ATC blocks (RGB, explicit alpha, interpolated alpha) turned into RGBA
// pixels: one 32-bit word per pixel, bytes 0..3, rows of `width` words.

namespace vane {

// variant 1 ATC RGB, 3 explicit alpha, 5 interpolated alpha; any other variant
// decodes nothing. Only pixels inside the image are written.
void atitcDecode(const unsigned char* encoded, unsigned int* out, int width, int height, int variant);

}  // namespace vane
