// The 6-byte real of the manager file: conversion to and from the double that holds money in
// memory.
#include "storage/real6.h"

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
  int binaryExponent = 0;
  double mantissa = std::frexp(std::fabs(value), &binaryExponent);  // in [0.5, 1)
  // value = (1 + f) * 2^(binaryExponent - 1), with f in [0, 1) rounded to 39 bits.
  auto fraction = static_cast<uint64_t>(std::nearbyint(std::ldexp(2 * mantissa - 1, fractionBits)));
  int exponent = binaryExponent - 1 + exponentBias;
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
  double magnitude = std::ldexp(1.0 + std::ldexp(static_cast<double>(fraction), -fractionBits),
                                bytes[0] - exponentBias);
  return (bytes[5] & signBit) ? -magnitude : magnitude;
}

}  // namespace grodlin
