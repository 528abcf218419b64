// The hub's packet for a member: supersession of what waits, and the packet itself.
#include "interboard/bundle.h"

#include <algorithm>

namespace grodlin::interboard {
namespace {

bool isStandings(PacketKind kind) { return kind == PacketKind::standings || kind == PacketKind::standingsChanges; }

// True when newer makes older needless for a member.
bool supersedes(const Waiting& newer, const Waiting& older) {
  if (newer.board != older.board || !isStandings(newer.kind) || !isStandings(older.kind)) return false;
  return newer.kind == PacketKind::standings && older.sequence < newer.sequence;
}

}  // namespace

Waiting waitingOf(const Packet& read, std::shared_ptr<const std::string> bytes) {
  return {read.board, read.kind, read.sequence, read.base, std::move(bytes)};
}

void addWaiting(std::vector<Waiting>& waiting, Waiting packet) {
  for (const Waiting& w : waiting)
    if (supersedes(w, packet) || (w.board == packet.board && w.sequence == packet.sequence)) return;
  std::erase_if(waiting, [&](const Waiting& w) { return supersedes(packet, w); });
  waiting.push_back(std::move(packet));
}

std::string bundleFor(const Packet& header, int to, uint32_t heldStandings, bool wantsWhole,
                      const std::vector<Waiting>& waiting, const SecretKey& key) {
  Packet p = header;
  p.kind = PacketKind::bundle;
  p.to = to, p.heldStandings = heldStandings, p.wantsWhole = wantsWhole;
  for (const Waiting& w : waiting) p.carried.push_back(*w.bytes);
  std::string plain = encodePacket(p, key);
  p.compressed = true;
  std::string deflated = encodePacket(p, key);
  return deflated.size() < plain.size() ? deflated : plain;
}

}  // namespace grodlin::interboard
