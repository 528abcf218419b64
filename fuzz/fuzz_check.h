// What every fuzzing harness shares: a check that aborts (so libFuzzer keeps the input), and the
// test of what a screen received.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace grodlin::fuzzing {

inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

// True when bytes sent to a caller without ANSI hold no control byte but the line ends and the
// form feed of the game's own clear.
inline bool onlyTheGamesControlBytes(std::string_view bytes) {
  for (char ch : bytes) {
    auto byte = static_cast<unsigned char>(ch);
    if ((byte < 32 && byte != '\r' && byte != '\n' && byte != '\f') || byte == 127) return false;
  }
  return true;
}

}  // namespace grodlin::fuzzing
