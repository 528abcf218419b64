#include "console/line_keys.h"

#include <gtest/gtest.h>

namespace grodlin {
namespace {

// A UTF-8 caller's letters in code page 437, a character cut between two reads included.
TEST(Utf8Keys, DecodeAStreamOfReads) {
  Utf8Keys keys;
  EXPECT_EQ(keys.decode("Caf\xc3"), "Caf");
  EXPECT_EQ(keys.decode("\xa9 \xc3\xbc \xe2"), "\x82 \x81 ");
  EXPECT_EQ(keys.decode("\x96"), "");
  EXPECT_EQ(keys.decode("\x91\r"), "\xb0\r");
  EXPECT_EQ(keys.decode("\xe2\x98\xba\x1b[A"), "?\x1b[A");  // no place in code page 437; keys as they are
  EXPECT_EQ(keys.decode("\xc3(\x82"), "?(?");                  // malformed bytes
}

}  // namespace
}  // namespace grodlin
