#include "console/console.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace grodlin::testing {
namespace {

TEST(ColourSequence, MatchesTheTable) {
  struct Case { Colours colours; const char* sequence; };
  const Case cases[] = {
      {{0, 3, false}, "\x1b[0;0;36;40m"},  {{0, 7, false}, "\x1b[0;0;37;40m"},
      {{0, 9, false}, "\x1b[0;1;34;40m"},  {{0, 11, false}, "\x1b[0;1;36;40m"},
      {{0, 12, false}, "\x1b[0;1;31;40m"}, {{0, 14, false}, "\x1b[0;1;33;40m"},
      {{0, 15, false}, "\x1b[0;1;37;40m"}, {{0, 12, true}, "\x1b[1;5;31;40m"},
      {{3, 15, true}, "\x1b[1;5;37;46m"},
  };
  for (const Case& c : cases) EXPECT_EQ(colourSequence(c.colours), c.sequence);
}

}  // namespace
}  // namespace grodlin::testing
