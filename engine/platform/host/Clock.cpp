#include "engine/platform/host/Clock.h"

#include <chrono>

namespace vane {
namespace host {

double RealClock::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock* Clock::real() {
  static RealClock* clock = new RealClock();  // lives as long as the process
  return clock;
}

}  // namespace host
}  // namespace vane
