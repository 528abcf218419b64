// The dice: every random number of the game is a roll of n, a whole number from 0 to n - 1.
#pragma once

#include <random>

namespace grodlin {

struct Dice {
  virtual ~Dice() = default;
  // A roll of n: uniform over 0 to n - 1 (0 when n is 1 or less).
  virtual int roll(int n) = 0;
  // The points where the game re-seeds its generator from the time of day.
  virtual void reseed() = 0;
};

// Real play: one generator seeded once from the system's entropy. Re-seeding keeps the stream
// going, since seeding again from the time of day would repeat the rolls within one second.
struct RandomDice final : Dice {
  RandomDice();
  int roll(int n) override;
  void reseed() override {}

 private:
  std::mt19937 generator_;
};

}  // namespace grodlin
