// The hub's packet for a member: supersession of what waits, and the packet itself.
#include "interboard/bundle.h"

#include <algorithm>

namespace grodlin::interboard {
namespace {

bool isStandings(PacketKind kind) { return kind == PacketKind::standings || kind == PacketKind::standingsChanges; }

// True when newer makes older needless for a member.
bool supersedes(const Waiting& newer, const Waiting& older) {
  if (newer.board != older.board || !isStandings(newer.kind) || !isStandings(older.kind)) return false;
  // Whole standings 7 displace the same board's standings or changes 5 and 6, but not 8; an equal
  // sequence is left to addWaiting, which drops it as a duplicate.
  return newer.kind == PacketKind::standings && older.sequence < newer.sequence;
}

}  // namespace

Waiting waitingOf(const Packet& read, std::shared_ptr<const std::string> bytes) {
  return {read.board, read.kind, read.sequence, read.base, std::move(bytes)};
}

void addWaiting(std::vector<Waiting>& waiting, Waiting packet) {
  // Both grounds for refusing the packet are checked before anything is erased, so a refused
  // packet leaves the list as it was.
  for (const Waiting& w : waiting)
    if (supersedes(w, packet) || (w.board == packet.board && w.sequence == packet.sequence)) return;
  std::erase_if(waiting, [&](const Waiting& w) { return supersedes(packet, w); });
  waiting.push_back(std::move(packet));
}

// The reference stays valid while later pieces are added, because a map does not move its
// elements; bundleFor relies on this when it collects pointers.
const DeflatedPiece& DeflatedCarried::of(const Waiting& w) {
  auto [at, added] = pieces_.try_emplace({w.board, w.sequence, w.kind, w.bytes->size()});
  if (added) {
    char size[4];
    // The size goes low byte first: 300 bytes become 2C 01 00 00.
    for (int i = 0; i < 4; ++i) size[i] = static_cast<char>((w.bytes->size() >> (8 * i)) & 0xFF);
    at->second = deflatePiece({std::string_view(size, sizeof size), *w.bytes});
  }
  return at->second;
}

std::string bundleFor(const Packet& header, int to, uint32_t heldStandings, bool wantsWhole,
                      const std::vector<Waiting>& waiting, const SecretKey& key, DeflatedCarried& deflated) {
  Packet p = header;
  p.kind = PacketKind::bundle;
  p.to = to, p.heldStandings = heldStandings, p.wantsWhole = wantsWhole;
  // The count is passed separately because p.carried is still empty here; it is filled only for
  // the plain form.
  std::string head = bundleHead(p, waiting.size());
  DeflatedPiece headPiece = deflatePiece({head});
  std::vector<const DeflatedPiece*> pieces{&headPiece};
  std::size_t restSize = head.size();
  for (const Waiting& w : waiting) {
    pieces.push_back(&deflated.of(w));
    // Counts the four size bytes that precede each packet, matching what DeflatedCarried::of
    // compresses, so restSize is the length before deflating.
    restSize += 4 + w.bytes->size();
  }
  // The deflated form adds the rest's size (4 bytes) to the stream.
  if (4 + joinedSize(pieces) < restSize) return encodeDeflated(p, restSize, joinPieces(pieces), key);
  for (const Waiting& w : waiting) p.carried.push_back(*w.bytes);
  return encodePacket(p, key);
}

}  // namespace grodlin::interboard
