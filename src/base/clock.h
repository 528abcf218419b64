// The clock the game reads: the time of day, the date, and waiting.
#pragma once

namespace grodlin {

struct LocalTime {
  int year = 2001;   // full year, e.g. 2001
  int month = 1;     // 1 to 12
  int day = 1;       // 1 to 31
  int hour = 0;      // 0 to 23
  int minute = 0;    // 0 to 59
  int second = 0;    // 0 to 59
  int millisecond = 0;
};

struct Clock {
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
  // Waits the given time; nothing else happens meanwhile.
  virtual void sleepMs(int ms) = 0;
};

// The wall clock of the machine, in local time (the platform's clock, base/platform.h).
struct SystemClock final : Clock {
  LocalTime now() override;
  void sleepMs(int ms) override;
};

// Milliseconds from t to the next minute boundary (1 to 60000).
int msUntilNextMinute(const LocalTime& t);

}  // namespace grodlin
