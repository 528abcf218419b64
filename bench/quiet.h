// What a benchmark's game talks to when only its file or line work is measured: a line that
// takes everything and always has a key, and a clock that stands still at a time of its own.
#pragma once

#include <string_view>

#include "base/clock.h"
#include "console/line.h"

namespace grodlin::bench {

struct SilentLine final : Line {
  bool open(const LineRequest&) override { return true; }
  void close() override {}
  void toCaller(std::string_view) override {}
  void toScreen(std::string_view) override {}
  void flush() override {}
  KeyWait waitForKey(int) override { return KeyWait{KeyWait::key, 'x'}; }
  bool carrier() override { return true; }
};

struct StillClock final : Clock {
  explicit StillClock(LocalTime at = {}) : at(at) {}
  LocalTime now() override { return at; }
  void sleepMs(int) override {}
  LocalTime at;
};

}  // namespace grodlin::bench
