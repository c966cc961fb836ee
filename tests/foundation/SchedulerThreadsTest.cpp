#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/foundation/Scheduler.h"

namespace vane {
namespace {

// Other threads hand work to the main thread while it keeps ticking; every
// function runs exactly once, on the ticking thread, in each sender's order.
TEST(SchedulerThreads, FunctionsQueuedFromOtherThreadsRunOnTheTickingThread) {
  constexpr int kSenders = 4;
  constexpr int kPerSender = 2000;
  auto* scheduler = new Scheduler();
  const std::thread::id mainThread = std::this_thread::get_id();
  // Touched only by queued functions, hence only by this thread.
  std::vector<std::vector<int>> received(kSenders);
  int offThread = 0;
  std::atomic<int> sendersDone{0};

  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kPerSender; ++i) {
        scheduler->performFunctionInMainThread([&, s, i] {
          if (std::this_thread::get_id() != mainThread) ++offThread;
          received[s].push_back(i);
        });
      }
      sendersDone.fetch_add(1);
    });
  }
  while (sendersDone.load() < kSenders) scheduler->update(1.0f / 60);
  for (std::thread& t : senders) t.join();
  scheduler->update(1.0f / 60);

  EXPECT_EQ(offThread, 0);
  for (int s = 0; s < kSenders; ++s) {
    ASSERT_EQ(received[s].size(), static_cast<size_t>(kPerSender));
    for (int i = 0; i < kPerSender; ++i) ASSERT_EQ(received[s][i], i);
  }
  scheduler->release();
}

// A queued function may queue more from inside the tick while other threads
// add too; nothing deadlocks and the late arrivals wait for the next tick.
TEST(SchedulerThreads, QueuingFromAQueuedFunctionWhileOthersQueue) {
  auto* scheduler = new Scheduler();
  int chained = 0;
  std::atomic<int> fromThread{0};
  std::function<void()> chain = [&] {
    if (++chained < 200) scheduler->performFunctionInMainThread(chain);
  };
  scheduler->performFunctionInMainThread(chain);
  std::thread sender([&] {
    for (int i = 0; i < 500; ++i) scheduler->performFunctionInMainThread([&] { fromThread.fetch_add(1); });
  });
  for (int tick = 0; tick < 200; ++tick) {
    int before = chained;
    scheduler->update(0);
    EXPECT_LE(chained, before + 1);
  }
  sender.join();
  scheduler->update(0);
  EXPECT_EQ(chained, 200);
  EXPECT_EQ(fromThread.load(), 500);
  scheduler->release();
}

}  // namespace
}  // namespace vane
