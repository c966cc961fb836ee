#include "engine/foundation/MainThreadQueue.h"

#include <mutex>
#include <vector>

#include "engine/foundation/Scheduler.h"

namespace vane {
namespace {

struct State {
  std::mutex lock;
  std::vector<std::function<void()>> pending;
  Scheduler* scheduler = nullptr;
  // A run of the queue is waiting in `scheduler`'s own queue.
  bool posted = false;
};

// Never destroyed: a thread may still hand work over while the process exits.
State& state() {
  static State* s = new State();
  return *s;
}

}  // namespace

void MainThreadQueue::perform(std::function<void()> function) {
  if (!function) return;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  s.pending.push_back(std::move(function));
  // The scheduler cannot go while the lock is held: detach takes it first.
  if (s.scheduler && !s.posted) {
    s.posted = true;
    s.scheduler->performFunctionInMainThread(&MainThreadQueue::runPending);
  }
}

size_t MainThreadQueue::pendingCount() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.pending.size();
}

void MainThreadQueue::attach(Scheduler* scheduler) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  s.scheduler = scheduler;
  s.posted = false;
  if (s.scheduler && !s.pending.empty()) {
    s.posted = true;
    s.scheduler->performFunctionInMainThread(&MainThreadQueue::runPending);
  }
}

void MainThreadQueue::detach(Scheduler* scheduler) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  if (s.scheduler != scheduler) return;
  // A run posted there never happens: the next attach posts again.
  s.scheduler = nullptr;
  s.posted = false;
}

void MainThreadQueue::runPending() {
  std::vector<std::function<void()>> due;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    due.swap(s.pending);
    s.posted = false;
  }
  // Outside the lock: a function may queue more, which wait for the next update.
  for (const std::function<void()>& function : due) function();
}

}  // namespace vane
