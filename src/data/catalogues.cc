// Loading the catalogues into the game, and the ranked opponents' names by number.
#include "data/catalogues.h"

#include "data/game.h"

namespace grodlin {
namespace {

constexpr bool namesFit(const Catalogue& catalogue) {
  for (const CatalogueEntry& entry : catalogue) {
    if (entry.name.size() > catalogueNameCapacity) return false;
  }
  return true;
}

// Checked while compiling: a name too long for its field, or a table whose entries have shifted,
// stops the build.
static_assert(namesFit(contractGoods) && namesFit(holdGoods));
static_assert(contractGoods[15].price == 2000000 && holdGoods[15].strength == 20);
static_assert(contractGoods[rankedOpponentSlot].name.empty() && holdGoods[rankedOpponentSlot].strength == 0);

}  // namespace

std::string_view rankedOpponentName(int number) {
  // Tested before the cast, which would turn a negative number into a huge index.
  if (number < 0 || number >= static_cast<int>(rankedOpponentNames.size())) return {};
  return rankedOpponentNames[static_cast<std::size_t>(number)];
}

void loadCatalogues(Game& g) {
  // Copies, so that a bout changing entry 16 leaves the constant tables as they were.
  g.contractCatalogue = contractGoods;
  g.holdCatalogue = holdGoods;
}

}  // namespace grodlin
