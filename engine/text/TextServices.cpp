#include "engine/text/TextServices.h"

#include "engine/foundation/Director.h"

namespace vane {

TextureCache* TextServices::textureCache() { return Director::getInstance()->getTextureCache(); }

float TextServices::contentScaleFactor() { return Director::getInstance()->getContentScaleFactor(); }

}  // namespace vane
