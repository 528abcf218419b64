/*
 * Answers questions about the caller from the shared state without changing it.
 */
#include "data/game.h"

#include "base/text.h"

namespace grodlin {

std::string_view grodlerName(const Game& g) {
  int index = g.currentManager.contractIndex;
  // A damaged index falls back to entry 1.
  if (index < 1 || index > rankedOpponentSlot) index = 1;
  return g.contractCatalogue[index].name;
}

bool isPrivileged(const Game& g) {
  return !g.privilegedName.empty() && properCase(g.console.callerName) == g.privilegedName;
}

}  // namespace grodlin
