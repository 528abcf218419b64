// The game's shared state for one entrance: the caller's manager, the opponent of the current
// bout, the catalogues, and the console and dice everything talks through. Every procedure takes
// it by reference; tests build as many as they like.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/dice.h"
#include "data/catalogues.h"
#include "storage/disk.h"
#include "storage/manager_record.h"

namespace grodlin {

namespace interboard {
struct Config;
}

// opponentKind 0 to 9 names a ranked opponent; this value names the opponent by its record.
constexpr int16_t namedOpponent = 25;

// A record held in memory as the league file had it when it was last read or stored: its bytes,
// so that a store changes only what the entrance changed, and its place (wider than the 16-bit
// manager number, for a league from elsewhere beyond 32,767).
struct StoredRecord {
  enum State { unknown, onFile, gone } state = unknown;  // gone: no longer on file, not written back
  RecordBytes bytes{};
  uint64_t position = 0;
};

enum class BoutOutcome { doubleCountOut = 0, won = 1, lost = 2 };

struct Game {
  Game(Console& console, Dice& dice) : console(console), dice(dice) {}

  Console& console;
  Dice& dice;
  // Where the data files live: the current directory in play, a fresh folder in tests.
  std::filesystem::path dataDir = ".";

  ManagerRecord currentManager;
  ManagerRecord opponentRecord;
  // currentManager and opponentRecord as last read from or stored to the league file.
  StoredRecord currentStored;
  StoredRecord opponentStored;
  // The disk the data files are reached through: the real one in play, a faulty one in tests.
  Disk* disk = &systemDisk();
  int16_t opponentKind = 0;
  int16_t managerCount = 0;
  Catalogue contractCatalogue{};
  Catalogue holdCatalogue{};
  int16_t lotteryPlaysLeft = 3;
  // True from the entrance line in Sysop.log until the exit line: a hang-up meanwhile is logged.
  bool entranceLogged = false;
  // The manager name that is exempt from the daily lock and the lottery limit (empty for none).
  std::string privilegedName = "Zorp Quabb";
  // The inter-board league this board belongs to, when its configuration file is there and good.
  std::shared_ptr<const interboard::Config> interboard;
};

// The caller's grodler: the name of his contract.
std::string_view grodlerName(const Game& g);
// True when the caller's proper-cased name is the privileged name.
bool isPrivileged(const Game& g);

}  // namespace grodlin
