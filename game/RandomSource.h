#pragma once
// Every random draw of the game goes through one replaceable source, so that a
// run can be reseeded and tests can script the exact draws they expect.
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniformly spread integer in [min, max], both included. The caller has
  // already checked 0 <= min < max.
  virtual int nextInRange(int min, int max) = 0;
};

// Folds 32 random bits, read as a signed integer, into [min, max]: min plus
// the magnitude of their signed (truncating) remainder by the range's size.
int foldIntoRange(int32_t bits, int min, int max);

// The source the game runs on: 32 bits from the system's cryptographic
// generator per draw, folded into the range. Nothing can make it repeat, and
// a forked process draws its own numbers.
class SystemRandomSource : public RandomSource {
 public:
  int nextInRange(int min, int max) override;
};

// A seeded 32-bit engine folded the same way: the source of a reproducible
// run (DOTVANE_SEED) and of tests that want the same draws every time.
class SeededRandomSource : public RandomSource {
 public:
  explicit SeededRandomSource(uint32_t seed = 5489u);
  void seed(uint32_t seed);
  int nextInRange(int min, int max) override;
  // The next 32 bits read as a signed integer.
  int32_t nextSigned32();

 private:
  std::mt19937 _engine;
};

// Hands out values queued by a test and records every range asked for. A draw
// that does not fit its range, or one asked for after the script ran out, is
// noted as a problem instead of aborting, so the test can report all of them.
class ScriptedRandomSource : public RandomSource {
 public:
  struct Range {
    int min;
    int max;
    bool operator==(const Range& o) const { return min == o.min && max == o.max; }
  };

  ScriptedRandomSource() = default;
  ScriptedRandomSource(std::initializer_list<int> values);
  void push(int value);
  // Queues a value that must be drawn from exactly [min, max].
  void expect(int min, int max, int value);

  int nextInRange(int min, int max) override;

  const std::vector<Range>& requests() const { return _requests; }
  size_t remaining() const { return _script.size(); }
  // True when every queued draw was used, each fitted its range, and nothing more was asked.
  bool finished() const { return _script.empty() && _problems.empty(); }
  const std::string& problems() const { return _problems; }

 private:
  struct Draw {
    int value;
    bool checkRange;
    Range range;
  };
  std::deque<Draw> _script;
  std::vector<Range> _requests;
  std::string _problems;
};

// The source every draw goes through: the default one unless replaced.
RandomSource& currentRandomSource();
// Installs `source` (not owned) and returns the one it replaces; null puts the
// default back.
RandomSource* setRandomSource(RandomSource* source);
// Makes the default the seeded engine, started from `seed`, so that the run's
// draws repeat from run to run.
void seedRandomSource(uint32_t seed);
// Makes the default the system's generator again (as at start).
void useSystemRandomSource();

// Installs a source for the lifetime of a scope.
class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(RandomSource& source) : _previous(setRandomSource(&source)) {}
  ~ScopedRandomSource() { setRandomSource(_previous); }
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

 private:
  RandomSource* _previous;
};
