// The main of every test program. With --vane_skipped_exit_code=N it ends
// with N when cases were skipped and none failed, so ctest (SKIP_RETURN_CODE)
// reports the run as skipped instead of passed; the shared-file cases run
// that way (tests/CMakeLists.txt).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  int skippedExitCode = 0;
  const char* const flag = "--vane_skipped_exit_code=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) skippedExitCode = std::atoi(argv[i] + std::strlen(flag));
  }
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest* run = testing::UnitTest::GetInstance();
  if (result == 0 && skippedExitCode != 0 && run->skipped_test_count() > 0) {
    std::printf("%d of %d cases skipped\n", run->skipped_test_count(), run->test_to_run_count());
    return skippedExitCode;
  }
  return result;
}
