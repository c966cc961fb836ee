#include "engine/foundation/TeardownHooks.h"

#include <algorithm>
#include <vector>

namespace vane {
namespace {

struct Entry {
  int stage;
  TeardownHook::Function teardown;
};

// Built on first use: hooks register from static initialisers of other files.
std::vector<Entry>& registry() {
  static std::vector<Entry> entries;
  return entries;
}

}  // namespace

TeardownHook::TeardownHook(int stage, Function teardown) {
  if (!teardown) return;
  std::vector<Entry>& entries = registry();
  for (const Entry& e : entries) {
    if (e.teardown == teardown) return;
  }
  // Kept sorted by stage; a new hook goes after those of its own stage.
  auto at = std::upper_bound(entries.begin(), entries.end(), stage,
                             [](int s, const Entry& e) { return s < e.stage; });
  entries.insert(at, Entry{stage, teardown});
}

void TeardownHook::runAll() {
  // A copy: a teardown may link in nothing new, but must not see the list move.
  const std::vector<Entry> entries = registry();
  for (const Entry& e : entries) e.teardown();
}

}  // namespace vane
