// Moving packets: the export of this board's standings and pending results into the mailer's
// outbound, and the import of every packet in its secure inbound. Each is one change of the
// league and the inter-board files, across a kill, a cut write or a power cut; each holds the
// exchange's own lock for its run and the league's only for the league's change. Neither waits
// for the network: the mailer carries the files whenever it polls.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "interboard/config.h"
#include "storage/disk.h"

namespace grodlin::interboard {

// The folder of packets waiting for the mailer, one folder per destination board.
inline constexpr const char* spoolFolderName = "Interboard.out";
// The folder where refused packets are moved aside.
inline constexpr const char* refusedFolderName = "Interboard.bad";

struct ExchangeReport {
  std::vector<std::string> lines;  // what was done, one line each (also in Sysop.log)
  int refused = 0;
  int repeats = 0;  // packets applied before that came again, removed
  bool failed = false;
};

// Writes this board's standings, and its pending results and champions, as packets for the hub
// (for every member, on the hub) into the spool, saves their sequences, and then lists each in
// its destination's flow file; one that a busy mailer keeps from its flow file is listed by the
// next run.
ExchangeReport exportPackets(Disk& disk, const Config& config, const SecretKey& key,
                             const std::filesystem::path& dir, const LocalTime& now);

// Checks every packet in the secure inbound, applies each once, and removes it; a refused one is
// moved aside. The hub forwards every member's packet to the other members. Sysop.log gets one
// line for the run.
ExchangeReport importPackets(Disk& disk, const Config& config, const std::filesystem::path& dir,
                             const LocalTime& now);

// The members, the last packet from each, what is waiting to be sent and what was refused.
std::string statusText(Disk& disk, const Config& config, const std::filesystem::path& dir, const LocalTime& now);

}  // namespace grodlin::interboard
