// The settings reach the game as UTF-8 whatever the machine's ANSI code page: set but empty is
// an empty text, not set is none.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include "base/platform.h"

namespace grodlin {
namespace {

TEST(WindowsEnvironment, ValuesAreUtf8) {
  SetEnvironmentVariableW(L"GRODLIN_TEST_SETTING", L"Jos\u00e9 \u2592");
  EXPECT_EQ(platform::environment("GRODLIN_TEST_SETTING"), "Jos\xc3\xa9 \xe2\x96\x92");
  SetEnvironmentVariableW(L"GRODLIN_TEST_SETTING", L"");
  EXPECT_EQ(platform::environment("GRODLIN_TEST_SETTING"), "");
  SetEnvironmentVariableW(L"GRODLIN_TEST_SETTING", nullptr);
  EXPECT_EQ(platform::environment("GRODLIN_TEST_SETTING"), std::nullopt);
}

}  // namespace
}  // namespace grodlin
