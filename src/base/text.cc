#include "base/text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace grodlin {

char upperCase(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

namespace {
char lowerCase(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

std::string twoDigits(int n) {
  char buf[8];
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

int16_t textToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

namespace {

// A whole number as 32-bit limbs, least significant first: wide enough for any double.
using Limbs = std::vector<uint32_t>;

// The exact whole value of a finite double of 1 or more, as limbs.
Limbs wholeLimbs(double whole) {
  // whole = mantissa x 2^exponent, from the double's bits: 52 stored bits and the leading 1.
  auto bits = std::bit_cast<uint64_t>(whole);
  uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
  if (exponent < 0) mantissa >>= -exponent;  // the bits below the point are zero: whole is whole
  Limbs limbs{static_cast<uint32_t>(mantissa), static_cast<uint32_t>(mantissa >> 32)};
  if (exponent <= 0) return limbs;
  limbs.insert(limbs.begin(), static_cast<std::size_t>(exponent / 32), 0u);
  int shift = exponent % 32;
  if (shift == 0) return limbs;
  uint32_t carry = 0;
  for (uint32_t& limb : limbs) {
    uint32_t next = limb >> (32 - shift);
    limb = (limb << shift) | carry;
    carry = next;
  }
  if (carry != 0) limbs.push_back(carry);
  return limbs;
}

// Divides the limbs by base in place and returns the remainder.
unsigned divideLimbs(Limbs& limbs, unsigned base) {
  uint64_t remainder = 0;
  for (auto it = limbs.rbegin(); it != limbs.rend(); ++it) {
    uint64_t part = (remainder << 32) | *it;
    *it = static_cast<uint32_t>(part / base);
    remainder = part % base;
  }
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  return static_cast<unsigned>(remainder);
}

}  // namespace

// Exact for every double: the whole part is taken apart as a long whole number, never through a
// narrower integer, so the money a 6-byte real can hold (up to 1.7e38) shows to the last dollar.
std::string realToText(double value, int base) {
  if (!(value >= 1) || std::isinf(value)) return "0";
  if (base < 2 || base > 16) base = 10;
  static constexpr char digits[] = "0123456789ABCDEF";
  Limbs limbs = wholeLimbs(std::floor(value));
  std::string out;
  while (!limbs.empty()) out += digits[divideLimbs(limbs, static_cast<unsigned>(base))];
  std::reverse(out.begin(), out.end());
  return out;
}

// Text from outside the game without its control bytes: 0 to 31, 127 and 255 go, everything else
// (the code-page-437 letters and blocks from 128 to 254 included) stays.
std::string withoutControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte >= 32 && byte != 127 && byte != 255) out += ch;
  }
  return out;
}

std::string moneyText(double amount) {
  if (!std::isfinite(amount)) return "0";
  // Halves away from zero, as std::round, without the maths library: below 2^52 the whole part
  // and what is left of it are exact; from there on every double is whole.
  double rounded = amount;
  if (std::fabs(amount) < 0x1p52) {
    rounded = static_cast<double>(static_cast<int64_t>(amount));
    if (std::fabs(amount - rounded) >= 0.5) rounded += std::copysign(1.0, amount);
  }
  if (rounded == 0) return "0";
  std::string digits = realToText(std::fabs(rounded), 10);
  return rounded < 0 ? "-" + digits : digits;
}

std::string dateText(const LocalTime& t) {
  return twoDigits(t.month) + "/" + twoDigits(t.day) + "/" + twoDigits(t.year % 100);
}

std::string timeText(const LocalTime& t) { return twoDigits(t.hour) + ":" + twoDigits(t.minute); }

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
