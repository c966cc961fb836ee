#pragma once
// Work that another thread hands to the main thread, whichever director runs
// when the work comes due. A thread holding a scheduler of its own would
// reach a freed one once that director ends; this queue follows the
// director: it runs what it holds at the end of the next update of the
// running director's scheduler, and keeps it across a director's end until
// the next director is made. Nothing queued is dropped.
#include <functional>

namespace vane {

class Scheduler;

class MainThreadQueue {
 public:
  // Any thread may call this.
  static void perform(std::function<void()> function);
  // The number of functions waiting (for tests).
  static size_t pendingCount();

  // The director's own calls: the scheduler it ticks from now on, and the
  // scheduler it is about to free. Main thread.
  static void attach(Scheduler* scheduler);
  static void detach(Scheduler* scheduler);

 private:
  static void runPending();
};

}  // namespace vane
