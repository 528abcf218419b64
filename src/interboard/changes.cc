// Standings changes: what changed found by name, the order of the managers who did not change
// kept as it was.
#include "interboard/changes.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "interboard/state.h"
#include "storage/files.h"

namespace grodlin::interboard {
namespace {

// The same manager as his standings show him, but for the rank.
bool sameEntry(const Standing& a, const Standing& b) {
  return a.name == b.name && a.contractIndex == b.contractIndex && a.holdIndex == b.holdIndex &&
         a.contender == b.contender && a.fightsLeft == b.fightsLeft && a.pocketMoney == b.pocketMoney &&
         a.lockerMoney == b.lockerMoney && a.lastPinnedBy == b.lastPinnedBy;
}

// Each name's first place; the names are the standings' own, which outlive the map.
std::unordered_map<std::string_view, std::size_t> placesOf(const std::vector<Standing>& standings) {
  std::unordered_map<std::string_view, std::size_t> at;
  at.reserve(standings.size());
  for (std::size_t i = 0; i < standings.size(); ++i) at.emplace(standings[i].name, i);
  return at;
}

}  // namespace

void rankByLevel(std::vector<Standing>& standings) {
  int16_t rank = 0;
  for (std::size_t i = 0; i < standings.size(); ++i) {
    if (i == 0 || standings[i].contender != standings[i - 1].contender) ++rank;
    standings[i].rank = rank;
  }
}

Packet standingsChanges(const Packet& header, uint32_t base, const std::vector<Standing>& before,
                        const std::vector<Standing>& now) {
  Packet p = header;
  p.kind = PacketKind::standingsChanges;
  p.base = base;
  p.digest = standingsDigest(now);
  auto was = placesOf(before);
  auto is = placesOf(now);
  for (const Standing& s : before)
    if (!is.contains(s.name)) p.removed.push_back(s.name);
  // A manager unchanged keeps his entry out of the packet only while the unchanged ones stand in
  // the order they stood in: one who fell behind them (or passed them) on the same level goes as
  // changed, with his new place.
  std::size_t latest = 0;
  bool any = false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    auto found = was.find(now[i].name);
    bool unchanged = found != was.end() && sameEntry(before[found->second], now[i]) &&
                     (!any || found->second > latest) && was.size() == before.size() && is.size() == now.size();
    if (unchanged) {
      latest = found->second, any = true;
      continue;
    }
    p.standings.push_back(now[i]);
    p.positions.push_back(static_cast<uint16_t>(i + 1));
  }
  return p;
}

bool applyChanges(const std::vector<Standing>& before, const Packet& changes, std::vector<Standing>& now,
                  std::string& problem) {
  std::unordered_map<std::string, bool> gone;
  for (const std::string& name : changes.removed) gone[name] = true;
  for (const Standing& s : changes.standings) gone[s.name] = true;
  std::size_t size = changes.standings.size();
  for (const Standing& s : before) size += gone.contains(s.name) ? 0 : 1;
  if (size > standingsLimit) return problem = "changes that make more standings than a packet may carry", false;
  std::vector<Standing> rebuilt(size);
  std::vector<bool> taken(size, false);
  for (std::size_t i = 0; i < changes.standings.size(); ++i) {
    std::size_t at = i < changes.positions.size() ? changes.positions[i] : 0;
    if (at < 1 || at > size || taken[at - 1]) return problem = "changes with a place outside the standings", false;
    rebuilt[at - 1] = changes.standings[i];
    taken[at - 1] = true;
  }
  std::size_t next = 0;
  for (const Standing& s : before) {
    if (gone.contains(s.name)) continue;
    while (taken[next]) ++next;
    rebuilt[next++] = s;
  }
  rankByLevel(rebuilt);
  if (standingsDigest(rebuilt) != changes.digest)
    return problem = "changes that do not rebuild the standings they name", false;
  now = std::move(rebuilt);
  return true;
}

namespace {

// Interboard.sent: a line "whole" and the date the last whole standings went, then the bytes of
// the standings sent last (the whole packet, or the standings rebuilt from changes). A file lost
// or cut short only means whole standings at the next export.
struct Sent {
  LocalTime wholeOn;
  std::string bytes;
  std::size_t packetAt = 0;
  bool dated = false;
};

Sent readSent(Disk& disk, const std::filesystem::path& dir) {
  Sent sent;
  if (!readFolderFile(disk, findFile(disk, dir, sentFileName), sent.bytes, 2 * packetSizeLimit)) return sent;
  std::size_t end = sent.bytes.find('\n');
  LocalTime& t = sent.wholeOn;
  sent.dated = end != std::string::npos && std::sscanf(sent.bytes.c_str(), "whole %d-%d-%d", &t.year, &t.month, &t.day) == 3 &&
               t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31;
  sent.packetAt = end + 1;
  return sent;
}

std::string wholeLine(const LocalTime& wholeOn) {
  char line[40];
  std::snprintf(line, sizeof line, "whole %04d-%02d-%02d\n", wholeOn.year, wholeOn.month, wholeOn.day);
  return line;
}

// The smaller of a packet as it is and deflated.
std::string smallest(Packet p, const SecretKey& key) {
  std::string plain = encodePacket(p, key);
  p.compressed = true;
  std::string deflated = encodePacket(p, key);
  return deflated.size() < plain.size() ? deflated : plain;
}

}  // namespace

OutgoingStandings outgoingStandings(Disk& disk, const std::filesystem::path& dir, const Packet& header,
                                    const std::vector<RecordBytes>& records, const SecretKey& key) {
  OutgoingStandings out;
  std::string whole = encodeStandings(header, records, key);
  Sent sent = readSent(disk, dir);
  Packet last;
  bool due = !sent.dated || daysFrom(sent.wholeOn, header.date) >= wholeStandingsDays ||
             !readStoredPacket(std::string_view(sent.bytes).substr(sent.packetAt), last) ||
             last.kind != PacketKind::standings || last.league != header.league || last.sequence >= header.sequence;
  if (!due) {
    Packet now;
    readStoredPacket(whole, now);
    rankByLevel(now.standings);
    Packet changes = standingsChanges(header, last.sequence, last.standings, now.standings);
    if (2 * changes.standings.size() < std::max<std::size_t>(now.standings.size(), 2)) {
      out.entries = changes.standings.size();
      out.bytes = smallest(std::move(changes), key);
      out.whole = false;
      out.sent = wholeLine(sent.wholeOn) + storedPacketBytes(now);
      out.sentAsBefore = out.sent == sent.bytes;
      return out;
    }
  }
  out.entries = records.size();
  out.whole = true;
  out.sent = wholeLine(header.date) + whole;
  out.bytes = std::move(whole);
  return out;
}

void sendWholeStandingsNext(Disk& disk, const std::filesystem::path& dir) {
  writeFileAtomically(disk, dir, sentFileName, "");
}

bool changedStandings(std::string_view stored, const Packet& changes, std::string& rebuilt, std::string& problem) {
  Packet base;
  if (stored.empty() || !readStoredPacket(stored, base) || base.kind != PacketKind::standings)
    return problem = "changes on standings #" + std::to_string(changes.base) + ", and none are held", false;
  if (base.sequence != changes.base)
    return problem = "changes on standings #" + std::to_string(changes.base) + ", and #" +
                     std::to_string(base.sequence) + " are held",
           false;
  Packet whole{PacketKind::standings, changes.board, changes.sequence, changes.date, changes.league, {}, {}, {}};
  if (!applyChanges(base.standings, changes, whole.standings, problem)) return false;
  rebuilt = storedPacketBytes(whole);
  return true;
}

}  // namespace grodlin::interboard
