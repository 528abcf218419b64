// The 6-byte real in which money is stored in the manager file.
//
// Byte 0 is the exponent biased by 129 (0 means the value 0). Bytes 1 to 5 hold a 39-bit
// fraction with an implied leading 1, least significant byte first; the top bit of byte 5 is the
// sign. 10 dollars is 84 00 00 00 00 20.
#pragma once

#include <array>
#include <cstdint>

namespace grodlin {

using Real6 = std::array<uint8_t, 6>;

// Rounds to the nearest 39-bit fraction; values too small for the format become 0, values too
// large become the largest value of that sign.
Real6 toReal6(double value);
double fromReal6(const Real6& bytes);

}  // namespace grodlin
