// The base room's platform forms, against the machine they run on: the clock and random bytes.
#include "base/platform.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <ctime>
#include <vector>

#include "base/clock.h"

namespace grodlin {
namespace {

TEST(PlatformClock, LocalTimeIsTheCLibrarysLocalTimeWithItsFieldsInRange) {
  std::time_t before = std::time(nullptr);
  LocalTime t = platform::localTime();
  std::time_t after = std::time(nullptr);
  EXPECT_TRUE(t.millisecond >= 0 && t.millisecond <= 999) << t.millisecond;
  // The C library's local time (its time zone, its summer time) of a second around the reading;
  // a second either side, for clocks that tick over at slightly different moments.
  bool matched = false;
  for (std::time_t second = before - 1; second <= after + 1 && !matched; ++second) {
    std::tm local = *std::localtime(&second);
    matched = t.year == local.tm_year + 1900 && t.month == local.tm_mon + 1 && t.day == local.tm_mday &&
              t.hour == local.tm_hour && t.minute == local.tm_min && t.second == local.tm_sec;
  }
  EXPECT_TRUE(matched) << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":"
                       << t.second;
}

TEST(PlatformClock, MonotonicClockMovesOnAtLeastAsFarAsEachWait) {
  for (int ms : {0, 1, 30}) {
    std::int64_t start = platform::monotonicMs();
    platform::sleepMs(ms);
    std::int64_t slept = platform::monotonicMs() - start;
    start = platform::monotonicMs();
    platform::pauseMs(ms);  // nothing cuts it short here
    std::int64_t paused = platform::monotonicMs() - start;
    EXPECT_GE(slept, ms == 0 ? 0 : ms - 1) << ms;  // a millisecond's rounding either side
    EXPECT_GE(paused, ms == 0 ? 0 : ms - 1) << ms;
  }
  platform::sleepMs(-5);  // a wait already over returns at once
  SystemClock clock;
  std::int64_t start = platform::monotonicMs();
  clock.sleepMs(20);
  EXPECT_GE(platform::monotonicMs() - start, 19);
}

TEST(PlatformRandom, FillsEveryByteAndNeverRepeats) {
  std::array<unsigned char, 16> a{}, b{};
  ASSERT_TRUE(platform::randomBytes(a.data(), a.size()));
  ASSERT_TRUE(platform::randomBytes(b.data(), b.size()));
  EXPECT_NE(a, b);
  EXPECT_TRUE(platform::randomBytes(nullptr, 0));
  // Past what one call of the generator may give at once: every byte value shows up, the last
  // bytes included.
  std::vector<unsigned char> many(1 << 20, 0);
  ASSERT_TRUE(platform::randomBytes(many.data(), many.size()));
  std::bitset<256> head, tail;
  for (std::size_t i = 0; i < 65536; ++i) {
    head.set(many[i]);
    tail.set(many[many.size() - 1 - i]);
  }
  EXPECT_TRUE(head.all());
  EXPECT_TRUE(tail.all());
}

}  // namespace
}  // namespace grodlin
