/*
 * Reads the director singleton's content scale factor on every call.
 */
#include "engine/text/TextServices.h"

#include "engine/foundation/Director.h"

namespace vane {

float TextServices::contentScaleFactor() { return Director::getInstance()->getContentScaleFactor(); }

}  // namespace vane
