// check and repair: the league's raw bytes held against what the game relies on. Reading a record
// through the codec would already hide some damage (long texts cut, indexes mapped to 1), so both
// work on the bytes themselves, and repair changes only the bytes of what it fixes. A run of
// empty records (every byte zero, as a file grown sparse or a cut-short write leaves them) is one
// problem, reported once with its range. Repair holds the league once in memory: the dated copy
// is written from it, the fixes are made in it, and a change of ranks alone goes through the
// journal.
#include <algorithm>
#include <ostream>
#include <utility>

#include "storage/ranking.h"
#include "sysop/output.h"
#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

// The dense rank of each level present: the highest level present is 1. One entry for each
// level from the lowest present to the highest.
class DenseRanks {
 public:
  // One pass over the records marks the levels present, a bit each; the ranks then come from
  // the marks between the lowest and the highest.
  explicit DenseRanks(const std::vector<RecordBytes>& records) {
    if (records.empty()) return;
    std::vector<uint64_t> present(1024, 0);
    int low = 32767, high = -32768;
    for (const RecordBytes& r : records) {
      int level = countAt(r, contenderAt);
      low = std::min(low, level);
      high = std::max(high, level);
      auto at = static_cast<std::size_t>(level + 32768);
      present[at / 64] |= uint64_t{1} << (at % 64);
    }
    low_ = static_cast<int16_t>(low);
    rank_.assign(static_cast<std::size_t>(high - low + 1), 0);
    uint16_t rank = 0;
    for (int level = high; level >= low; --level) {
      auto at = static_cast<std::size_t>(level + 32768);
      if (present[at / 64] >> (at % 64) & 1) rank_[static_cast<std::size_t>(level - low)] = held(++rank);
    }
  }
  // The rank of a level present.
  int of(int16_t level) const { return rank_[static_cast<std::size_t>(level - low_)]; }

 private:
  int16_t low_ = 0;
  std::vector<uint16_t> rank_;
};

// The first record of each name (letter case ignored).
auto nameIndex(const std::vector<RecordBytes>& records) {
  auto nameAt = [&records](std::size_t i) { return nameOf(records[i]); };
  return NameSet<decltype(nameAt)>(records.size(), false, nameAt);
}

std::string fieldText(std::string_view name) { return std::string(name); }

// The most money the game holds: 2^53 dollars, the whole numbers a double holds exactly.
constexpr double largestMoney = static_cast<double>(largestSetMoney);

// Calls report(k, problem) for every problem of record k (from 1).
template <class Report>
void recordProblems(const RecordBytes& r, std::size_t k, const DenseRanks& ranks, auto& names, Report report) {
  for (const TextField& f : textFields) {
    std::size_t length = r[f.offset];
    if (length > f.capacity)
      report(k,
             fieldText(f.name) + " has length " + std::to_string(length) + ", above its " + std::to_string(f.capacity));
    if (!allPrintable(textAt(r, f))) report(k, fieldText(f.name) + " has unprintable characters");
  }
  if (nameOf(r).empty()) {
    report(k, "the name is empty");
  } else if (std::size_t first = names.firstOf(k - 1); first != k - 1) {
    report(k, "the name is also manager " + std::to_string(first + 1) + "'s");
  }
  if (countAt(r, numberAt) != static_cast<long>(k))
    report(k, "managerNumber " + std::to_string(countAt(r, numberAt)) + " is not its position " + std::to_string(k));
  int16_t level = countAt(r, contenderAt);
  int rank = ranks.of(level);
  if (countAt(r, rankAt) != rank)
    report(k, "rank " + std::to_string(countAt(r, rankAt)) + " is not the rank of level " + std::to_string(level) +
                  " (" + std::to_string(rank) + ")");
  for (const CountField& f : countFields) {
    int value = countAt(r, f.offset);
    if (f.settable && (value < f.min || value > f.max))
      report(k, fieldText(f.name) + " " + std::to_string(value) + " is outside " + std::to_string(f.min) + " to " +
                    std::to_string(f.max));
  }
  for (const MoneyField& f : moneyFields)
    if (!moneyInRangeAt(r, f.offset))
      report(k, fieldText(f.name) + " " + moneyWhole(moneyAt(r, f.offset)) + " is outside 0 to " +
                    std::to_string(largestSetMoney) + " (2^53)");
}

bool emptyRecord(const RecordBytes& r) {
  return std::all_of(r.begin(), r.end(), [](uint8_t b) { return b == 0; });
}

// Where a problem lies: records first to last (from 1; one record when they are the same), or
// the file's end (first 0).
struct Place {
  std::size_t first, last;
};

// Calls report(place, problem) for every problem of the league.
template <class Report>
void eachProblem(const std::vector<RecordBytes>& records, const std::string& tail, Report report) {
  DenseRanks ranks(records);
  auto names = nameIndex(records);
  for (std::size_t i = 0; i < records.size();) {
    if (!emptyRecord(records[i])) {
      recordProblems(records[i], i + 1, ranks, names, [&](std::size_t k, const std::string& what) {
        report(Place{k, k}, what);
      });
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < records.size() && emptyRecord(records[end])) ++end;
    std::size_t run = end - i;
    report(Place{i + 1, end},
           run == 1 ? std::string("an empty record (every byte zero)")
                    : std::to_string(run) + " empty records in a row (every byte zero)");
    i = end;
  }
  if (!tail.empty()) report(Place{0, 0}, "a partial record of " + std::to_string(tail.size()) + " bytes");
}

std::string placeOf(const std::vector<RecordBytes>& records, Place p) {
  if (p.first == 0) return "the end";
  if (p.first != p.last) return "managers " + std::to_string(p.first) + " to " + std::to_string(p.last);
  return managerLabel(p.first, nameOf(records[p.first - 1]));
}

void appendJsonText(std::string& out, std::string_view utf8) {
  out += '"';
  for (char ch : utf8) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  out += '"';
}

int checkAsJson(Tool& tool, const LeagueImage& image) {
  Output out(tool.out);
  out << "{\"file\":";
  appendJsonText(out.buffer(), shown(tool.file.string()));
  out << ",\"managers\":" + std::to_string(image.records.size()) + ",\"problems\":[";
  std::size_t count = 0;
  eachProblem(image.records, image.tail, [&](Place p, const std::string& what) {
    std::string& line = out.buffer();
    line += count++ ? ",\n" : "\n";
    line += "{\"manager\":" + (p.first == 0 ? std::string("null") : std::to_string(p.first));
    if (p.last != p.first) line += ",\"through\":" + std::to_string(p.last);
    line += ",\"name\":";
    appendJsonText(line, p.first == 0 || p.first != p.last ? "" : shown(nameOf(image.records[p.first - 1])));
    line += ",\"problem\":";
    appendJsonText(line, shown(what));
    line += '}';
    out.done();
  });
  out << (count ? "\n]," : "],") << std::string("\"clean\":") + (count ? "false" : "true") + "}\n";
  return count ? 1 : 0;
}

// Of two records of one name the better is the one further on in the game: the higher level, then
// the more money.
bool better(const RecordBytes& a, const RecordBytes& b) {
  if (countAt(a, contenderAt) != countAt(b, contenderAt)) return countAt(a, contenderAt) > countAt(b, contenderAt);
  return moneyAt(a, 50) + moneyAt(a, 56) > moneyAt(b, 50) + moneyAt(b, 56);
}

// A text cut to its capacity and without its control bytes; the rest of the field zeros. A text
// that needs neither keeps its bytes. True when it changed.
bool cleanText(RecordBytes& r, const TextField& f) {
  std::string_view text = textAt(r, f);
  if (r[f.offset] <= f.capacity && allPrintable(text)) return false;
  std::string kept = printableOnly(text);
  r[f.offset] = static_cast<uint8_t>(kept.size());
  std::fill_n(r.begin() + static_cast<long>(f.offset + 1), f.capacity, 0);
  std::copy(kept.begin(), kept.end(), r.begin() + static_cast<long>(f.offset + 1));
  return true;
}

// Counts brought into the ranges the game can hold (an index outside its catalogue to the first
// entry, as the game reads it), money into 0 to 2^53, control bytes taken out of the texts. True
// when anything changed.
bool putInRange(RecordBytes& r) {
  bool changed = false;
  for (const CountField& f : countFields) {
    int value = countAt(r, f.offset);
    if (!f.settable || (value >= f.min && value <= f.max)) continue;
    bool index = f.offset == 32 || f.offset == 34;
    put16(r, f.offset, static_cast<int16_t>(index ? f.min : std::clamp(value, f.min, f.max)));
    changed = true;
  }
  for (const MoneyField& f : moneyFields) {
    if (moneyInRangeAt(r, f.offset)) continue;
    Real6 real = toReal6(moneyAt(r, f.offset) > 0 ? largestMoney : 0.0);
    std::copy(real.begin(), real.end(), r.begin() + static_cast<long>(f.offset));
    changed = true;
  }
  for (const TextField& f : textFields) changed = cleanText(r, f) || changed;
  return changed;
}

// What repair says, gathered while it works and written once the change is made. Past a
// megabyte of lines (a league that is damage from end to end) only the count goes on.
struct Notes {
  static constexpr std::size_t most = 1 << 20;
  std::string text;
  std::size_t left = 0;  // lines left out
  void add(const std::string& line) {
    if (text.size() < most)
      text += line + "\n";
    else
      ++left;
  }
};

// Which records stay: not those of an empty name, nor the worse of a doubled one. What goes, and
// why, goes to notes. The names are the cleaned ones (no control bytes, within their fields).
std::vector<bool> keepers(const std::vector<RecordBytes>& league, Notes& notes) {
  std::vector<bool> keep(league.size(), true);
  auto names = nameIndex(league);
  std::vector<uint32_t> best(league.size());  // by the first record of a name: its best record so far
  for (std::size_t i = 0; i < league.size(); ++i) {
    if (nameOf(league[i]).empty()) {
      // A run of them (the empty records of a file grown sparse) is one line.
      std::size_t end = i;
      while (end < league.size() && nameOf(league[end]).empty()) keep[end++] = false;
      notes.add(end - i == 1 ? "removed manager " + std::to_string(i + 1) + ": the name is empty"
                             : "removed managers " + std::to_string(i + 1) + " to " + std::to_string(end) +
                                   ": their names are empty");
      i = end - 1;
      continue;
    }
    std::size_t first = names.firstOf(i);
    if (first == i) {
      best[i] = static_cast<uint32_t>(i);
      continue;
    }
    std::size_t held = best[first], loser = i;
    if (better(league[i], league[held])) {
      loser = held;
      held = i;
      best[first] = static_cast<uint32_t>(i);
    }
    keep[loser] = false;
    notes.add("removed " + managerLabel(loser + 1, nameOf(league[loser])) + ": the name is doubled; kept " +
              managerLabel(held + 1, nameOf(league[held])));
  }
  return keep;
}

// The league put right and stored: texts cleaned and cut, counts and money in range, empty and
// doubled names gone, numbers and ranks given afresh by the byte re-ranking. When only numbers
// and ranks were wrong, the records that change are stored in place through the journal; else
// the league is written afresh, without a partial record at its end.
void storeRepaired(LeagueSession& session, std::vector<RecordBytes>& records, const std::string& tail,
                   Notes& notes) {
  bool cleaned = false;
  for (RecordBytes& r : records) cleaned = putInRange(r) || cleaned;
  std::vector<bool> keep = keepers(records, notes);
  bool removed = std::find(keep.begin(), keep.end(), false) != keep.end();
  if (!cleaned && !removed && tail.empty()) {
    storeRanked(session, records, leagueRanking(records), records.size(), tail, records.size(),
                [&](std::size_t i) -> const RecordBytes& { return records[i]; });
    return;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (keep[i]) records[kept++] = records[i];
  records.resize(kept);
  Ranking ranking = leagueRanking(records);
  LeagueSession::Copy copy(session);
  eachRanked(records, ranking, [&](std::size_t i, const RecordBytes& in, uint64_t rank) {
    uint8_t* out = copy.nextRecord();
    std::copy(in.begin(), in.end(), out);
    put16(out, numberAt, held(i + 1));
    put16(out, rankAt, held(rank));
    return true;
  });
  copy.commit();
}

}  // namespace

int checkCommand(Tool& tool) {
  LeagueImage image = readImage(tool);
  if (tool.request.json) return checkAsJson(tool, image);
  Output out(tool.out);
  std::size_t count = 0;
  eachProblem(image.records, image.tail, [&](Place p, const std::string& what) {
    ++count;
    out << placeOf(image.records, p) + ": " + what + "\n";
  });
  if (count == 0) {
    std::size_t n = image.records.size();
    out << tool.file.string() + ": clean, " + std::to_string(n) + (n == 1 ? " manager\n" : " managers\n");
    return 0;
  }
  out << tool.file.string() + ": " + std::to_string(count) + (count == 1 ? " problem\n" : " problems\n");
  return 1;
}

int repairCommand(Tool& tool) {
  requireLeague(tool);
  LeagueSession session(leagueDisk(tool), tool.request.dir, true);
  if (!session.exists()) fail("there is no league here");
  std::string tail;
  std::vector<RecordBytes> records = readRecords(session, tail);
  Notes notes;
  std::size_t problems = 0;
  eachProblem(records, tail, [&](Place p, const std::string& what) {
    ++problems;
    notes.add("fixed: " + placeOf(records, p) + ": " + what);
  });
  if (problems == 0) {
    tool.out << tool.file.string() << ": clean, nothing to repair\n";
    return 0;
  }
  // The copy holds exactly the league the repair starts from: it is written under the same lock.
  std::string copy = keepDatedCopy(tool, records, tail);
  storeRepaired(session, records, tail, notes);
  Output out(tool.out);
  out << notes.text;
  if (notes.left) out << "... and " + std::to_string(notes.left) + " more\n";
  out << tool.file.string() + ": repaired; the league as it was is kept in " + copy + "\n";
  return 0;
}

}  // namespace grodlin::sysop
