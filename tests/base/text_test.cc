#include "base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace grodlin {
namespace {

// An apostrophe starts no new word, hence O'neil, and letters inside a word become small, hence
// Mcdonald. In the last case the t stays small because the byte before it is neither a blank nor a
// hyphen.
TEST(ProperCase, FollowsBlanksAndHyphens) {
  EXPECT_EQ(properCase("JOHN SMITH"), "John Smith");
  EXPECT_EQ(properCase("anne-marie o'neil"), "Anne-Marie O'neil");
  EXPECT_EQ(properCase("MCDONALD"), "Mcdonald");
  EXPECT_EQ(properCase("  bob"), "  Bob");
  EXPECT_EQ(properCase(""), "");
  EXPECT_EQ(properCase("\x82t\xc9 x"), "\x82t\xc9 X");  // bytes above 127 stay as they are
}

TEST(TextToInt, ReadsLikeTheGameExpects) {
  struct Case { const char* text; int16_t value; };
  // Leading blanks are skipped but a tab is not, and reading stops at the first character that is
  // no digit. Results wrap to 16 bits: 70000 - 65536 = 4464. Twenty nines are 10^20 - 1, and 10^20
  // is a multiple of 65536, so -1 remains.
  const Case cases[] = {{"", 0},   {"12", 12}, {"  12", 12},      {"12abc", 12},    {"abc", 0},
                        {"-5", -5}, {"+3", 3},  {"70000", 4464},   {"-", 0},         {"32768", -32768},
                        {" -0", 0}, {"1 2", 1}, {"\t5", 0},
                        // A long run of digits keeps the low 16 bits and never overflows on the way.
                        {"99999999999999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(textToInt(c.text), c.value) << c.text;
}

TEST(RealToText, WholePartInBaseTen) {
  struct Case { double value; const char* text; };
  // The fraction is cut off, not rounded, and a negative value gives "0".
  const Case cases[] = {{0, "0"},       {0.5, "0"},     {-3, "0"},      {9.99, "9"},
                        {10, "10"},     {100, "100"},   {1000, "1000"}, {12.9, "12"},
                        {123456, "123456"}, {2000000, "2000000"}, {1e15, "1000000000000000"}};
  for (const Case& c : cases) EXPECT_EQ(realToText(c.value, 10), c.text) << c.value;
  EXPECT_EQ(realToText(255, 16), "FF");
  EXPECT_EQ(realToText(5, 2), "101");
}

// An oracle apart from the code under test, on every target (32-bit ones have no 128-bit whole
// numbers): a 6-byte real is a 40-bit significand times a power of two, and the whole part of
// that product is written in decimal by doubling a decimal string.
std::string wholeText(uint64_t significand, int power) {
  if (power < 0) {
    significand = power <= -64 ? 0 : significand >> -power;
    power = 0;
  }
  std::string out = std::to_string(significand);
  for (int i = 0; i < power; ++i) {
    int carry = 0;
    for (auto digit = out.rbegin(); digit != out.rend(); ++digit) {
      int doubled = (*digit - '0') * 2 + carry;
      *digit = static_cast<char>('0' + doubled % 10);
      carry = doubled / 10;
    }
    if (carry != 0) out.insert(out.begin(), '1');
  }
  return out;
}

TEST(RealToText, ExactForEveryWholeValueASixByteRealHolds) {
  struct Case { double value; const char* text; };
  const Case cases[] = {{1e20, "100000000000000000000"},
                        {1e30, "1000000000000000019884624838656"},
                        {0x1p126 * (2 - 0x1p-39), "170141183460314489226776631181521715200"},
                        {9007199254740994.0, "9007199254740994"}};
  for (const Case& c : cases) EXPECT_EQ(realToText(c.value, 10), c.text) << c.value;
  EXPECT_EQ(realToText(0x1p64, 16), "10000000000000000");
  EXPECT_EQ(realToText(-1e30, 10), "0");
  EXPECT_EQ(realToText(std::numeric_limits<double>::infinity(), 10), "0");
  EXPECT_EQ(realToText(std::numeric_limits<double>::quiet_NaN(), 10), "0");
  // Every exponent of the format from 1 up, each with the smallest, the largest and some other
  // 39-bit fractions.
  std::mt19937_64 random(7);
  for (int exponent = 0; exponent <= 126; ++exponent) {
    for (uint64_t fraction : {uint64_t{0}, uint64_t{1}, (uint64_t{1} << 39) - 1, random() >> 25, random() >> 25}) {
      double value = std::ldexp(1.0 + std::ldexp(static_cast<double>(fraction), -39), exponent);
      uint64_t significand = (uint64_t{1} << 39) | fraction;
      ASSERT_EQ(realToText(value, 10), wholeText(significand, exponent - 39)) << exponent << " " << fraction;
    }
  }
}

TEST(MoneyText, RoundsToWholeDollars) {
  EXPECT_EQ(moneyText(0), "0");
  EXPECT_EQ(moneyText(10), "10");
  EXPECT_EQ(moneyText(1234567.6), "1234568");
  EXPECT_EQ(moneyText(-12.4), "-12");
  EXPECT_EQ(moneyText(0.4), "0");
  // A half goes away from zero; rounding to even would give 2. Unlike realToText, moneyText keeps
  // the sign of a negative amount.
  EXPECT_EQ(moneyText(2.5), "3");
  EXPECT_EQ(moneyText(-1e30), "-1000000000000000019884624838656");
  EXPECT_EQ(moneyWithThousands(1e20), "100,000,000,000,000,000,000");
}

TEST(WithoutControlBytes, DropsEveryByteBelowBlankDeleteAndTelnetsCommandByte) {
  struct Case { std::string in; std::string out; };
  // Only the escape byte itself goes, so a clear-screen sequence is left as the plain text "[2J".
  // The third case passes its length because it holds a zero byte. Bytes from 0x80 to 0xFE stay,
  // being code page 437 characters.
  const Case cases[] = {{"plain Text 1-2", "plain Text 1-2"},
                        {"a\nGrodlin Update by:  x", "aGrodlin Update by:  x"},
                        {std::string("\x1b[2J\x1b[31mevil\x07\x0c Doe\0\r", 20), "[2J[31mevil Doe"},
                        {"\x01\x08\x09\x0b\x1d\x1e\x1f\x7f", ""},
                        {"\xb2\xdb caf\x82 \xfe\x80", "\xb2\xdb caf\x82 \xfe\x80"},
                        {"Eve\xff\xfaX", "Eve\xfaX"}};  // never IAC SB on a telnet client's screen
  for (const Case& c : cases) EXPECT_EQ(withoutControlBytes(c.in), c.out) << c.in;
}

TEST(WithThousands, CommasFromTheRight) {
  struct Case { const char* in; const char* out; };
  // Lengths that are multiples of three matter here: "123456" must not get a comma in front.
  const Case cases[] = {{"123", "123"},   {"1234", "1,234"},         {"12345", "12,345"},
                        {"", ""},         {"1234567", "1,234,567"},  {"123456", "123,456"},
                        {"1", "1"}};
  for (const Case& c : cases) {
    std::string text = c.in;
    withThousands(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
  EXPECT_EQ(moneyWithThousands(1234567.6), "1,234,568");
  // A pocket in debt (a sysop plays the lottery on an empty pocket) keeps its commas among the digits.
  EXPECT_EQ(moneyWithThousands(-123), "-123");
  // The sign is not counted as a digit, or -123 would become "-,123".
  EXPECT_EQ(moneyWithThousands(-1234), "-1,234");
}

TEST(DateAndTime, TwoDigitsEach) {
  // Only the last two digits of the year are kept, so 2001 gives 01.
  EXPECT_EQ(dateText(LocalTime{2001, 3, 5, 9, 7}), "03/05/01");
  EXPECT_EQ(dateText(LocalTime{1991, 12, 31}), "12/31/91");
  EXPECT_EQ(timeText(LocalTime{2001, 3, 5, 9, 7}), "09:07");
  EXPECT_EQ(timeText(LocalTime{2001, 3, 5, 21, 30}), "21:30");
}

TEST(IntToText, SignedSixteenBit) {
  EXPECT_EQ(intToText(0), "0");
  // The lowest 16-bit value has no positive counterpart in 16 bits, so dropping the sign within
  // that width would overflow.
  EXPECT_EQ(intToText(-32768), "-32768");
  EXPECT_EQ(intToText(310), "310");
}

}  // namespace
}  // namespace grodlin
