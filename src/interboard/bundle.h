// What waits on the hub for a member: the other boards' packets that its next packet from the hub
// (kind 5) carries. A member that has not fetched its packet yet gets the newest of everything in
// one, never a pile: a board's whole standings supersede its earlier standings and changes.
// Changes supersede nothing, since each is made on the packet before it; results and champions
// are never superseded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "interboard/compress.h"
#include "interboard/config.h"
#include "interboard/packet.h"

namespace grodlin::interboard {

struct Waiting {
  int board = 0;
  PacketKind kind = PacketKind::standings;
  uint32_t sequence = 0;
  uint32_t base = 0;                        // of changes
  std::shared_ptr<const std::string> bytes;  // as its board signed it, one copy for every member
};

Waiting waitingOf(const Packet& read, std::shared_ptr<const std::string> bytes);

// Adds a packet to what waits, dropping what it supersedes; a packet older than a whole standings
// of its board that waits already is dropped itself.
void addWaiting(std::vector<Waiting>& waiting, Waiting packet);

// Each packet the hub passes on, deflated once a run (with its size before it, as a packet for
// a member carries it), for every member's packet that carries it.
class DeflatedCarried {
 public:
  const DeflatedPiece& of(const Waiting& w);

 private:
  std::map<std::tuple<int, uint32_t, PacketKind, std::size_t>, DeflatedPiece> pieces_;
};

// The hub's packet for member to: what waits, and what the hub holds of the member's standings.
// Deflated when that makes it smaller.
std::string bundleFor(const Packet& header, int to, uint32_t heldStandings, bool wantsWhole,
                      const std::vector<Waiting>& waiting, const SecretKey& key, DeflatedCarried& deflated);
inline std::string bundleFor(const Packet& header, int to, uint32_t heldStandings, bool wantsWhole,
                             const std::vector<Waiting>& waiting, const SecretKey& key) {
  DeflatedCarried deflated;
  return bundleFor(header, to, heldStandings, wantsWhole, waiting, key, deflated);
}

}  // namespace grodlin::interboard
