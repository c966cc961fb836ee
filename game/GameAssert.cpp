/*
 * Reports a failed check's condition, function, file and line on stderr, then aborts.
 */
#include "game/GameAssert.h"

#include <cstdio>
#include <cstdlib>

void gameAssertFailed(const char* condition, const char* function, const char* source, int line) {
  std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", condition, function, source,
               line);
  std::fflush(stderr);
  std::abort();
}
