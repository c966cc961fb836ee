// Bitmap-font reader: any bytes, in either form, must read (keeping what
// reads) or be refused without a crash or a read past the input, and whatever
// reads must answer its lookups.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/ReleasePool.h"
#include "engine/text/BMFontConfiguration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vane::BMFontConfiguration* configuration =
      vane::BMFontConfiguration::createWithData(data, size, "fonts/fuzz.fnt");
  if (configuration) {
    configuration->retain();
    for (const vane::BMFontDef& def : configuration->getFontDefinitions()) {
      vane::BMFontDef found;
      if (!configuration->getFontDefinition(def.charID, found)) __builtin_trap();
      (void)configuration->getKerningAmount(def.charID, def.charID + 1);
    }
    if (!configuration->getCharacterSet()) __builtin_trap();
    if (configuration->getCharacterSet()->size() > configuration->getFontDefinitions().size()) __builtin_trap();
    configuration->release();
  }
  vane::ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  return 0;
}
