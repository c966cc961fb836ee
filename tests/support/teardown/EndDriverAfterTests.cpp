// Linked into every test program: in builds that check for leaks at exit,
// the GL driver is ended after the last test, so its worker threads are
// joined before the leak check stops and scans the threads (a thread of the
// driver still running there has crashed the checker). The thread sanitizer
// checks no leaks, and sees the driver's own teardown of its queues as a
// race, so there the driver is left to the end of the process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>

#include "support/GLTestContext.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)

// Ending the display unloads the driver; what it keeps for the life of the
// process would then be reported with stacks nobody can read, beyond the
// reach of the driver's suppressions. Loaded driver modules stay mapped.
int keepDriverLoaded(struct dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name && (std::strstr(name, "/dri/") || std::strstr(name, "libgallium"))) {
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return 0;
}

class EndDriverAfterTests : public ::testing::Environment {
 public:
  void TearDown() override {
    dl_iterate_phdr(keepDriverLoaded, nullptr);
    vane::test::endSharedGL();
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new EndDriverAfterTests);

#endif

}  // namespace
