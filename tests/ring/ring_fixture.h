// Helpers the ring's tests share: a league on file, the ranked opponent, and the keys of a turn.
#pragma once

#include <string>
#include <vector>

#include "data/manager_file.h"
#include "support/harness.h"

namespace grodlin::testing {

// The key that closes a screen ending in "Press any key to continue".
constexpr const char* anyKey = " ";

// An attack with the given move, and the key that closes its screen.
inline std::string attackKeys(char move = '1') { return std::string("A") + move + anyKey; }

// Writes the records to the manager file as managers 1, 2, ... and counts them.
inline void storeLeague(Scenario& s, std::vector<ManagerRecord*> records) {
  int16_t number = 1;
  for (ManagerRecord* record : records) {
    record->managerNumber = number++;
    writeManager(s.game, *record);
  }
  s.game.managerCount = static_cast<int16_t>(records.size());
}

inline ManagerRecord storedManager(Scenario& s, int16_t number) {
  ManagerRecord record;
  readManager(s.game, number, record);
  return record;
}

// A computer opponent of the given ranking in the ring, as the ranked match sets him up.
inline void rankedOpponent(Scenario& s, int16_t ranking, int16_t kind = 1) {
  Game& g = s.game;
  g.opponentRecord.contractIndex = rankedOpponentSlot;
  g.opponentRecord.holdIndex = rankedOpponentSlot;
  g.contractCatalogue[rankedOpponentSlot].strength = ranking;
  g.holdCatalogue[rankedOpponentSlot].strength = ranking;
  g.opponentRecord.hitPoints = static_cast<int16_t>(5 * ranking);
  g.opponentKind = kind;
}

// How often text occurs in what the caller saw.
inline int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace grodlin::testing
