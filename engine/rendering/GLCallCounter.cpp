/*
 * Storage for the shared counts, which stay zero until the first counted call.
 */
#include "engine/rendering/GLCallCounter.h"

namespace vane {

GLCallCounts GLCallCounter::s_counts;

}  // namespace vane
