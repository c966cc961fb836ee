/*
 * Tests the game's helpers: ranged random draws, device classes from screen size, decimal text,
 * file checks, alerts and the shared instance. generate_random_in_range draws from a source the
 * tests can replace. They install a scripted source, seed a repeatable one with seedRandomSource,
 * or go back to the system one with useSystemRandomSource. That source, the alert handler and the
 * visible-size source are process-wide, so each test that sets one clears or resets it before
 * later tests run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "game/RandomSource.h"
#include "game/Utils.h"

namespace {

// Each expect queues a range and the value to return for it, in order. finished holds only once
// every queued draw was asked for with its range, and problems gives the reason otherwise.
TEST(GenerateRandomInRange, PassesBoundsToTheSourceAndReturnsItsDraw) {
  ScriptedRandomSource script;
  script.expect(1, 2, 2);
  script.expect(0, 99, 85);
  script.expect(3, 10, 3);
  ScopedRandomSource scope(script);
  EXPECT_EQ(generate_random_in_range(1, 2), 2);
  EXPECT_EQ(generate_random_in_range(0, 99), 85);
  EXPECT_EQ(generate_random_in_range(3, 10), 3);
  EXPECT_TRUE(script.finished()) << script.problems();
}

TEST(GenerateRandomInRange, OneAndTwoComeAboutEquallyOften) {
  std::map<int, int> counts;
  // Each count is binomial with a standard deviation of sqrt(10000 x 0.25) = 50, so the margin of
  // 300 is six deviations.
  for (int i = 0; i < 10000; ++i) ++counts[generate_random_in_range(1, 2)];
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_NEAR(counts[1], 5000, 300);
  EXPECT_NEAR(counts[2], 5000, 300);
}

TEST(GenerateRandomInRange, StaysInsideEveryRangeTheGameUses) {
  const std::pair<int, int> ranges[] = {{0, 1}, {1, 2}, {0, 24}, {0, 99}, {3, 10}, {1, 1920}, {1410, 1920},
                                        {0, INT_MAX - 1}, {INT_MAX - 1, INT_MAX}};
  for (const auto& range : ranges) {
    // Every value is checked only when the range holds at most 100 of them. {0, 24} gives 25
    // slots, each hit well within 2000 draws, while {1, 1920} gives an empty vector and only
    // bounds are checked. Even {0, INT_MAX - 1} sizes to INT_MAX without overflowing.
    std::vector<bool> seen(range.second - range.first + 1 > 100 ? 0 : range.second - range.first + 1);
    for (int i = 0; i < 2000; ++i) {
      const int v = generate_random_in_range(range.first, range.second);
      ASSERT_GE(v, range.first);
      ASSERT_LE(v, range.second);
      if (!seen.empty()) seen[v - range.first] = true;
    }
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << range.first + int(i) << " never drawn";
  }
}

TEST(GenerateRandomInRange, ReseedingRepeatsTheSequence) {
  seedRandomSource(99u);
  std::vector<int> first;
  for (int i = 0; i < 20; ++i) first.push_back(generate_random_in_range(0, 1000));
  seedRandomSource(99u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(generate_random_in_range(0, 1000), first[i]);
  // Restores the system source so later tests, the fork test above all, don't draw from the seeded
  // sequence.
  useSystemRandomSource();
}

// The default draws come from the system's generator: two processes forked
// from the same one (so holding the same state) still draw their own numbers,
// where any seeded engine would repeat the same sequence in both.
TEST(GenerateRandomInRange, ForkedProcessesDrawTheirOwnNumbers) {
  // The child writes its 16 draws and leaves through _exit, so the test framework's exit handlers
  // don't run twice. Its status is 0 only if the whole text was written.
  auto drawInChild = [] {
    int fds[2];
    if (pipe(fds) != 0) return std::string("no pipe");
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      std::string drawn;
      for (int i = 0; i < 16; ++i) drawn += std::to_string(generate_random_in_range(0, 1000000)) + " ";
      const ssize_t written = write(fds[1], drawn.data(), drawn.size());
      _exit(written == static_cast<ssize_t>(drawn.size()) ? 0 : 1);
    }
    // The parent closes its write end before reading; otherwise read never sees end of file and
    // the loop blocks.
    close(fds[1]);
    std::string drawn;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) drawn.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // If fork failed, the read ends at once on the empty pipe and this check turns the result into
    // a message.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return std::string("the child failed");
    }
    return drawn;
  };
  generate_random_in_range(0, 1);  // whatever state the source keeps exists before the forks
  const std::string first = drawInChild();
  const std::string second = drawInChild();
  // Counting 16 separators proves each result is a list of draws and not an error text before the
  // two are compared.
  ASSERT_EQ(std::count(first.begin(), first.end(), ' '), 16) << first;
  ASSERT_EQ(std::count(second.begin(), second.end(), ' '), 16) << second;
  EXPECT_NE(first, second);
}

// 32 bits read as a signed integer become min + |r rem n| (n = max + 1 - min,
// the remainder truncating), so negative draws land in the range too.
TEST(GenerateRandomInRange, BitsAreFoldedByTheirSignedRemainder) {
  struct Case {
    int32_t bits;
    int min, max;
    int folded;
  };
  // Traced: -7 into [0, 2] has n = 3 and -7 rem 3 = -1, giving 0 + 1. -401 into [100, 500] has n =
  // 401 and remainder 0, giving 100, while -400 keeps -400, giving 500. INT32_MIN into [0, INT_MAX
  // - 1] has n = INT_MAX and remainder -1, giving 1.
  const Case cases[] = {
      {7, 0, 2, 1},          {-7, 0, 2, 1},          {-5, 3, 10, 8},
      {6, 1, 2, 1},          {-1, 100, 500, 101},    {INT32_MIN, 0, 1, 0},
      {INT32_MAX, 0, INT_MAX - 1, 0}, {INT32_MIN, 0, INT_MAX - 1, 1}, {INT32_MIN, INT_MAX - 1, INT_MAX, INT_MAX - 1},
      {-401, 100, 500, 100}, {-400, 100, 500, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " into [" << c.min << ", " << c.max << "]");
    EXPECT_EQ(foldIntoRange(c.bits, c.min, c.max), c.folded);
  }
}

TEST(GenerateRandomInRangeDeathTest, BadBoundsEndTheProcessNamingTheCheck) {
  // The threadsafe style runs each death check in a freshly started copy of the test binary rather
  // than a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The first call fails the min check; (0, 0) passes it but fails max > min, as does (5, 3). The
  // parentheses are escaped because the pattern is a regular expression.
  EXPECT_DEATH(generate_random_in_range(-1, 3), "generate_random_in_range \\(min >= 0\\) at Classes/Utils:83");
  EXPECT_DEATH(generate_random_in_range(0, 0),
               "generate_random_in_range \\(max >= 0 && max > min\\) at Classes/Utils:84");
  EXPECT_DEATH(generate_random_in_range(5, 3), "Classes/Utils:84");
}

TEST(SeededRandomSource, DrawsStayInTheirRangeReachEveryValueAndRepeatPerSeed) {
  struct Case {
    int min, max;
    bool everyValue;  // small enough that 4000 draws must hit each value
  };
  // Only [0, 1], [3, 4] and [100, 120], at most 21 values, are small enough that 4000 draws must
  // reach all of them.
  const Case cases[] = {{0, 1, true}, {3, 4, true}, {100, 120, true}, {0, 2147483647, false}, {7, 1000000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << "]");
    SeededRandomSource a(12345u);
    SeededRandomSource b(12345u);
    SeededRandomSource other(54321u);
    std::set<int> seen;
    int differ = 0;
    for (int i = 0; i < 4000; ++i) {
      const int v = a.nextInRange(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LE(v, c.max);
      ASSERT_EQ(b.nextInRange(c.min, c.max), v);
      if (other.nextInRange(c.min, c.max) != v) ++differ;
      seen.insert(v);
    }
    if (c.everyValue) {
      EXPECT_EQ(seen.size(), static_cast<size_t>(c.max - c.min + 1));
    }
    EXPECT_GT(differ, 0);
    EXPECT_GT(seen.size(), 1u);
  }
}

TEST(ScriptedRandomSource, ReportsDrawsOutsideTheScript) {
  ScriptedRandomSource script;
  script.expect(0, 4, 1);
  script.push(7);
  // A mismatched range still returns the scripted 1; the 7 is returned though outside [1, 2]; an
  // exhausted script returns 0. Each is recorded as a problem.
  EXPECT_EQ(script.nextInRange(0, 3), 1);  // wrong range
  EXPECT_EQ(script.nextInRange(1, 2), 7);  // value outside the range
  EXPECT_EQ(script.nextInRange(0, 9), 0);  // script ran out
  EXPECT_FALSE(script.finished());
  EXPECT_NE(script.problems().find("expected [0, 4]"), std::string::npos);
  EXPECT_NE(script.problems().find("scripted 7 outside [1, 2]"), std::string::npos);
  EXPECT_NE(script.problems().find("ran out"), std::string::npos);
  const std::vector<ScriptedRandomSource::Range> asked = {{0, 3}, {1, 2}, {0, 9}};
  EXPECT_EQ(script.requests(), asked);
}

TEST(DeviceClass, VisibleSizeTable) {
  struct Case {
    float width, height;
    int expected;
  };
  // Sizes are portrait only: swapped sides give 0. 1080.9 still counts as 1080 while 1619.6 misses
  // 1620, so fractions are dropped, not rounded.
  const Case cases[] = {
      {1080, 1620, 1}, {1080, 1632, 2}, {1080, 1728, 3},   {1080, 1776, 3},     {1080, 1800, 3},
      {1536, 2048, 4}, {1080, 1920, 0}, {1080.9f, 1620, 1}, {1080, 1619.6f, 0}, {1620, 1080, 0},
      {2048, 1536, 0}, {1536, 1620, 0}, {0, 0, 0},          {1080, 2048, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utils::deviceClassForVisibleSize(c.width, c.height), c.expected) << c.width << " x " << c.height;
}

TEST(DeviceClass, ReadsTheVisibleSizeFromItsSource) {
  // Relies on no earlier test having left a size source installed.
  EXPECT_EQ(Utils::getDeviceClass(), 0);  // no size known yet
  Utils::setVisibleSizeSource([](float& w, float& h) { w = 1536.4f, h = 2048.9f; });
  EXPECT_EQ(Utils::getDeviceClass(), 4);
  Utils::setVisibleSizeSource(nullptr);
  EXPECT_EQ(Utils::getDeviceClass(), 0);
}

TEST(UtilsText, ToStringIsTheDecimalText) {
  const std::pair<int, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-42, "-42"}, {1234567, "1234567"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
  for (const auto& c : cases) EXPECT_EQ(Utils::to_string(c.first), c.second);
}

TEST(UtilsFiles, IsFileExistOnlyForReadableRegularFiles) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps concurrent runs apart. EXPECT failures don't return,
  // so remove_all still runs.
  const fs::path dir = fs::temp_directory_path() / ("dotvane_utils_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "237.png";
  std::ofstream(file) << "x";
  const fs::path empty = dir / "empty";
  std::ofstream{empty};

  EXPECT_TRUE(Utils::isFileExist(file.string()));
  // An empty regular file counts; a directory and an empty path don't.
  EXPECT_TRUE(Utils::isFileExist(empty.string()));
  EXPECT_FALSE(Utils::isFileExist((dir / "missing.png").string()));
  EXPECT_FALSE(Utils::isFileExist(dir.string()));
  EXPECT_FALSE(Utils::isFileExist(""));
  fs::remove_all(dir);
}

TEST(UtilsAlert, GoesToTheHandlerOrThePlatformAlert) {
  std::vector<std::string> shown;
  Utils::setAlertHandler([&](const std::string& m) { shown.push_back(m); });
  Utils::alert("New best: 12");
  Utils::setAlertHandler(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"New best: 12"});

  // Headless, the platform alert is a log line under its title.
  testing::internal::CaptureStdout();
  Utils::alert("100% done");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "vane: Congratulations!: 100% done\n");
}

// A one-shot handler clears itself, then reads what it captured: the call
// runs on a copy, so its captures live until it returns.
TEST(UtilsAlert, AOneShotHandlerMayClearItselfAndStillUseItsCaptures) {
  std::vector<std::string> shown;
  auto prefix = std::make_shared<std::string>("once: ");
  Utils::setAlertHandler([prefix, &shown](const std::string& m) {
    Utils::setAlertHandler(nullptr);
    shown.push_back(*prefix + m);
  });
  // From here on, the handler's captured copy is the only owner of the string, so it stays alive
  // only as long as the handler it belongs to.
  prefix.reset();
  Utils::alert("a");
  Utils::alert("b");  // to the platform alert, a log line
  EXPECT_EQ(shown, std::vector<std::string>{"once: a"});
}

TEST(UtilsInstance, IsOneLivingReferenceCountedObject) {
  Utils* a = Utils::getInstance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, Utils::getInstance());
  // A count of 1 shows every caller shares one object that nothing else has retained.
  EXPECT_EQ(a->getReferenceCount(), 1u);
}

}  // namespace
