// What is written to the standard streams while they are caught, through
// stdio or straight to the descriptor, and the streams put back afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "engine/platform/host/OutputCapture.h"

namespace vane {
namespace host {
namespace {

ino_t fileOf(int fd) {
  struct stat st {};
  fstat(fd, &st);
  return st.st_ino;
}

TEST(OutputCapture, CatchesBothStreamsAndPutsThemBack) {
  const ino_t out = fileOf(STDOUT_FILENO);
  const ino_t err = fileOf(STDERR_FILENO);
  OutputCapture::Caught caught;
  {
    OutputCapture capture;
    std::printf("buffered ");  // left in stdio's buffer until the capture ends
    (void)!write(STDOUT_FILENO, "direct\n", 7);
    std::fprintf(stderr, "to stderr\n");
    caught = capture.finish();
    EXPECT_TRUE(capture.finish().out.empty()) << "a second finish catches nothing";
  }
  EXPECT_EQ(caught.out, "direct\nbuffered ");
  EXPECT_EQ(caught.err, "to stderr\n");
  EXPECT_EQ(fileOf(STDOUT_FILENO), out);
  EXPECT_EQ(fileOf(STDERR_FILENO), err);
}

TEST(OutputCapture, DestroyedUnfinishedItPutsTheStreamsBack) {
  const ino_t err = fileOf(STDERR_FILENO);
  {
    OutputCapture capture;
    std::fprintf(stderr, "dropped\n");
  }
  EXPECT_EQ(fileOf(STDERR_FILENO), err);
}

}  // namespace
}  // namespace host
}  // namespace vane
