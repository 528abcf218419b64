// The clock on Windows: GetLocalTime, the performance counter, Sleep and an alertable SleepEx.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "base/platform.h"

namespace grodlin::platform {

LocalTime localTime() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

int utcOffsetMinutes() {
  // Windows keeps the zone's bias in minutes west of UTC, the summer one apart.
  TIME_ZONE_INFORMATION zone{};
  DWORD which = GetTimeZoneInformation(&zone);
  LONG bias = zone.Bias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  else if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  return static_cast<int>(-bias);
}

std::int64_t monotonicMs() {
  // The counter's frequency is fixed at boot; taken apart so that count x 1000 cannot overflow.
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  std::int64_t c = count.QuadPart;
  return c / frequency * 1000 + c % frequency * 1000 / frequency;
}

void sleepMs(int ms) {
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

void pauseMs(int ms) {
  if (ms > 0) SleepEx(static_cast<DWORD>(ms), TRUE);
}

}  // namespace grodlin::platform
