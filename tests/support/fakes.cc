/*
 * Answers clock, line and dice calls from values a test has set up and records what was asked; an
 * idle key wait moves the line's clock instead of blocking.
 */
#include "support/fakes.h"

namespace grodlin::testing {

void FakeClock::advance(long ms) {
  long total = ((static_cast<long>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond + ms;
  constexpr long day = 24L * 60 * 60 * 1000;
  // The second modulo keeps a negative ms within the day: from 00:00:00.000, -1 gives 86399999, so
  // 23:59:59.999.
  total = ((total % day) + day) % day;
  t.millisecond = static_cast<int>(total % 1000);
  t.second = static_cast<int>(total / 1000 % 60);
  t.minute = static_cast<int>(total / 60000 % 60);
  t.hour = static_cast<int>(total / 3600000);
}

KeyWait FakeLine::waitForKey(int timeoutMs) {
  ++flushes;
  waits.push_back(timeoutMs);
  if (!keys.empty()) {
    char ch = keys.front();
    keys.erase(keys.begin());
    return KeyWait{KeyWait::key, ch};
  }
  if (hangUpWhenIdle) {
    carrierUp = false;
    return KeyWait{KeyWait::hungUp, 0};
  }
  clock.advance(timeoutMs);
  return KeyWait{KeyWait::timedOut, 0};
}

int FakeDice::roll(int n) {
  asked.push_back(n);
  if (script.empty()) return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(fallback);
  int value = script.front();
  script.pop_front();
  // A scripted value must lie in 0 to n-1, or be 0 when n is 0 or less; it has already left the
  // script when this throws.
  if (value < 0 || (n > 0 && value >= n) || (n <= 0 && value != 0))
    throw std::logic_error("scripted roll " + std::to_string(value) + " is not a roll of " + std::to_string(n));
  return value;
}

}  // namespace grodlin::testing
