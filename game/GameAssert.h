#pragma once
// The game's invariant checks. A failure names the function, the game source
// it belongs to and the line, then ends the process.

[[noreturn]] void gameAssertFailed(const char* condition, const char* function, const char* source, int line);

// `source` and `line` are given explicitly: they identify the check in the
// game's own numbering, which stays fixed when this file is edited.
#define GAME_ASSERT(cond, function, source, line) \
  do {                                            \
    if (!(cond)) gameAssertFailed(#cond, function, source, line); \
  } while (0)
