#pragma once
// What a node keeps to survive its own callbacks: whether it is inside its
// enter or its exit, and counts of its enters, exits and adds. A call that
// calls out takes a mark first and asks afterwards what happened since, so an
// enter or exit interrupted by the other (a callback put the node back while
// it left, or took it out while it entered) stops there: the later call
// decides the node's state. The adds count so that a removal leaves a node its
// callbacks put back.

namespace vane {

class ReentryMarks {
 public:
  // The counts at one moment, to compare against later.
  struct Mark {
    unsigned enters = 0;
    unsigned exits = 0;
    unsigned adds = 0;
  };

  Mark mark() const { return Mark{_enters, _exits, _adds}; }
  bool enteredSince(const Mark& mark) const { return _enters != mark.enters; }
  bool exitedSince(const Mark& mark) const { return _exits != mark.exits; }
  bool addedSince(const Mark& mark) const { return _adds != mark.adds; }

  void countEnter() { ++_enters; }
  void countExit() { ++_exits; }
  void countAdd() { ++_adds; }

  // In the scene or on its way in, and not on its way out: what a removal
  // exits, and what a parent that has stopped still has to exit.
  bool inOrEntering(bool running) const { return (running || entering) && !exiting; }

  // Inside onEnter.
  bool entering = false;
  // Inside onExit.
  bool exiting = false;
  // Between the start of its removal and the detach (or a put-back).
  bool detaching = false;

 private:
  unsigned _enters = 0;
  unsigned _exits = 0;
  unsigned _adds = 0;
};

}  // namespace vane
