// Logging from another thread while the main thread makes and ends
// directors, their consoles forwarding the log: the line goes to the console
// of a director that is whole, never to one being made or gone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/foundation/Console.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ReleasePool.h"

namespace vane {
namespace {

TEST(LogThreads, AnyThreadLogsWhileDirectorsComeAndGo) {
  std::atomic<bool> done{false};
  std::atomic<int> lines{0};
  testing::internal::CaptureStdout();
  std::thread logger([&] {
    while (!done) {
      log("from the worker %d", lines.load());
      ++lines;
    }
  });
  for (int round = 0; round < 12; ++round) {
    Director* director = Director::getInstance();
    Console* console = director->getConsole();
    ASSERT_TRUE(console->listenOnPort(0));
    console->runLine(-1, "debugmsg on");
    ASSERT_TRUE(console->isForwardingDebugStrings());
    // Give the worker time to hand this console a few lines.
    for (const int seen = lines.load(); lines.load() < seen + 20;) std::this_thread::yield();
    director->end();
    director->mainLoop();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(Director::peekInstance(), nullptr);
  }
  done = true;
  logger.join();
  testing::internal::GetCapturedStdout();
  EXPECT_GT(lines.load(), 12 * 20);
}

}  // namespace
}  // namespace vane
