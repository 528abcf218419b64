// The text helpers every screen uses: names, numbers, money, dates and times. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace grodlin {

// Capitals after the start, a blank or "-"; the other letters lower case.
std::string properCase(std::string_view text);
// The shortest decimal text, "-" before a negative number.
std::string intToText(int16_t n);
// Leading blanks, an optional sign, the digits up to the first non-digit; keeps the low 16 bits.
int16_t textToInt(std::string_view text);
// The exact whole part of a value of 1 or more in the given base (2 to 16); "0" below 1, for
// infinities and NaN.
std::string realToText(double value, int base);
// The text with its control bytes (0 to 31 and 127) and 255 dropped: how text from outside the
// game (a name, a typed line, a line of a file) may reach a screen. 255 would be a telnet command
// to a telnet client (IAC), and no caller's text may send one to another caller.
std::string withoutControlBytes(std::string_view text);
// The amount rounded to whole dollars, "-" before a negative amount.
std::string moneyText(double amount);
// MM/DD/YY and HH:MM.
std::string dateText(const LocalTime& t);
std::string timeText(const LocalTime& t);
// A comma before every third character counted from the right, never at the front.
void withThousands(std::string& text);
// moneyText with thousands separators, as the status screen and the shops show money.
std::string moneyWithThousands(double amount);
// The text cut to at most n characters (storing into a counted string of n).
std::string cutTo(std::string_view text, std::size_t n);
// "a" to "z" upper-cased, nothing else.
char upperCase(char ch);

}  // namespace grodlin
