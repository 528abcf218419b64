#include "base/clock.h"

#include "base/platform.h"

namespace grodlin {

LocalTime SystemClock::now() { return platform::localTime(); }

void SystemClock::sleepMs(int ms) { platform::sleepMs(ms); }

int msUntilNextMinute(const LocalTime& t) {
  int second = t.second > 59 ? 59 : t.second;  // a leap second waits for the boundary too
  // At 59.250 s: 60000 - 59250 = 750.
  return 60000 - (second * 1000 + t.millisecond);
}

}  // namespace grodlin
