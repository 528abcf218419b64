// The 6-byte real of the manager file: conversion to and from the double that holds money in
// memory.
#include "storage/real6.h"

#include <bit>
#include <cmath>

namespace grodlin {
namespace {

constexpr int exponentBias = 129;
constexpr int fractionBits = 39;
constexpr uint64_t fractionLimit = uint64_t{1} << fractionBits;
constexpr uint8_t signBit = 0x80;

Real6 pack(int exponent, uint64_t fraction, bool negative) {
  Real6 bytes{};
  bytes[0] = static_cast<uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) bytes[i] = static_cast<uint8_t>(fraction >> (8 * (i - 1)));
  if (negative) bytes[5] |= signBit;
  return bytes;
}

}  // namespace

Real6 toReal6(double value) {
  if (std::isnan(value) || value == 0) return Real6{};
  bool negative = std::signbit(value);
  if (std::isinf(value)) return pack(255, fractionLimit - 1, negative);
  // Taken apart from its bits (no maths library at start-up): value = (1 + f) * 2^(e - 1023),
  // f the 52 stored fraction bits, rounded here to 39 bits, ties to even. A subnormal double is
  // far below the format's smallest value.
  auto bits = std::bit_cast<uint64_t>(value);
  int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
  if (biasedExponent == 0) return Real6{};
  constexpr int droppedBits = 52 - fractionBits;
  constexpr uint64_t half = uint64_t{1} << (droppedBits - 1);
  uint64_t stored = bits & ((uint64_t{1} << 52) - 1);
  uint64_t fraction = stored >> droppedBits, rest = stored & ((half << 1) - 1);
  if (rest > half || (rest == half && (fraction & 1) != 0)) ++fraction;
  int exponent = biasedExponent - 1023 + exponentBias;
  if (fraction == fractionLimit) {  // rounded up to the next power of two
    fraction = 0;
    ++exponent;
  }
  if (exponent < 1) return Real6{};
  if (exponent > 255) return pack(255, fractionLimit - 1, negative);
  return pack(exponent, fraction, negative);
}

double fromReal6(const Real6& bytes) {
  if (bytes[0] == 0) return 0;
  uint64_t fraction = bytes[5] & ~signBit;
  for (int i = 4; i >= 1; --i) fraction = (fraction << 8) | bytes[i];
  // Every value of the format is a normal double: its bits are put together exactly.
  uint64_t biasedExponent = static_cast<uint64_t>(bytes[0] - exponentBias + 1023);
  auto magnitude = std::bit_cast<double>(biasedExponent << 52 | fraction << (52 - fractionBits));
  return (bytes[5] & signBit) ? -magnitude : magnitude;
}

}  // namespace grodlin
