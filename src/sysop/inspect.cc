// check and repair: the league's raw bytes held against what the game relies on. Reading a record
// through the codec would already hide some damage (long texts cut, indexes mapped to 1), so both
// work on the bytes themselves, and repair changes only the bytes of what it fixes.
#include <algorithm>
#include <charconv>
#include <ostream>
#include <unordered_map>
#include <utility>

#include "storage/ranking.h"
#include "sysop/output.h"
#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

// The dense rank of every 16-bit level, for the levels present: the highest level is 1.
std::vector<uint16_t> denseRanks(const std::vector<RecordBytes>& records) {
  std::vector<uint16_t> rankOf(65536, 0);  // by level + 32768
  for (const RecordBytes& r : records) rankOf[static_cast<std::size_t>(countAt(r, contenderAt) + 32768)] = 1;
  uint16_t rank = 0;
  for (std::size_t level = rankOf.size(); level-- > 0;)
    if (rankOf[level]) rankOf[level] = held(++rank);
  return rankOf;
}

// The first record of each name (letter case ignored).
auto nameIndex(const std::vector<RecordBytes>& records) {
  auto nameAt = [&records](std::size_t i) { return nameOf(records[i]); };
  return NameSet<decltype(nameAt)>(records.size(), false, nameAt);
}

std::string fieldText(std::string_view name) { return std::string(name); }

// Calls report(k, problem) for every problem of record k (from 1).
template <class Report>
void recordProblems(const RecordBytes& r, std::size_t k, const std::vector<uint16_t>& ranks, auto& names,
                    Report report) {
  for (const TextField& f : textFields) {
    std::size_t length = r[f.offset];
    if (length > f.capacity)
      report(k,
             fieldText(f.name) + " has length " + std::to_string(length) + ", above its " + std::to_string(f.capacity));
    std::string_view text = textAt(r, f);
    if (std::any_of(text.begin(), text.end(), [](char ch) { return !printableByte(static_cast<unsigned char>(ch)); }))
      report(k, fieldText(f.name) + " has unprintable characters");
  }
  if (nameOf(r).empty()) {
    report(k, "the name is empty");
  } else if (std::size_t first = names.firstOf(k - 1); first != k - 1) {
    report(k, "the name is also manager " + std::to_string(first + 1) + "'s");
  }
  if (countAt(r, numberAt) != static_cast<long>(k))
    report(k, "managerNumber " + std::to_string(countAt(r, numberAt)) + " is not its position " + std::to_string(k));
  int16_t level = countAt(r, contenderAt);
  int rank = ranks[static_cast<std::size_t>(level + 32768)];
  if (countAt(r, rankAt) != rank)
    report(k, "rank " + std::to_string(countAt(r, rankAt)) + " is not the rank of level " + std::to_string(level) +
                  " (" + std::to_string(rank) + ")");
  for (const CountField& f : countFields) {
    int value = countAt(r, f.offset);
    if (f.settable && (value < f.min || value > f.max))
      report(k, fieldText(f.name) + " " + std::to_string(value) + " is outside " + std::to_string(f.min) + " to " +
                    std::to_string(f.max));
  }
}

// Calls report(k, problem) for every problem of the league, k 0 for the file's end.
template <class Report>
void eachProblem(const LeagueImage& image, Report report) {
  std::vector<uint16_t> ranks = denseRanks(image.records);
  auto names = nameIndex(image.records);
  for (std::size_t i = 0; i < image.records.size(); ++i) recordProblems(image.records[i], i + 1, ranks, names, report);
  if (!image.tail.empty()) report(0, "a partial record of " + std::to_string(image.tail.size()) + " bytes");
}

std::string placeOf(const LeagueImage& image, std::size_t k) {
  return k == 0 ? "the end" : managerLabel(k, nameOf(image.records[k - 1]));
}

std::size_t problemCount(const LeagueImage& image) {
  std::size_t count = 0;
  eachProblem(image, [&](std::size_t, const std::string&) { ++count; });
  return count;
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
  eachProblem(image, [&](std::size_t k, const std::string& what) {
    std::string& line = out.buffer();
    line += count++ ? ",\n" : "\n";
    line += "{\"manager\":" + (k == 0 ? std::string("null") : std::to_string(k)) + ",\"name\":";
    appendJsonText(line, k == 0 ? "" : shown(nameOf(image.records[k - 1])));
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
// that needs neither keeps its bytes.
void cleanText(RecordBytes& r, const TextField& f) {
  std::string_view text = textAt(r, f);
  bool clean = r[f.offset] <= f.capacity && std::all_of(text.begin(), text.end(), [](char ch) {
                 return printableByte(static_cast<unsigned char>(ch));
               });
  if (clean) return;
  std::string kept = printableOnly(text);
  r[f.offset] = static_cast<uint8_t>(kept.size());
  std::fill_n(r.begin() + static_cast<long>(f.offset + 1), f.capacity, 0);
  std::copy(kept.begin(), kept.end(), r.begin() + static_cast<long>(f.offset + 1));
}

// Counts brought into the ranges the game can hold (an index outside its catalogue to the first
// entry, as the game reads it), control bytes taken out of the texts.
void putInRange(RecordBytes& r) {
  for (const CountField& f : countFields) {
    int value = countAt(r, f.offset);
    if (!f.settable || (value >= f.min && value <= f.max)) continue;
    bool index = f.offset == 32 || f.offset == 34;
    put16(r, f.offset, static_cast<int16_t>(index ? f.min : std::clamp(value, f.min, f.max)));
  }
  for (const TextField& f : textFields) cleanText(r, f);
}

// Which records stay: not those of an empty name, nor the worse of a doubled one. What goes, and
// why, goes to notes.
std::vector<bool> keepers(const std::vector<RecordBytes>& league, std::vector<std::string>& notes) {
  std::vector<bool> keep(league.size(), true);
  std::unordered_map<std::string, std::size_t> best;
  for (std::size_t i = 0; i < league.size(); ++i) {
    if (nameOf(league[i]).empty()) {
      keep[i] = false;
      notes.push_back("removed manager " + std::to_string(i + 1) + ": the name is empty");
      continue;
    }
    auto [held, fresh] = best.try_emplace(nameKey(nameOf(league[i])), i);
    if (fresh) continue;
    std::size_t loser = better(league[i], league[held->second]) ? std::exchange(held->second, i) : i;
    keep[loser] = false;
    notes.push_back("removed " + managerLabel(loser + 1, nameOf(league[loser])) + ": the name is doubled; kept " +
                    managerLabel(held->second + 1, nameOf(league[held->second])));
  }
  return keep;
}

// The league put right: texts cleaned and cut, counts in range, empty and doubled names gone,
// numbers and ranks given afresh by the byte re-ranking.
std::vector<RecordBytes> repaired(std::vector<RecordBytes> league, std::vector<std::string>& notes) {
  for (RecordBytes& r : league) putInRange(r);
  std::vector<bool> keep = keepers(league, notes);
  std::vector<RecordBytes> kept;
  for (std::size_t i = 0; i < league.size(); ++i)
    if (keep[i]) kept.push_back(league[i]);
  std::vector<RecordBytes> ranked(kept.size());
  eachRanked(kept, rankingOf(kept), [&](std::size_t i, const RecordBytes& in, uint64_t rank) {
    ranked[i] = rankedAs(in, i, rank);
    return true;
  });
  return ranked;
}

}  // namespace

int checkCommand(Tool& tool) {
  LeagueImage image = readImage(tool);
  if (tool.request.json) return checkAsJson(tool, image);
  Output out(tool.out);
  std::size_t count = 0;
  eachProblem(image, [&](std::size_t k, const std::string& what) {
    ++count;
    out << placeOf(image, k) + ": " + what + "\n";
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
  LeagueImage image = readImage(tool);
  if (problemCount(image) == 0) {
    tool.out << tool.file.string() << ": clean, nothing to repair\n";
    return 0;
  }
  std::vector<std::string> fixed, notes;
  std::string copy = changeAfterDatedCopy(
      tool, [](const LeagueImage& now) { return problemCount(now) > 0; },
      [&](LeagueImage& now) {
        eachProblem(now,
                    [&](std::size_t k, const std::string& what) { fixed.push_back(placeOf(now, k) + ": " + what); });
        now.records = repaired(std::move(now.records), notes);
        now.tail.clear();
      });
  if (copy.empty()) {
    tool.out << tool.file.string() << ": clean, nothing to repair\n";
    return 0;
  }
  for (const std::string& f : fixed) tool.out << "fixed: " << f << "\n";
  for (const std::string& n : notes) tool.out << n << "\n";
  tool.out << tool.file.string() << ": repaired; the league as it was is kept in " << copy << "\n";
  return 0;
}

}  // namespace grodlin::sysop
