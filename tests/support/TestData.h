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

// Whether the shared files are here. Under CI (CI=true) their absence is a
// test failure, so a missing folder cannot turn the format tests into skips.
bool testDataRequiredByCI();

// The source tree (for the committed resources).
std::string sourceDir();

}  // namespace test
}  // namespace vane

// Skips the current test when the shared test files are not on this machine;
// fails it instead under CI.
#define VANE_REQUIRE_TESTDATA()                                                          \
  do {                                                                                   \
    if (::vane::test::testDataDir().empty()) {                                           \
      if (::vane::test::testDataRequiredByCI()) GTEST_FAIL() << "shared testdata missing"; \
      GTEST_SKIP() << "no shared testdata";                                              \
    }                                                                                    \
  } while (0)
