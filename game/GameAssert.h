#pragma once
// The game's invariant checks. A failure names the function, the game source
// it belongs to and the line there, then ends the process. Source and line are
// given explicitly: they identify the check in the game's own numbering, which
// stays put when this code moves.
#include "engine/foundation/Assert.h"

#define GAME_ASSERT(cond, function, source, line)                         \
  do {                                                                    \
    if (!(cond)) ::vane::assertFailed(#cond, source, line, function);     \
  } while (0)
