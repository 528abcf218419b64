/*
 * Seeds one generator at construction; rolls of 1 or less return without drawing from it.
 */
#include "console/dice.h"

namespace grodlin {

RandomDice::RandomDice() : generator_(std::random_device{}()) {}

int RandomDice::roll(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(generator_);
}

}  // namespace grodlin
