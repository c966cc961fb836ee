/*
 * Implements the three random sources and the switch between them. currentRandomSource prefers a
 * source installed with setRandomSource, then the default, which is the system generator unless
 * seedRandomSource has made it the shared seeded engine. The system and seeded sources fold 32
 * bits with foldIntoRange; the scripted one hands out its queue in order and writes each mismatch
 * into a problems string.
 */
#include "game/RandomSource.h"

#include <cstdlib>

int foldIntoRange(int32_t bits, int min, int max) {
  // The span is computed in 64 bits so that no range the callers can pass overflows.
  const int64_t span = static_cast<int64_t>(max) - min + 1;
  const int64_t r = bits;
  // Example: bits -7 in [2, 5] gives span 4; -7 % 4 is -3 in C++, its magnitude 3, so the result
  // is 5.
  return static_cast<int>(min + std::llabs(r % span));
}

int SystemRandomSource::nextInRange(int min, int max) {
  return foldIntoRange(static_cast<int32_t>(arc4random()), min, max);
}

SeededRandomSource::SeededRandomSource(uint32_t seed) : _engine(seed) {}

void SeededRandomSource::seed(uint32_t seed) { _engine.seed(seed); }

int32_t SeededRandomSource::nextSigned32() {
  // mt19937 yields 32-bit values, so the cast keeps every bit, and values above INT32_MAX read
  // back as negatives.
  const uint32_t bits = static_cast<uint32_t>(_engine());
  return static_cast<int32_t>(bits);
}

int SeededRandomSource::nextInRange(int min, int max) { return foldIntoRange(nextSigned32(), min, max); }

ScriptedRandomSource::ScriptedRandomSource(std::initializer_list<int> values) {
  for (int v : values) push(v);
}

void ScriptedRandomSource::push(int value) { _script.push_back({value, false, {0, 0}}); }

void ScriptedRandomSource::expect(int min, int max, int value) {
  _script.push_back({value, true, {min, max}});
}

int ScriptedRandomSource::nextInRange(int min, int max) {
  const std::string asked = "[" + std::to_string(min) + ", " + std::to_string(max) + "]";
  _requests.push_back({min, max});
  if (_script.empty()) {
    _problems += "draw " + std::to_string(_requests.size()) + " in " + asked + " after the script ran out; ";
    // Returning min keeps the caller running with an in-range value after the script is exhausted.
    return min;
  }
  const Draw draw = _script.front();
  _script.pop_front();
  // Only draws queued with expect have their range compared; every draw is still checked against
  // the asked range below.
  if (draw.checkRange && !(draw.range == Range{min, max})) {
    _problems += "draw " + std::to_string(_requests.size()) + " asked for " + asked + ", expected [" +
                 std::to_string(draw.range.min) + ", " + std::to_string(draw.range.max) + "]; ";
  }
  if (draw.value < min || draw.value > max) {
    _problems += "draw " + std::to_string(_requests.size()) + " scripted " + std::to_string(draw.value) +
                 " outside " + asked + "; ";
  }
  return draw.value;
}

namespace {

SystemRandomSource& systemSource() {
  static SystemRandomSource source;
  return source;
}

SeededRandomSource& seededSource() {
  static SeededRandomSource source;
  return source;
}

RandomSource* g_default = nullptr;  // the system's generator when null
RandomSource* g_current = nullptr;

}  // namespace

RandomSource& currentRandomSource() {
  if (g_current) return *g_current;
  return g_default ? *g_default : systemSource();
}

RandomSource* setRandomSource(RandomSource* source) {
  RandomSource* previous = g_current;
  g_current = source;
  return previous;
}

void seedRandomSource(uint32_t seed) {
  seededSource().seed(seed);
  // Calling again reseeds the same engine, so the draws restart from the new seed.
  g_default = &seededSource();
}

// A source installed with setRandomSource still takes priority over this default.
void useSystemRandomSource() { g_default = nullptr; }
