#include "engine/foundation/Scheduler.h"

#include <cmath>
#include <cstdlib>

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/DeferredRelease.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/RefArray.h"

// The hash tables cannot continue without memory; end the process as the
// rest of the engine does.
#define uthash_fatal(msg) \
  do {                    \
    vane::log("%s", msg); \
    std::exit(-1);        \
  } while (0)
#include <uthash.h>
#include <utlist.h>

namespace vane {

struct UpdateListEntry {
  UpdateListEntry* prev;
  UpdateListEntry* next;
  SchedulerFunc callback;
  void* target;
  int priority;
  bool paused;
  bool markedForDeletion;
  // Scheduled again after it was removed during the update: takes the
  // entry's place when the update ends.
  bool replaced;
  SchedulerFunc replacement;
  int replacementPriority;
  bool replacementPaused;
};

struct UpdateHashEntry {
  UpdateListEntry** list;  // the list that holds the entry
  UpdateListEntry* entry;
  void* target;
  UT_hash_handle hh;
};

struct TimerHashEntry {
  RefArray* timers;
  void* target;
  int64_t timerIndex;
  Timer* currentTimer;
  bool paused;
  UT_hash_handle hh;
};

namespace {

// The position of the first selector timer (or callback timer) that
// matches in `element`'s list; -1 when there is none.
int64_t indexOfSelector(const TimerHashEntry* element, SelSchedule selector) {
  for (int64_t i = 0; i < element->timers->count; ++i) {
    auto* timer = dynamic_cast<TimerTargetSelector*>(element->timers->items[i]);
    if (timer && timer->getSelector() == selector) return i;
  }
  return -1;
}

int64_t indexOfCallback(const TimerHashEntry* element, const std::string& key) {
  for (int64_t i = 0; i < element->timers->count; ++i) {
    auto* timer = dynamic_cast<TimerTargetCallback*>(element->timers->items[i]);
    if (timer && timer->getKey() == key) return i;
  }
  return -1;
}

// Takes every timer out of `timers` and owes each its release.
void handOverAll(RefArray* timers) {
  for (int64_t i = 0; i < timers->count; ++i) DeferredRelease::release(timers->items[i]);
  timers->count = 0;
}

// The list takes over the new timer's only reference.
void appendTimer(TimerHashEntry* element, Timer* timer) {
  refArrayEnsureExtraCapacity(element->timers, 1);
  refArrayAppendObject(element->timers, timer);
  timer->release();
}

}  // namespace

// Timer

Timer::Timer()
    : _scheduler(nullptr),
      _elapsed(-1),
      _runForever(false),
      _useDelay(false),
      _timesExecuted(0),
      _repeat(0),
      _delay(0),
      _interval(0) {}

namespace {
float finiteOrZero(float seconds) { return std::isfinite(seconds) ? seconds : 0.0f; }
}  // namespace

void Timer::setInterval(float interval) { _interval = finiteOrZero(interval); }

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
  _elapsed = -1;
  _interval = finiteOrZero(seconds);
  delay = finiteOrZero(delay);
  _delay = delay;
  _useDelay = delay > 0.0f;
  _repeat = repeat;
  _runForever = repeat == Scheduler::kRepeatForever;
  _timesExecuted = 0;
}

void Timer::update(float dt) {
  if (_elapsed == -1) {
    // The frame the timer was scheduled in does not count.
    _elapsed = 0;
    _timesExecuted = 0;
    return;
  }
  _elapsed += dt;

  if (_runForever && !_useDelay) {
    if (_elapsed >= _interval) {
      trigger(_elapsed);
      _elapsed = 0;
    }
    return;
  }

  if (_useDelay) {
    if (_elapsed >= _delay) {
      trigger(_elapsed);
      // What ran past the delay counts towards the first interval.
      _elapsed -= _delay;
      ++_timesExecuted;
      _useDelay = false;
    }
  } else if (_elapsed >= _interval) {
    trigger(_elapsed);
    _elapsed = 0;
    ++_timesExecuted;
  }

  if (!_runForever && _timesExecuted > _repeat) cancel();
}

TimerTargetSelector::TimerTargetSelector() : _target(nullptr), _selector(nullptr) {}

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, SelSchedule selector, Ref* target,
                                           float seconds, unsigned int repeat, float delay) {
  _scheduler = scheduler;
  _target = target;
  _selector = selector;
  setupTimerWithInterval(seconds, repeat, delay);
  return true;
}

void TimerTargetSelector::trigger(float elapsed) {
  if (!_target || !_selector) return;
  // The method may take its target out of the tree (the last reference) and
  // go on in it.
  RefHold hold(_target);
  (_target->*_selector)(elapsed);
}

void TimerTargetSelector::cancel() { _scheduler->unscheduleTimer(this, _target); }

TimerTargetCallback::TimerTargetCallback() : _target(nullptr) {}

bool TimerTargetCallback::initWithCallback(Scheduler* scheduler, const SchedulerFunc& callback, void* target,
                                           const std::string& key, float seconds, unsigned int repeat,
                                           float delay) {
  _scheduler = scheduler;
  _target = target;
  _callback = callback;
  _key = key;
  setupTimerWithInterval(seconds, repeat, delay);
  return true;
}

void TimerTargetCallback::trigger(float elapsed) {
  // The callback may unschedule its own timer or schedule another in its place.
  callAsCopy(_callback, elapsed);
}

void TimerTargetCallback::cancel() { _scheduler->unscheduleTimer(this, _target); }

// Scheduler
//
// Every public call that takes timers or per-frame entries out of the books
// holds a DeferredRelease guard: the timers and callbacks it lets go of are
// released when the outermost guard ends, so no destructor (a capture's, a
// node's that unschedules itself) runs while the lists are walked or erased.

Scheduler::Scheduler()
    : _timeScale(1.0f),
      _updatesNegList(nullptr),
      _updates0List(nullptr),
      _updatesPosList(nullptr),
      _hashForUpdates(nullptr),
      _hashForTimers(nullptr),
      _currentTarget(nullptr),
      _currentTargetSalvaged(false),
      _updateHashLocked(false),
      _updating(false),
      _functionsQueued(0) {
  _functionsToPerform.reserve(30);
}

Scheduler::~Scheduler() {
  unscheduleAll();
  // Queued functions leave the books before they go, batch by batch: a
  // capture may queue more (dropped too) or unschedule as it goes.
  for (;;) {
    std::vector<std::function<void()>> dropped;
    {
      std::lock_guard<std::mutex> lock(_performMutex);
      if (_functionsToPerform.empty()) break;
      dropped.swap(_functionsToPerform);
      _functionsQueued.store(0, std::memory_order_release);
    }
  }
  // What those captures scheduled meanwhile goes too.
  unscheduleAll();
}

// Callers hold a DeferredRelease guard.
void Scheduler::removeHashElement(TimerHashEntry* element) {
  HASH_DEL(_hashForTimers, element);
  handOverAll(element->timers);
  refArrayFree(element->timers);
  delete element;
}

TimerHashEntry* Scheduler::timersFor(void* target, bool paused) {
  TimerHashEntry* element = nullptr;
  HASH_FIND_PTR(_hashForTimers, &target, element);
  if (!element) {
    element = new TimerHashEntry();
    element->target = target;
    element->timers = refArrayNew(10);
    element->timerIndex = 0;
    element->currentTimer = nullptr;
    element->paused = paused;
    HASH_ADD_PTR(_hashForTimers, target, element);
  }
  return element;
}

void Scheduler::scheduleSelector(SelSchedule selector, Ref* target, float interval, unsigned int repeat,
                                 float delay, bool paused) {
  if (!selector || !target) {
    log("Scheduler: scheduleSelector needs a selector and a target");
    return;
  }
  TimerHashEntry* element = timersFor(target, paused);
  const int64_t index = indexOfSelector(element, selector);
  if (index >= 0) {
    static_cast<Timer*>(element->timers->items[index])->setInterval(interval);
    return;
  }
  auto* timer = new TimerTargetSelector();
  timer->initWithSelector(this, selector, target, interval, repeat, delay);
  appendTimer(element, timer);
}

void Scheduler::scheduleSelectorForever(SelSchedule selector, Ref* target, float interval, bool paused) {
  scheduleSelector(selector, target, interval, kRepeatForever, 0.0f, paused);
}

void Scheduler::scheduleCallback(const SchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                                 float delay, bool paused, const std::string& key) {
  if (!target || key.empty()) {
    log("Scheduler: scheduleCallback needs a target and a key");
    return;
  }
  TimerHashEntry* element = timersFor(target, paused);
  const int64_t index = indexOfCallback(element, key);
  if (index >= 0) {
    static_cast<Timer*>(element->timers->items[index])->setInterval(interval);
    return;
  }
  auto* timer = new TimerTargetCallback();
  timer->initWithCallback(this, callback, target, key, interval, repeat, delay);
  appendTimer(element, timer);
}

void Scheduler::scheduleCallback(const SchedulerFunc& callback, void* target, float interval, bool paused,
                                 const std::string& key) {
  scheduleCallback(callback, target, interval, kRepeatForever, 0.0f, paused, key);
}

// Callers hold a DeferredRelease guard; the timer being stepped, among
// others, outlives its step so.
void Scheduler::removeTimerAt(TimerHashEntry* element, int64_t index) {
  Ref* timer = element->timers->items[index];
  // Keep the update loop on the timer that followed the removed one.
  if (index <= element->timerIndex) --element->timerIndex;
  refArrayRemoveObjectAtIndex(element->timers, index, false);
  DeferredRelease::release(timer);

  if (element->timers->count == 0) {
    if (_currentTarget == element) {
      _currentTargetSalvaged = true;
    } else {
      removeHashElement(element);
    }
  }
}

void Scheduler::unscheduleSelector(SelSchedule selector, Ref* target) {
  if (!selector || !target) return;
  DeferredRelease::Guard guard;
  TimerHashEntry* element = nullptr;
  HASH_FIND_PTR(_hashForTimers, &target, element);
  if (!element) return;
  const int64_t index = indexOfSelector(element, selector);
  if (index >= 0) removeTimerAt(element, index);
}

void Scheduler::unscheduleCallback(const std::string& key, void* target) {
  if (!target || key.empty()) return;
  DeferredRelease::Guard guard;
  TimerHashEntry* element = nullptr;
  HASH_FIND_PTR(_hashForTimers, &target, element);
  if (!element) return;
  const int64_t index = indexOfCallback(element, key);
  if (index >= 0) removeTimerAt(element, index);
}

void Scheduler::unscheduleTimer(Timer* timer, void* target) {
  if (!timer || !target) return;
  DeferredRelease::Guard guard;
  TimerHashEntry* element = nullptr;
  HASH_FIND_PTR(_hashForTimers, &target, element);
  if (!element) return;
  for (int64_t i = 0; i < element->timers->count; ++i) {
    if (element->timers->items[i] == timer) {
      removeTimerAt(element, i);
      return;
    }
  }
}

bool Scheduler::isScheduled(SelSchedule selector, Ref* target) const {
  if (!selector || !target) return false;
  TimerHashEntry* element = nullptr;
  HASH_FIND_PTR(_hashForTimers, &target, element);
  return element && indexOfSelector(element, selector) >= 0;
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
  if (!target || key.empty()) return false;
  TimerHashEntry* element = nullptr;
  HASH_FIND_PTR(_hashForTimers, &target, element);
  return element && indexOfCallback(element, key) >= 0;
}

void Scheduler::priorityIn(UpdateListEntry** list, const SchedulerFunc& callback, void* target, int priority,
                           bool paused) {
  auto* entry = new UpdateListEntry{nullptr, nullptr, callback, target, priority, paused, false, false, nullptr, 0, false};
  // Before the first entry of a greater priority, so equal priorities keep arrival order.
  UpdateListEntry* at = *list;
  while (at && at->priority <= priority) at = at->next;
  if (at) {
    DL_PREPEND_ELEM(*list, at, entry);
  } else {
    DL_APPEND(*list, entry);
  }

  auto* hashEntry = new UpdateHashEntry();
  hashEntry->list = list;
  hashEntry->entry = entry;
  hashEntry->target = target;
  HASH_ADD_PTR(_hashForUpdates, target, hashEntry);
}

void Scheduler::appendIn(UpdateListEntry** list, const SchedulerFunc& callback, void* target, bool paused) {
  auto* entry = new UpdateListEntry{nullptr, nullptr, callback, target, 0, paused, false, false, nullptr, 0, false};
  DL_APPEND(*list, entry);

  auto* hashEntry = new UpdateHashEntry();
  hashEntry->list = list;
  hashEntry->entry = entry;
  hashEntry->target = target;
  HASH_ADD_PTR(_hashForUpdates, target, hashEntry);
}

void Scheduler::schedulePerFrame(const SchedulerFunc& callback, void* target, int priority, bool paused) {
  if (!target) {
    log("Scheduler: schedulePerFrame needs a target");
    return;
  }
  UpdateHashEntry* hashEntry = nullptr;
  HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
  if (hashEntry) {
    UpdateListEntry* entry = hashEntry->entry;
    if (_updateHashLocked && entry->markedForDeletion) {
      // Removed earlier in this update and scheduled anew: the new callback
      // replaces the old one when the update ends (the old one may be the
      // function running now).
      DeferredRelease::Guard guard;
      DeferredRelease::destroy(std::move(entry->replacement));
      entry->replaced = true;
      entry->replacement = callback;
      entry->replacementPriority = priority;
      entry->replacementPaused = paused;
      return;
    }
    // Same priority, or lists that must not change during the update: keep the entry.
    if (entry->priority == priority || _updateHashLocked) {
      hashEntry->entry->markedForDeletion = false;
      hashEntry->entry->paused = paused;
      return;
    }
    unscheduleUpdate(target);
  }

  if (priority == 0) {
    appendIn(&_updates0List, callback, target, paused);
  } else if (priority < 0) {
    priorityIn(&_updatesNegList, callback, target, priority, paused);
  } else {
    priorityIn(&_updatesPosList, callback, target, priority, paused);
  }
}

void Scheduler::removeUpdateFromHash(UpdateListEntry* entry) {
  UpdateHashEntry* hashEntry = nullptr;
  void* target = entry->target;
  HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
  if (!hashEntry) return;
  DL_DELETE(*hashEntry->list, hashEntry->entry);
  HASH_DEL(_hashForUpdates, hashEntry);
  UpdateListEntry* listEntry = hashEntry->entry;
  delete hashEntry;
  // The callbacks' captures may run destructors that call back in.
  DeferredRelease::destroy(std::move(listEntry->callback));
  DeferredRelease::destroy(std::move(listEntry->replacement));
  delete listEntry;
}

void Scheduler::unscheduleUpdate(void* target) {
  if (!target) return;
  DeferredRelease::Guard guard;
  UpdateHashEntry* hashEntry = nullptr;
  HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
  if (!hashEntry) return;
  if (_updateHashLocked) {
    UpdateListEntry* entry = hashEntry->entry;
    entry->markedForDeletion = true;
    if (entry->replaced) {
      entry->replaced = false;
      DeferredRelease::destroy(std::move(entry->replacement));
    }
  } else {
    removeUpdateFromHash(hashEntry->entry);
  }
}

void Scheduler::unscheduleAllForTarget(void* target) {
  if (!target) return;
  DeferredRelease::Guard guard;
  TimerHashEntry* element = nullptr;
  HASH_FIND_PTR(_hashForTimers, &target, element);
  if (element) {
    handOverAll(element->timers);
    // Every position is gone; timers added from here on start the walk afresh.
    element->timerIndex = -1;
    if (_currentTarget == element) {
      _currentTargetSalvaged = true;
    } else {
      removeHashElement(element);
    }
  }
  unscheduleUpdate(target);
}

void Scheduler::unscheduleAllWithMinPriority(int minPriority) {
  DeferredRelease::Guard guard;
  // Targets are collected first: removing one runs destructors of callbacks,
  // which may remove others.
  std::vector<void*> targets;
  for (TimerHashEntry* element = _hashForTimers; element; element = static_cast<TimerHashEntry*>(element->hh.next)) {
    targets.push_back(element->target);
  }
  for (void* target : targets) unscheduleAllForTarget(target);

  targets.clear();
  auto collect = [&targets, minPriority](UpdateListEntry* list) {
    for (UpdateListEntry* entry = list; entry; entry = entry->next) {
      if (entry->priority >= minPriority) targets.push_back(entry->target);
    }
  };
  if (minPriority < 0) collect(_updatesNegList);
  if (minPriority <= 0) collect(_updates0List);
  collect(_updatesPosList);
  for (void* target : targets) unscheduleUpdate(target);
}

void Scheduler::unscheduleAll() { unscheduleAllWithMinPriority(kPriorityLowest); }

void Scheduler::pauseTarget(void* target) {
  if (!target) return;
  TimerHashEntry* element = nullptr;
  HASH_FIND_PTR(_hashForTimers, &target, element);
  if (element) element->paused = true;
  UpdateHashEntry* hashEntry = nullptr;
  HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
  if (hashEntry) hashEntry->entry->paused = hashEntry->entry->replacementPaused = true;
}

void Scheduler::resumeTarget(void* target) {
  if (!target) return;
  TimerHashEntry* element = nullptr;
  HASH_FIND_PTR(_hashForTimers, &target, element);
  if (element) element->paused = false;
  UpdateHashEntry* hashEntry = nullptr;
  HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
  if (hashEntry) hashEntry->entry->paused = hashEntry->entry->replacementPaused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
  if (!target) return false;
  TimerHashEntry* element = nullptr;
  HASH_FIND_PTR(_hashForTimers, &target, element);
  if (element) return element->paused;
  UpdateHashEntry* hashEntry = nullptr;
  HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
  return hashEntry && hashEntry->entry->paused;
}

void Scheduler::performFunctionInMainThread(const std::function<void()>& function) {
  std::lock_guard<std::mutex> lock(_performMutex);
  _functionsToPerform.push_back(function);
  _functionsQueued.store(_functionsToPerform.size(), std::memory_order_release);
}

void Scheduler::runQueuedFunctions() {
  std::vector<std::function<void()>> functions;
  {
    std::lock_guard<std::mutex> lock(_performMutex);
    functions.swap(_functionsToPerform);
    _functionsToPerform.reserve(30);
    _functionsQueued.store(0, std::memory_order_release);
  }
  // Run outside the lock: a function may queue more, which wait for the next update.
  for (const auto& function : functions) function();
  DeferredRelease::destroy(std::move(functions));
}

void Scheduler::setTimeScale(float timeScale) {
  if (!(timeScale >= 0) || !std::isfinite(timeScale)) {
    log("scheduler: a time scale of %g is refused; it stays %g", timeScale, _timeScale);
    return;
  }
  _timeScale = timeScale;
}

void Scheduler::update(float dt) {
  // Held for the step even when a callback lets go of its last holder.
  runManagerStep(this, _updating, "Scheduler", [&] { step(dt); });
}

void Scheduler::step(float dt) {
  _updateHashLocked = true;
  if (_timeScale != 1.0f) dt *= _timeScale;

  // Per-frame updates: negative priorities, then zero, then positive. Entries
  // are only freed in the deletion pass below, so the successor stays valid;
  // a callback replaced meanwhile is still the entry's until then.
  for (UpdateListEntry** list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
    for (UpdateListEntry* entry = *list, *next = nullptr; entry; entry = next) {
      next = entry->next;
      if (!entry->paused && !entry->markedForDeletion) entry->callback(dt);
    }
  }

  // Timers, target by target in the order the targets were added. A timer
  // removed while it fires stays alive until the guard ends.
  for (TimerHashEntry* element = _hashForTimers; element;) {
    _currentTarget = element;
    _currentTargetSalvaged = false;
    if (!element->paused) {
      // A timer may pause its target: the pause holds from the next timer on.
      for (element->timerIndex = 0; element->timerIndex < element->timers->count && !element->paused;
           ++element->timerIndex) {
        element->currentTimer = static_cast<Timer*>(element->timers->items[element->timerIndex]);
        element->currentTimer->update(dt);
        element->currentTimer = nullptr;
      }
    }
    auto* next = static_cast<TimerHashEntry*>(element->hh.next);
    if (_currentTargetSalvaged && element->timers->count == 0) removeHashElement(element);
    element = next;
  }
  _currentTarget = nullptr;

  // Deletion pass for the per-frame entries removed during this update; those
  // scheduled anew meanwhile come back with their new callback.
  struct Replacement {
    void* target;
    SchedulerFunc callback;
    int priority;
    bool paused;
  };
  std::vector<Replacement> replacements;
  for (UpdateListEntry** list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
    for (UpdateListEntry* entry = *list, *next = nullptr; entry; entry = next) {
      next = entry->next;
      if (!entry->markedForDeletion) continue;
      if (entry->replaced) {
        replacements.push_back(
            Replacement{entry->target, std::move(entry->replacement), entry->replacementPriority, entry->replacementPaused});
        entry->replaced = false;
      }
      removeUpdateFromHash(entry);
    }
  }

  _updateHashLocked = false;
  for (Replacement& r : replacements) schedulePerFrame(r.callback, r.target, r.priority, r.paused);

  if (_functionsQueued.load(std::memory_order_acquire) != 0) runQueuedFunctions();
}

}  // namespace vane
