// The changes of a board's standings since an earlier standings packet of its own (kind 4): only
// the managers new or changed since, where each stands now, and the names gone. The receiving
// board rebuilds the whole standings from the ones it holds and checks them against the digest
// the changes carry, so that it never shows standings the sending board did not have.
//
// Ranks are not compared: both sides rank the standings by level (dense, the highest level 1),
// so that a manager who reaches a new level does not change every rank below him in the packet.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "interboard/packet.h"
#include "storage/disk.h"

namespace grodlin::interboard {

// Sets every rank to the dense rank of its level in the standings' order, highest first, the
// way the league's re-ranking sets them.
void rankByLevel(std::vector<Standing>& standings);

// The changes that make before into now (both ranked by level), as a kind 4 packet of header's
// board, sequence, date and league on the standings packet base.
Packet standingsChanges(const Packet& header, uint32_t base, const std::vector<Standing>& before,
                        const std::vector<Standing>& now);

// The standings that changes make of before: false, with the reason, when they do not rebuild the
// standings their digest names (then the sending board's whole standings are needed).
bool applyChanges(const std::vector<Standing>& before, const Packet& changes, std::vector<Standing>& now,
                  std::string& problem);

// What an export sends of this board's standings: its changes since the standings it sent last
// (Interboard.sent), or its whole standings when it has sent none, when the last whole ones are
// wholeStandingsDays old or more, when another board asked for them, or when the changes would
// carry half the league or more.
inline constexpr const char* sentFileName = "Interboard.sent";
inline constexpr int wholeStandingsDays = 7;

struct OutgoingStandings {
  std::string bytes;    // the signed packet
  std::size_t entries;  // managers it carries
  bool whole;
  std::string sent;     // Interboard.sent once the packet has gone
  bool sentAsBefore = false;  // the same bytes as Interboard.sent holds already
};
OutgoingStandings outgoingStandings(Disk& disk, const std::filesystem::path& dir, const Packet& header,
                                    const std::vector<RecordBytes>& records, const SecretKey& key);

// After a request for this board's whole standings: the next export sends them.
void sendWholeStandingsNext(Disk& disk, const std::filesystem::path& dir);

// A board's stored standings (a packet as readStoredPacket reads it) after changes: the stored
// bytes of the whole standings they rebuild, as a standings packet of the changes' sequence and
// date; false, with the reason, when the stored standings are not their base or do not rebuild.
bool changedStandings(std::string_view stored, const Packet& changes, std::string& rebuilt, std::string& problem);

}  // namespace grodlin::interboard
