#include "support/TestData.h"

#include <cstdlib>
#include <filesystem>

namespace vane {
namespace test {

std::string testDataDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (const char* env = std::getenv("VANE_TESTDATA_DIR")) {
    if (*env && fs::is_directory(env, ec)) return env;
  }
  for (const char* candidate : {VANE_TESTDATA_DIR, "/work/shared/testdata"}) {
    if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
  }
  return {};
}

std::string testDataPath(const std::string& relative) {
  const std::string dir = testDataDir();
  return dir.empty() ? std::string() : dir + "/" + relative;
}

std::string sourceDir() { return VANE_SOURCE_DIR; }

}  // namespace test
}  // namespace vane
