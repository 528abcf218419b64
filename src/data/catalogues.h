// The fixed catalogues of grodler contracts and finishing holds, and the names of the
// computer-ranked opponents. Entries 1 to 15 are the goods; entry 16 is the ranked opponent's
// working slot, whose strengths each ranked bout sets to the chosen ranking.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace grodlin {

struct CatalogueEntry {
  std::string_view name;  // counted string of 30
  double price = 0;       // dollars
  int16_t strength = 0;
};

// Indexed 1 to 16; index 0 is unused.
using Catalogue = std::array<CatalogueEntry, 17>;

constexpr int rankedOpponentSlot = 16;
constexpr int firstGoods = 1;
constexpr int lastGoods = 15;

extern const Catalogue contractGoods;  // the contract catalogue as loadCatalogues fills it
extern const Catalogue holdGoods;      // the hold catalogue as loadCatalogues fills it

// The name of ranked opponent 0 to 9; empty for any other number.
std::string_view rankedOpponentName(int number);

}  // namespace grodlin
