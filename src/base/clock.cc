/*
 * Reads the local wall clock, waits out sleeps and measures the time to the next minute.
 */
#include "base/clock.h"

#include <sys/time.h>

#include <cerrno>
#include <ctime>

namespace grodlin {

LocalTime SystemClock::now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  localtime_r(&tv.tv_sec, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     static_cast<int>(tv.tv_usec / 1000)};
}

void SystemClock::sleepMs(int ms) {
  if (ms <= 0) return;
  timespec left{ms / 1000, (ms % 1000) * 1000000L};
  // A signal leaves the unslept time in left, so the wait resumes.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int msUntilNextMinute(const LocalTime& t) {
  int second = t.second > 59 ? 59 : t.second;  // a leap second waits for the boundary too
  // At 59.250 s: 60000 - 59250 = 750.
  return 60000 - (second * 1000 + t.millisecond);
}

}  // namespace grodlin
