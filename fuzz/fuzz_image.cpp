// Every byte buffer through the image loader: container unwrapping, format
// detection and each decoder. A decoded image must hold exactly its pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/rendering/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* image = new vane::Image();
  if (image->initWithImageData(data, static_cast<ssize_t>(size))) {
    if (!image->getData() || image->getDataLen() <= 0 || image->getWidth() <= 0 || image->getHeight() <= 0) {
      std::abort();
    }
    // Bytes in memory: a known format, and no file behind them.
    if (image->getFileType() == vane::Image::Format::UNKNOWN || !image->getFilePath().empty()) std::abort();
    // Touch every byte, so reads past what was filled show up.
    unsigned sum = 0;
    for (ssize_t i = 0; i < image->getDataLen(); ++i) sum += image->getData()[i];
    for (int i = 0; i < image->getNumberOfMipmaps(); ++i) {
      const vane::MipmapInfo& level = image->getMipmaps()[i];
      if (level.address < image->getData() || level.address + level.len > image->getData() + image->getDataLen()) {
        std::abort();
      }
    }
    (void)sum;
  }
  image->release();
  return 0;
}
