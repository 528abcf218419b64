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
  EXPECT_GE(t.year, 2024);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31) << t.month << "/" << t.day;
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59) << t.hour << ":" << t.minute;
  EXPECT_TRUE(t.second >= 0 && t.second <= 60 && t.millisecond >= 0 && t.millisecond <= 999);
  // The same local time the C library gives (its time zone, its summer time), to the second.
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  std::time_t back = std::mktime(&tm);
  EXPECT_GE(back, before - 1);
  EXPECT_LE(back, after + 1);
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
