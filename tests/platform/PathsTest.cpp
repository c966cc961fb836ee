#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "engine/platform/host/Bundle.h"
#include "engine/platform/host/OutputCapture.h"
#include "engine/platform/host/Paths.h"
#include "support/FifoWriterGuard.h"
#include "support/ScratchDir.h"

namespace vane {
namespace host {
namespace {

using test::ScopedEnv;
using test::ScratchDir;

unsigned modeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(Paths, XdgFoldersAreCreatedPrivateUnderTheirVariables) {
  ScratchDir home;
  struct Case {
    const char* variable;
    std::string (*dir)();
  };
  const Case cases[] = {
      {"XDG_DATA_HOME", &Paths::writableDir},
      {"XDG_CONFIG_HOME", &Paths::preferencesDir},
      {"XDG_CACHE_HOME", &Paths::cacheDir},
      {"XDG_STATE_HOME", &Paths::stateDir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    const std::string base = home.at(std::string(c.variable) + "/nested");
    ScopedEnv env(c.variable, base.c_str());
    const std::string dir = c.dir();
    EXPECT_EQ(dir, base + "/dotvane/");
    EXPECT_EQ(modeOf(dir), 0700u);
  }
}

TEST(Paths, RelativeOrMissingXdgValuesFallBackToHome) {
  ScratchDir home;
  ScopedEnv homeEnv("HOME", home.path().c_str());
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    ScopedEnv data("XDG_DATA_HOME", value);
    ScopedEnv config("XDG_CONFIG_HOME", value);
    EXPECT_EQ(Paths::writableDir(), home.path() + "/.local/share/dotvane/");
    EXPECT_EQ(Paths::preferencesDir(), home.path() + "/.config/dotvane/");
  }
}

// A folder that cannot be made (its place is a file, or a symlink loop)
// is said once, however often it is asked for, naming it and what is not
// kept; nothing is to be written there.
TEST(Paths, AFolderThatCannotBeMadeIsSaidOnceAndNotHandedOut) {
  ScratchDir home;
  ScopedEnv env;
  const std::string file = home.write("a-file", "x");
  const std::string loop = home.at("loop");
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  struct Case {
    const char* variable;
    std::string base;
    std::string (*dir)();
    const char* outcome;
  } cases[] = {
      {"XDG_CONFIG_HOME", file, &Paths::preferencesDir, "the preferences and the round being played are not kept"},
      {"XDG_STATE_HOME", loop, &Paths::stateDir, "the analytics log is not kept"},
      {"XDG_PICTURES_DIR", file + "/Pictures", &Paths::picturesDir, "shared pictures are not written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    env.set(c.variable, c.base.c_str());
    OutputCapture capture;
    for (int ask = 0; ask < 3; ++ask) EXPECT_EQ(c.dir(), "");
    const std::string out = capture.finish().out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find(c.base), std::string::npos) << out;
    EXPECT_NE(out.find(c.outcome), std::string::npos) << out;
  }
}

// The user-dirs file is read without waiting: a FIFO in its place is
// refused at once and the pictures go to the home's folder.
TEST(Paths, AUserDirsFileThatIsAFifoIsNotWaitedOn) {
  ScratchDir home;
  ScopedEnv env;
  env.set("HOME", home.path().c_str());
  env.set("XDG_CONFIG_HOME", home.mkdir("config").c_str());
  env.set("XDG_PICTURES_DIR", nullptr);
  const std::string fifo = home.at("config/user-dirs.dirs");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  test::FifoWriterGuard guard(fifo);
  EXPECT_EQ(Paths::picturesDir(), home.at("Pictures"));
  EXPECT_FALSE(guard.stop()) << "the read waited for a writer";
}

TEST(Bundle, ResourceRootFollowsTheEnvironmentAndEndsWithSlash) {
  ScratchDir dir;
  const std::string resources = dir.mkdir("res");
  {
    const std::string withSlash = resources + "/";
    ScopedEnv env("DOTVANE_RESOURCES", withSlash.c_str());
    EXPECT_EQ(Bundle::resourceRoot(), resources + "/");
  }
  {
    ScopedEnv env("DOTVANE_RESOURCES", resources.c_str());
    EXPECT_EQ(Bundle::resourceRoot(), resources + "/");
  }
  {
    // A named folder that is missing is not quietly replaced by another.
    const std::string missing = dir.at("missing");
    ScopedEnv env("DOTVANE_RESOURCES", missing.c_str());
    EXPECT_EQ(Bundle::resourceRoot(), "");
  }
}

}  // namespace
}  // namespace host
}  // namespace vane
