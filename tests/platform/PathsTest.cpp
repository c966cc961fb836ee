#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/platform/host/Bundle.h"
#include "engine/platform/host/Paths.h"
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
