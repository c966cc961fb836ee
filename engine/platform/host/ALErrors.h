#pragma once
// OpenAL keeps one error flag per context: the first failing call sets it and
// only reading it clears it. Code that has handled (or may ignore) a failure
// clears the flag, so that the next check reads an error of its own call.
#include <AL/al.h>

namespace vane {
namespace host {

inline void clearALError() { alGetError(); }

}  // namespace host
}  // namespace vane
