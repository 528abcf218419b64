// The league's re-ranking, on the records' bytes as they are: it sorts their positions by the
// level at offset 36 (highest first, stable), and writes each record with only its number and
// rank patched, so that a league of any size costs one read and at most one write, and nothing
// the game does not read changes. When no more than half of the records change (one manager's
// level change, those of the levels he passes, a new manager at the end), it stores just that run
// of records in place, through the journal. The door's re-ranking and the sysop's tool both go through it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "storage/league_file.h"
#include "storage/manager_record.h"

namespace grodlin {

// Offsets of the fields the re-ranking reads and patches (see manager_record.h).
constexpr std::size_t numberAt = 26;
constexpr std::size_t rankAt = 28;
constexpr std::size_t contenderAt = 36;

inline int16_t get16(const RecordBytes& bytes, std::size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

inline void put16(uint8_t* bytes, std::size_t at, int16_t value) {
  auto u = static_cast<uint16_t>(value);
  bytes[at] = static_cast<uint8_t>(u & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(u >> 8);
}

inline void put16(RecordBytes& bytes, std::size_t at, int16_t value) { put16(bytes.data(), at, value); }

// A position, a count or a rank as a 16-bit field holds it: never past 32,767, never negative.
inline int16_t held(uint64_t value) { return static_cast<int16_t>(std::min<uint64_t>(value, leagueLimit)); }

// The re-ranked league: position i (from 0) holds records[order[i]], with the dense rank
// rank[i]. Positions go by level, highest first, those of one level in their order on file.
struct Ranking {
  std::vector<uint32_t> order;
  std::vector<uint32_t> rank;
};

// A counting sort over the levels on file: one pass over the records to count, one over the
// small array of their levels to place, whatever the size of the league. A level's managers
// stand together, so each level's run of positions shares one rank.
inline Ranking rankingOf(const std::vector<RecordBytes>& records) {
  // One slot per 16-bit level, highest level first: 256 KB taken zeroed from the system (calloc)
  // and written only where a level is on file, so that a small league touches a page or two of
  // it, never all of it.
  std::unique_ptr<uint32_t[], decltype(&std::free)> slots(
      static_cast<uint32_t*>(std::calloc(65536, sizeof(uint32_t))), &std::free);
  if (slots == nullptr) throw std::bad_alloc();
  std::vector<uint16_t> slotOf(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    slotOf[i] = static_cast<uint16_t>(32767 - get16(records[i], contenderAt));
    ++slots[slotOf[i]];
  }
  Ranking ranking{std::vector<uint32_t>(records.size()), std::vector<uint32_t>(records.size())};
  uint32_t first = 0, levels = 0;
  for (std::size_t level = 0; level < 65536; ++level) {
    if (slots[level] == 0) continue;
    uint32_t count = std::exchange(slots[level], first);
    std::fill_n(ranking.rank.begin() + first, count, ++levels);
    first += count;
  }
  for (uint32_t i = 0; i < records.size(); ++i) ranking.order[slots[slotOf[i]]++] = i;
  return ranking;
}

// The record as it goes to position i (from 0) of the re-ranked league.
inline RecordBytes rankedAs(const RecordBytes& in, std::size_t i, uint64_t rank) {
  RecordBytes out = in;
  put16(out, numberAt, held(i + 1));
  put16(out, rankAt, held(rank));
  return out;
}

// Calls visit(i, record, rank) for each position i (from 0) of the re-ranked league, with the
// record that goes there and its dense rank, until visit returns false. The records are
// gathered from all over the league: the ones a few positions ahead are fetched meanwhile.
template <class Visit>
void eachRanked(const std::vector<RecordBytes>& records, const Ranking& ranking, Visit visit) {
  constexpr std::size_t ahead = 8;
  const std::vector<uint32_t>& order = ranking.order;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + ahead < order.size()) {
      const uint8_t* next = records[order[i + ahead]].data();
      __builtin_prefetch(next);
      __builtin_prefetch(next + managerRecordSize - 1);
    }
    if (!visit(i, records[order[i]], ranking.rank[i])) return;
  }
}

// Writes the re-ranked league: nothing when no record changes; the run of records from the
// first changed one to the last in place, through the journal, when that run is at most half of
// the league (a level advance moves the caller past one level's managers; a new manager is
// appended at the end); else a new copy of the whole file. Records past onFile are appended, in
// place only when the file ends with a whole record; fewer records than onFile (a deletion) are
// always a new copy. before(i) is what the file holds at
// position i (from 0, below onFile); changed is the one position whose record the caller's store
// changed, if any.
template <class Before>
void storeRanked(LeagueSession& league, const std::vector<RecordBytes>& records, const Ranking& ranking,
                 uint64_t onFile, const std::string& tail, uint64_t changed, Before before) {
  // A record that stays where it is changes only in its number and rank (or by the store); one
  // that moves counts as changed.
  uint64_t first = records.size(), last = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    uint32_t from = ranking.order[i];
    uint64_t rank = ranking.rank[i];
    bool same = i < onFile && from == i &&
                (i == changed ? rankedAs(records[i], i, rank) == before(i)
                              : get16(records[i], numberAt) == held(i + 1) && get16(records[i], rankAt) == held(rank));
    if (same) continue;
    first = std::min<uint64_t>(first, i);
    last = i;
  }
  if (first == records.size()) return;
  // In place only when no record goes (a deletion shortens the file: a new copy) and anything
  // appended follows whole records.
  bool inPlace = league.exists() && records.size() >= onFile && (records.size() == onFile || tail.empty());
  if (inPlace && (last - first + 1) * 2 <= records.size()) {
    std::vector<uint8_t> was, now;
    eachRanked(records, ranking, [&](std::size_t i, const RecordBytes& in, uint64_t rank) {
      if (i < first) return true;
      RecordBytes out = rankedAs(in, i, rank);
      if (i < onFile) was.insert(was.end(), before(i).begin(), before(i).end());
      now.insert(now.end(), out.begin(), out.end());
      return i < last;
    });
    return league.store(first + 1, was, now);
  }
  LeagueSession::Copy copy(league);
  eachRanked(records, ranking, [&](std::size_t i, const RecordBytes& in, uint64_t rank) {
    uint8_t* out = copy.nextRecord();
    std::copy(in.begin(), in.end(), out);
    put16(out, numberAt, held(i + 1));
    put16(out, rankAt, held(rank));
    return true;
  });
  copy.append(reinterpret_cast<const uint8_t*>(tail.data()), tail.size());
  copy.commit();
}

}  // namespace grodlin
