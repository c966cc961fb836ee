#pragma once
// Time-driven callbacks on the main thread, advanced once per frame by the
// director: per-frame updates ordered by priority, timers per target, and a
// queue of functions that any thread may hand to the main thread.
#include <atomic>
#include <climits>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/foundation/Ref.h"

namespace vane {

class Scheduler;
struct RefArray;

// A member function of a reference-counted target, called with a time in seconds.
using SelSchedule = void (Ref::*)(float);
using SchedulerFunc = std::function<void(float)>;

// Turns `&Target::method` into a selector.
template <class T>
inline SelSchedule selectorOf(void (T::*method)(float)) {
  return static_cast<SelSchedule>(method);
}

// One scheduled timer; owned by its target's timer list in the scheduler.
class Timer : public Ref {
 public:
  // Sets the timing; the first update after this only starts the count.
  void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);

  // Advances by `dt` and fires when due; a finished timer cancels itself.
  void update(float dt);

  float getInterval() const { return _interval; }
  // An interval (or delay) that is not a finite number lasts as 0 does, as
  // an action's duration would: one the timer could never reach would leave
  // it scheduled forever.
  void setInterval(float interval);
  float getElapsed() const { return _elapsed; }
  unsigned int getTimesExecuted() const { return _timesExecuted; }
  unsigned int getRepeat() const { return _repeat; }
  float getDelay() const { return _delay; }
  bool isRunForever() const { return _runForever; }

  // Runs the callback with the accumulated elapsed time.
  virtual void trigger(float elapsed) = 0;
  // Removes this timer from its scheduler.
  virtual void cancel() = 0;

 protected:
  Timer();

  Scheduler* _scheduler;
  float _elapsed;
  bool _runForever;
  bool _useDelay;
  unsigned int _timesExecuted;
  unsigned int _repeat;
  float _delay;
  float _interval;
};

class TimerTargetSelector : public Timer {
 public:
  TimerTargetSelector();
  bool initWithSelector(Scheduler* scheduler, SelSchedule selector, Ref* target, float seconds,
                        unsigned int repeat, float delay);
  SelSchedule getSelector() const { return _selector; }
  Ref* getTarget() const { return _target; }

  void trigger(float elapsed) override;
  void cancel() override;

 private:
  Ref* _target;  // not retained
  SelSchedule _selector;
};

class TimerTargetCallback : public Timer {
 public:
  TimerTargetCallback();
  bool initWithCallback(Scheduler* scheduler, const SchedulerFunc& callback, void* target,
                        const std::string& key, float seconds, unsigned int repeat, float delay);
  const SchedulerFunc& getCallback() const { return _callback; }
  const std::string& getKey() const { return _key; }
  void* getTarget() const { return _target; }

  void trigger(float elapsed) override;
  void cancel() override;

 private:
  void* _target;
  SchedulerFunc _callback;
  std::string _key;
};

struct UpdateListEntry;
struct UpdateHashEntry;
struct TimerHashEntry;

class Scheduler : public Ref {
 public:
  // A repeat count that never runs out.
  static constexpr unsigned int kRepeatForever = 0xFFFFFFFEu;
  // The priority that runs before every other per-frame update.
  static constexpr int kPriorityLowest = INT_MIN;

  Scheduler();
  ~Scheduler() override;

  float getTimeScale() const { return _timeScale; }
  // Scales every delta handed to updates and timers; 1.0 leaves them as they are.
  // A scale that is not a finite number >= 0 is refused with one line: it
  // would stop every timer and action for good.
  void setTimeScale(float timeScale);

  // Advances everything by `dt` seconds; called once per frame on the main
  // thread. Called again from inside one of its callbacks, it is refused with
  // one line. The scheduler keeps itself until the step ends.
  void update(float dt);

  // Per-frame updates. Lower priorities run first; equal ones in the order
  // scheduled. Scheduling a target that has one keeps that one; during an
  // update, a target's update removed and then scheduled again is replaced by
  // the new callback when the update ends.
  void schedulePerFrame(const SchedulerFunc& callback, void* target, int priority, bool paused);
  // A reference-counted target is held for each call: its update may let go
  // of its last reference (a node taking itself out) and go on.
  template <class T>
  void scheduleUpdate(T* target, int priority, bool paused) {
    schedulePerFrame(
        [target](float dt) {
          if constexpr (std::is_base_of<Ref, T>::value) {
            RefHold hold(target);
            target->update(dt);
          } else {
            target->update(dt);
          }
        },
        target, priority, paused);
  }
  // Removes the target's per-frame update (during an update: at the end of it).
  void unscheduleUpdate(void* target);

  // Timers. `interval` 0 fires every frame; `repeat` n fires n + 1 times
  // (kRepeatForever: until removed); the first shot waits `delay` when it is
  // positive. Scheduling an existing selector or key again only changes its interval.
  void scheduleSelector(SelSchedule selector, Ref* target, float interval, unsigned int repeat, float delay,
                        bool paused);
  void scheduleSelectorForever(SelSchedule selector, Ref* target, float interval, bool paused);
  void scheduleCallback(const SchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                        float delay, bool paused, const std::string& key);
  void scheduleCallback(const SchedulerFunc& callback, void* target, float interval, bool paused,
                        const std::string& key);
  void unscheduleSelector(SelSchedule selector, Ref* target);
  void unscheduleCallback(const std::string& key, void* target);
  // Removes this very timer of the target, when it is still scheduled. A
  // finished timer cancels itself so: its callback may have removed it and
  // scheduled a new one under the same selector or key, which must stay.
  void unscheduleTimer(Timer* timer, void* target);

  bool isScheduled(SelSchedule selector, Ref* target) const;
  bool isScheduled(const std::string& key, void* target) const;

  // Removes the target's timers and its per-frame update.
  void unscheduleAllForTarget(void* target);
  // Removes every timer, and the per-frame updates of at least `minPriority`.
  void unscheduleAllWithMinPriority(int minPriority);
  void unscheduleAll();

  // Paused targets keep their timers' elapsed time and skip their updates.
  void pauseTarget(void* target);
  void resumeTarget(void* target);
  bool isTargetPaused(void* target) const;

  // Queues `function` to run on the main thread at the end of the next
  // update. The one operation that any thread may call.
  void performFunctionInMainThread(const std::function<void()>& function);

 private:
  void removeHashElement(TimerHashEntry* element);
  void removeUpdateFromHash(UpdateListEntry* entry);
  void priorityIn(UpdateListEntry** list, const SchedulerFunc& callback, void* target, int priority, bool paused);
  void appendIn(UpdateListEntry** list, const SchedulerFunc& callback, void* target, bool paused);
  void removeTimerAt(TimerHashEntry* element, int64_t index);
  TimerHashEntry* timersFor(void* target, bool paused);
  void runQueuedFunctions();
  // The body of update.
  void step(float dt);

  float _timeScale;
  UpdateListEntry* _updatesNegList;
  UpdateListEntry* _updates0List;
  UpdateListEntry* _updatesPosList;
  UpdateHashEntry* _hashForUpdates;
  TimerHashEntry* _hashForTimers;
  TimerHashEntry* _currentTarget;
  bool _currentTargetSalvaged;
  bool _updateHashLocked;
  // From the start of update to its end, the releases it deferred included.
  bool _updating;

  std::vector<std::function<void()>> _functionsToPerform;
  std::mutex _performMutex;
  // Lets the tick see an empty queue without taking the mutex.
  std::atomic<size_t> _functionsQueued;
};

}  // namespace vane
