#pragma once
// Time sources for the frame loop. The real clock is monotonic; tests use a
// fixed-step clock they move by hand, so frame times are exact.
namespace vane {
namespace host {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since an arbitrary start; microsecond resolution or better.
  virtual double now() const = 0;

  // The process's real clock (never destroyed).
  static Clock* real();
};

class RealClock : public Clock {
 public:
  double now() const override;
};

class FixedStepClock : public Clock {
 public:
  explicit FixedStepClock(double start = 0.0, double step = 1.0 / 60.0) : _now(start), _step(step) {}
  double now() const override { return _now; }
  // Moves the clock by one step, or by `seconds` (which may be negative, as
  // when a wall clock is set back).
  void advance() { _now += _step; }
  void advance(double seconds) { _now += seconds; }
  void set(double seconds) { _now = seconds; }
  double step() const { return _step; }
  void setStep(double step) { _step = step; }

 private:
  double _now;
  double _step;
};

}  // namespace host
}  // namespace vane
