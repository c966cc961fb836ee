/*
 * Finds the shared test-data folder. An environment override wins when it names an existing
 * folder; otherwise the compile-time VANE_TESTDATA_DIR is used, canonicalised. The result is empty
 * when neither exists.
 */
#include "support/TestData.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vane {
namespace test {

std::string testDataDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (const char* env = std::getenv("VANE_TESTDATA_DIR")) {
    // An empty override, or one that is not a folder, falls through instead of failing.
    if (*env && fs::is_directory(env, ec)) return env;
  }
  if (fs::is_directory(VANE_TESTDATA_DIR, ec)) return fs::weakly_canonical(VANE_TESTDATA_DIR, ec).string();
  return {};
}

std::string testDataPath(const std::string& relative) {
  const std::string dir = testDataDir();
  return dir.empty() ? std::string() : dir + "/" + relative;
}

bool testDataRequiredByCI() {
  const char* ci = std::getenv("CI");
  // Only the exact value "true" counts.
  return ci && std::string(ci) == "true";
}

std::string sourceDir() { return VANE_SOURCE_DIR; }

}  // namespace test
}  // namespace vane
