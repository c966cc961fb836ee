#pragma once
// Where the shared public test files (PNG suite, JPEG, TIFF, WebP, GPU
// containers, bitmap fonts, property lists) live, read in place.
#include <gtest/gtest.h>

#include <string>

namespace vane {
namespace test {

// VANE_TESTDATA_DIR from the environment, else the folder beside the source
// tree; empty when neither exists.
std::string testDataDir();

// testDataDir() + "/" + relative, or empty when the folder is missing.
std::string testDataPath(const std::string& relative);

// The source tree (for the committed resources).
std::string sourceDir();

}  // namespace test
}  // namespace vane

// Skips the current test when the shared test files are not on this machine.
#define VANE_REQUIRE_TESTDATA()                                                  \
  do {                                                                           \
    if (::vane::test::testDataDir().empty()) GTEST_SKIP() << "no shared testdata"; \
  } while (0)
