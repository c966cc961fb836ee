// A program may exit from inside a manager's step (a quit button whose
// timer calls exit()): what the step was holding back is let go on the way
// out, and destructors that call back into a manager then end cleanly.
// Each exit runs in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/DeferredRelease.h"
#include "engine/foundation/Scheduler.h"

namespace vane {
namespace {

// Captured by a timer's function: when the function goes, it calls back
// into the scheduler many times over (each call lets go of another
// function, held back again while the step is open).
struct CallsBack {
  Scheduler* scheduler = nullptr;
  ~CallsBack() {
    for (int i = 0; i < 100; ++i) {
      const std::string key = "more" + std::to_string(i);
      scheduler->scheduleCallback([](float) {}, this, 1.0f, false, key);
      scheduler->unscheduleCallback(key, this);
    }
    std::fprintf(stderr, "released on the way out\n");
  }
};

TEST(ExitInsideStepTest, ExitFromATimerReleasesWhatTheStepHeld) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EXIT(
        {
          auto* scheduler = new Scheduler();
          auto probe = std::make_shared<CallsBack>();
          probe->scheduler = scheduler;
          int target = 0;
          scheduler->scheduleCallback([probe](float) {}, &target, 1.0f, false, "holder");
          probe.reset();
          // A value a manager hands over as it lets go of it (a removed
          // callback), whose destructor calls back in as well.
          auto second = std::make_shared<CallsBack>();
          second->scheduler = scheduler;
          std::function<void()> handedOver = [second] {};
          second.reset();
          scheduler->scheduleCallback(
              [scheduler, &target, &handedOver](float) {
                // Let go of the holder inside the step: it waits there.
                scheduler->unscheduleCallback("holder", &target);
                DeferredRelease::destroy(std::move(handedOver));
                std::exit(0);
              },
              scheduler, 0.0f, false, "quit");
          for (int frame = 0; frame < 10; ++frame) scheduler->update(1.0f / 60);
          std::exit(3);  // the quit timer never ran
        },
        ::testing::ExitedWithCode(0), "released on the way out\n(.*\n)*released on the way out");
  }
}

}  // namespace
}  // namespace vane
