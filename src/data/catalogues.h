// The fixed catalogues of grodler contracts and finishing holds, and the names of the
// computer-ranked opponents. Entries 1 to 15 are the goods; entry 16 is the ranked opponent's
// working slot, whose strengths each ranked bout sets to the chosen ranking.
#pragma once

#include <string_view>

#include "storage/goods.h"

namespace grodlin {

struct Game;

// The name of ranked opponent 0 to 9; empty for any other number.
std::string_view rankedOpponentName(int number);

// Fills g.contractCatalogue and g.holdCatalogue with the goods (entry 16 empty, price 0,
// strength 0). Called once at start-up, before the caller's manager is loaded.
void loadCatalogues(Game& g);

}  // namespace grodlin
