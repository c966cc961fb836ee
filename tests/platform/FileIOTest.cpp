#include "engine/platform/host/FileIO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "engine/platform/host/OutputCapture.h"
#include "support/FifoWriterGuard.h"
#include "support/ScratchDir.h"

namespace vane {
namespace host {
namespace {

size_t filesIn(const std::string& dir) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++n;
  }
  return n;
}

TEST(FileIO, ReadsSayWhyTheyFail) {
  test::ScratchDir dir;
  const std::string file = dir.write("a.txt", std::string("one\0two", 7));
  struct Case {
    std::string path;
    FileIO::ReadResult result;
    std::string bytes;
  };
  const Case cases[] = {
      {file, FileIO::ReadResult::OK, std::string("one\0two", 7)},
      {dir.write("empty", ""), FileIO::ReadResult::OK, ""},
      {dir.at("missing"), FileIO::ReadResult::MISSING, ""},
      {dir.mkdir("folder"), FileIO::ReadResult::NOT_A_FILE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out = "stale";
    EXPECT_EQ(FileIO::readWholeFile(c.path, &out), c.result);
    EXPECT_EQ(out, c.bytes);
  }
}

// A FIFO with no writer would keep a blocking open waiting forever. It is
// refused at once, in one log line (a guard ends a read that waits).
TEST(FileIO, AFifoIsRefusedWithoutWaitingForAWriter) {
  test::ScratchDir dir;
  const std::string fifo = dir.at("prefs.plist");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  test::FifoWriterGuard guard(fifo);
  std::string out = "stale";
  int error = 0;
  OutputCapture capture;
  const FileIO::ReadResult result = FileIO::readWholeFile(fifo, &out, &error);
  const std::string logged = capture.finish().out;
  EXPECT_FALSE(guard.stop()) << "the read waited for a writer";
  EXPECT_EQ(result, FileIO::ReadResult::NOT_A_FILE);
  EXPECT_EQ(error, EINVAL);
  EXPECT_EQ(out, "");
  EXPECT_EQ(logged, "vane: " + fifo + " is a FIFO, not a regular file; it is not read\n");
}

// The start of a file, however large it is: at most the limit, and whether
// more follows. What is not a regular file is refused as by readWholeFile,
// named to the caller and not logged (the caller decides what to say).
TEST(FileIO, APrefixReadStopsAtItsLimit) {
  test::ScratchDir dir;
  const std::string fifo = dir.at("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  test::FifoWriterGuard guard(fifo);
  struct Case {
    std::string path;
    FileIO::ReadResult result;
    std::string bytes;
    bool more;
    std::string kind;
  };
  const Case cases[] = {
      {dir.write("short", "12\n"), FileIO::ReadResult::OK, "12\n", false, ""},
      {dir.write("exact", "12345678"), FileIO::ReadResult::OK, "12345678", false, ""},
      {dir.write("long", "123456789"), FileIO::ReadResult::OK, "12345678", true, ""},
      {dir.write("empty", ""), FileIO::ReadResult::OK, "", false, ""},
      {dir.at("missing"), FileIO::ReadResult::MISSING, "", false, ""},
      {dir.mkdir("folder"), FileIO::ReadResult::NOT_A_FILE, "", false, "a folder"},
      {fifo, FileIO::ReadResult::NOT_A_FILE, "", false, "a FIFO"},
      {"/dev/zero", FileIO::ReadResult::NOT_A_FILE, "", false, "a device"},
  };
  OutputCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out = "stale";
    bool more = !c.more;
    const char* kind = "";
    EXPECT_EQ(FileIO::readFilePrefix(c.path, 8, &out, &more, nullptr, &kind), c.result);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(more, c.more);
    EXPECT_EQ(std::string(kind), c.kind);
  }
  EXPECT_EQ(capture.finish().out, "");
  EXPECT_FALSE(guard.stop()) << "the read waited for a writer";
}

TEST(FileIO, AtomicWritesReplaceWholeOrNotAtAllAndLeaveNoTemporary) {
  test::ScratchDir dir;
  const std::string path = dir.write("target", "old");
  std::string error;
  ASSERT_TRUE(FileIO::writeAtomically(path, std::string("new"), 0600, &error)) << error;
  EXPECT_EQ(test::slurp(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A writer that fails half way leaves the old bytes and no temporary.
  EXPECT_FALSE(FileIO::writeAtomically(
      path, [](std::FILE* f) { return std::fputs("half", f) >= 0 && false; }, 0600, &error));
  EXPECT_EQ(test::slurp(path), "new");
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(FileIO::writeAtomically(dir.at("no-such-folder/x"), std::string("x"), 0600, &error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
  EXPECT_FALSE(FileIO::writeAtomically(dir.path() + "/", std::string("x"), 0600, &error));
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace host
}  // namespace vane
