/*
 * Turns numbers, money, dates and names into the text the game shows, and typed digits back into a
 * number. The money functions build on each other: moneyText rounds and leaves the digits to
 * realToText, and moneyWithThousands adds commas to its result. Nothing here depends on the locale
 * or keeps state between calls.
 */
#include "console/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace grodlin {

char upperCase(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

namespace {
char lowerCase(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

std::string twoDigits(int n) {
  char buf[8];
  // The second remainder brings a negative number into 0 to 99: -3 gives 97.
  std::snprintf(buf, sizeof buf, "%02d", ((n % 100) + 100) % 100);
  return buf;
}
}  // namespace

std::string properCase(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    bool wordStart = i == 0 || out[i - 1] == ' ' || out[i - 1] == '-';
    out[i] = wordStart ? upperCase(out[i]) : lowerCase(out[i]);
  }
  return out;
}

std::string intToText(int16_t n) { return std::to_string(n); }

// Skips leading blanks, takes one sign and stops at the first character that is no digit; without
// digits the result is 0. Too large a number wraps at 16 bits instead of failing: "40000" comes
// out as -25536.
int16_t textToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  // Negated as unsigned, where wrapping is defined, so "-32768" comes out right.
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

std::string realToText(double value, int base) {
  // Written as a negation so that NaN also gives "0"; infinity would never shrink to end the loop
  // below.
  if (!(value >= 1) || std::isinf(value)) return "0";
  if (base < 2 || base > 16) base = 10;
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  double whole = std::floor(value);
  while (whole >= 1) {
    double next = std::floor(whole / base);
    int digit = static_cast<int>(whole - next * base);
    // Digits come out lowest first, hence the insertion in front: 255 in base 16 gives F, then F.
    // Beyond the exact range of a double the difference can miss the digit range, and the clamp
    // keeps the index inside the table.
    out.insert(out.begin(), digits[std::clamp(digit, 0, base - 1)]);
    whole = next;
  }
  return out;
}

std::string moneyText(double amount) {
  if (!std::isfinite(amount)) return "0";
  double rounded = std::round(amount);  // halves away from zero
  if (rounded == 0) return "0";
  // The sign is set aside because realToText answers "0" to anything below 1.
  std::string digits = realToText(std::fabs(rounded), 10);
  return rounded < 0 ? "-" + digits : digits;
}

std::string dateText(const LocalTime& t) {
  return twoDigits(t.month) + "/" + twoDigits(t.day) + "/" + twoDigits(t.year % 100);
}

std::string timeText(const LocalTime& t) { return twoDigits(t.hour) + ":" + twoDigits(t.minute); }

// Expects bare digits, as a sign would count as one. Working from the right keeps the earlier
// positions valid: "1234567" gets a comma at 4, then at 1, and becomes "1,234,567"; three digits
// stay as they are.
void withThousands(std::string& text) {
  for (long pos = static_cast<long>(text.size()) - 2; pos > 1; pos -= 3)
    text.insert(static_cast<std::size_t>(pos - 1), 1, ',');
}

std::string moneyWithThousands(double amount) {
  // The commas go among the digits only: a pocket in debt reads "-123", never "-,123".
  std::string text = moneyText(amount);
  std::string digits = text.substr(text.starts_with('-') ? 1 : 0);
  withThousands(digits);
  return text.starts_with('-') ? "-" + digits : digits;
}

std::string cutTo(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

}  // namespace grodlin
