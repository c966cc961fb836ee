// Work other threads hand to the main thread follows the director: it runs
// in the running director's scheduler update, waits while none runs, and is
// not lost with a director ended before it ran.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/MainThreadQueue.h"
#include "engine/foundation/Scheduler.h"

namespace vane {
namespace {

void endDirector() {
  Director* director = Director::getInstance();
  director->end();
  director->mainLoop();
}

void tick() { Director::getInstance()->getScheduler()->update(1.0f / 60); }

TEST(MainThreadQueueTest, WorkOutlivesTheDirectorItWasPostedTo) {
  int ran = 0;
  Director::getInstance();
  MainThreadQueue::perform([&ran] { ++ran; });
  endDirector();  // before its update ran the work
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(MainThreadQueue::pendingCount(), 1u);
  MainThreadQueue::perform([&ran] { ran += 10; });  // no director at all
  EXPECT_EQ(ran, 0);
  tick();  // a new director's first update
  EXPECT_EQ(ran, 11);
  EXPECT_EQ(MainThreadQueue::pendingCount(), 0u);
  tick();
  EXPECT_EQ(ran, 11) << "each function runs once";
  MainThreadQueue::perform(nullptr);
  EXPECT_EQ(MainThreadQueue::pendingCount(), 0u);
}

// A function queued by a queued function waits for the next update.
TEST(MainThreadQueueTest, WorkQueuedWhileRunningWaitsForTheNextUpdate) {
  int outer = 0, inner = 0;
  MainThreadQueue::perform([&] {
    ++outer;
    MainThreadQueue::perform([&inner] { ++inner; });
  });
  tick();
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 0);
  tick();
  EXPECT_EQ(inner, 1);
}

// Senders hand work over while the main thread ends and makes directors
// between its updates: every function runs once, on the main thread, in
// each sender's order.
TEST(MainThreadQueueThreads, EveryFunctionRunsOnceWhileDirectorsComeAndGo) {
  constexpr int kSenders = 3;
  constexpr int kPerSender = 1500;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::vector<int>> received(kSenders);  // main thread only
  int offThread = 0;
  std::atomic<int> sendersDone{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kPerSender; ++i) {
        MainThreadQueue::perform([&, s, i] {
          if (std::this_thread::get_id() != mainThread) ++offThread;
          received[s].push_back(i);
        });
        if (i % 100 == 0) std::this_thread::yield();
      }
      sendersDone.fetch_add(1);
    });
  }
  for (int round = 0; sendersDone.load() < kSenders; ++round) {
    if (round % 5 == 4) endDirector();
    tick();
  }
  for (std::thread& t : senders) t.join();
  tick();
  EXPECT_EQ(offThread, 0);
  for (int s = 0; s < kSenders; ++s) {
    ASSERT_EQ(received[s].size(), static_cast<size_t>(kPerSender)) << "sender " << s;
    for (int i = 0; i < kPerSender; ++i) ASSERT_EQ(received[s][i], i) << "sender " << s;
  }
}

}  // namespace
}  // namespace vane
