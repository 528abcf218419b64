// Fakes for the three things the game gets from outside: the line, the clock and the dice.
#pragma once

#include <deque>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "console/dice.h"
#include "console/line.h"

namespace grodlin::testing {

// A clock the test sets and advances; waits return at once and move it.
struct FakeClock final : Clock {
  LocalTime t{2001, 3, 5, 21, 30, 0, 0};
  long sleptMs = 0;

  LocalTime now() override { return t; }
  void sleepMs(int ms) override {
    sleptMs += ms;
    advance(ms);
  }
  // Moves the clock on by ms milliseconds (days roll over without changing the date).
  void advance(long ms);
  void set(int hour, int minute, int second = 0) {
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.millisecond = 0;
  }
};

// Scripted keys in, every byte out captured. With no keys left, a key wait either lets the
// clock run to its timeout (so an idle caller meets the inactivity limit) or hangs up.
struct FakeLine final : Line {
  explicit FakeLine(FakeClock& clock) : clock(clock) {}

  FakeClock& clock;
  std::string keys;        // still to be typed
  bool hangUpWhenIdle = false;
  bool carrierUp = true;
  bool openResult = true;
  bool opened = false;
  bool closed = false;
  std::string caller;      // every byte sent to the caller
  std::string screen;      // every byte sent to the local screen
  std::string log;         // the door's own log lines, each ended by LF
  int flushes = 0;
  int clears = 0;
  std::vector<int> waits;  // the timeout of every key wait

  LineRequest request;     // what the last open asked for
  std::string openProblem;  // what problem() tells, as for a line setting that cannot be used
  bool open(const LineRequest& r) override {
    opened = true;
    request = r;
    return openResult;
  }
  std::string problem() const override { return openProblem; }
  void close() override { closed = true; }
  void toCaller(std::string_view bytes) override { caller += bytes; }
  void toScreen(std::string_view bytes) override { screen += bytes; }
  void localMessage(std::string_view line) override {
    log += line;
    log += '\n';
  }
  void screenCleared() override { ++clears; }
  void flush() override { ++flushes; }
  KeyWait waitForKey(int timeoutMs) override;
  bool carrier() override { return carrierUp; }
};

// Scripted rolls; once the script is spent, rolls come from a fixed-seed generator.
struct FakeDice final : Dice {
  std::deque<int> script;
  std::vector<int> asked;  // the n of every roll, in order
  int reseeds = 0;
  std::mt19937 fallback{12345};

  void queue(std::initializer_list<int> rolls) { script.insert(script.end(), rolls); }
  int roll(int n) override;
  void reseed() override { ++reseeds; }
};

}  // namespace grodlin::testing
