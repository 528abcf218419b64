/*
 * Pins the exact output of the text helpers: capitalising names, reading typed numbers, and
 * writing reals, money, dates, times and 16-bit integers. The tests share no state, so each stands
 * alone, and those with a table name the failing input.
 */
#include "console/text.h"

#include <gtest/gtest.h>

namespace grodlin {
namespace {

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
  // Reading skips blanks but not a tab, takes one sign, and stops at the first character that is
  // no digit. Larger values wrap to 16 bits: 70000 - 65536 = 4464. Twenty nines are 10^20 - 1, and
  // 10^20 is a multiple of 65536, which leaves -1.
  const Case cases[] = {{"", 0},   {"12", 12}, {"  12", 12},      {"12abc", 12},    {"abc", 0},
                        {"-5", -5}, {"+3", 3},  {"70000", 4464},   {"-", 0},         {"32768", -32768},
                        {" -0", 0}, {"1 2", 1}, {"\t5", 0},
                        // A long run of digits keeps the low 16 bits and never overflows on the way.
                        {"99999999999999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(textToInt(c.text), c.value) << c.text;
}

TEST(RealToText, WholePartInBaseTen) {
  struct Case { double value; const char* text; };
  // The fraction is cut off, not rounded, so 9.99 gives 9; a negative value gives 0.
  const Case cases[] = {{0, "0"},       {0.5, "0"},     {-3, "0"},      {9.99, "9"},
                        {10, "10"},     {100, "100"},   {1000, "1000"}, {12.9, "12"},
                        {123456, "123456"}, {2000000, "2000000"}, {1e15, "1000000000000000"}};
  for (const Case& c : cases) EXPECT_EQ(realToText(c.value, 10), c.text) << c.value;
  EXPECT_EQ(realToText(255, 16), "FF");
  EXPECT_EQ(realToText(5, 2), "101");
}

TEST(MoneyText, RoundsToWholeDollars) {
  EXPECT_EQ(moneyText(0), "0");
  EXPECT_EQ(moneyText(10), "10");
  EXPECT_EQ(moneyText(1234567.6), "1234568");
  EXPECT_EQ(moneyText(-12.4), "-12");
  EXPECT_EQ(moneyText(0.4), "0");
  // A half goes up here; rounding halves to even would give 2.
  EXPECT_EQ(moneyText(2.5), "3");
}

TEST(WithThousands, CommasFromTheRight) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {{"123", "123"},   {"1234", "1,234"},         {"12345", "12,345"},
                        {"", ""},         {"1234567", "1,234,567"},  {"123456", "123,456"},
                        {"1", "1"}};
  for (const Case& c : cases) {
    std::string text = c.in;
    // The commas go into the string itself, hence the copy of each case.
    withThousands(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
  EXPECT_EQ(moneyWithThousands(1234567.6), "1,234,568");
  // A pocket in debt (a sysop plays the lottery on an empty pocket) keeps its commas among the digits.
  EXPECT_EQ(moneyWithThousands(-123), "-123");
  EXPECT_EQ(moneyWithThousands(-1234), "-1,234");
}

TEST(DateAndTime, TwoDigitsEach) {
  EXPECT_EQ(dateText(LocalTime{2001, 3, 5, 9, 7}), "03/05/01");
  EXPECT_EQ(dateText(LocalTime{1991, 12, 31}), "12/31/91");
  EXPECT_EQ(timeText(LocalTime{2001, 3, 5, 9, 7}), "09:07");
  EXPECT_EQ(timeText(LocalTime{2001, 3, 5, 21, 30}), "21:30");
}

TEST(IntToText, SignedSixteenBit) {
  EXPECT_EQ(intToText(0), "0");
  EXPECT_EQ(intToText(-32768), "-32768");
  EXPECT_EQ(intToText(310), "310");
}

}  // namespace
}  // namespace grodlin
