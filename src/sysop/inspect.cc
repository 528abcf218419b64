// check and repair: the league's raw bytes held against what the game relies on. Reading a record
// through decodeManager would already hide some damage (long texts cut, indexes mapped to 1), so
// check looks at the bytes themselves.
#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <utility>

#include "storage/ranking.h"
#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

struct Problem {
  std::string where;  // "manager 3 (John Smith)", or the file's end
  std::string what;
};

// The dense rank of every level present: the highest level is 1.
std::map<int16_t, int> denseRanks(const std::vector<RecordBytes>& records) {
  std::set<int16_t, std::greater<>> levels;
  for (const RecordBytes& r : records) levels.insert(rawCount(r, 36));
  std::map<int16_t, int> ranks;
  int rank = 0;
  for (int16_t level : levels) ranks[level] = ++rank;
  return ranks;
}

void textProblems(const RecordBytes& r, std::vector<std::string>& found) {
  for (const TextField& f : textFields) {
    std::size_t length = r[f.offset];
    if (length > f.capacity)
      found.push_back(std::string(f.name) + " has length " + std::to_string(length) + ", above its " +
                      std::to_string(f.capacity));
    std::size_t shownLength = std::min(length, f.capacity);
    for (std::size_t i = 0; i < shownLength; ++i)
      if (!printableByte(r[f.offset + 1 + i])) {
        found.push_back(std::string(f.name) + " has unprintable characters");
        break;
      }
  }
}

// What is wrong with record i (from 0) of the league; names seen so far are in firstWithName.
std::vector<std::string> recordProblems(const RecordBytes& r, std::size_t i, std::map<int16_t, int>& ranks,
                                        std::map<std::string, std::size_t>& firstWithName) {
  ManagerRecord m = decodeManager(r);
  std::vector<std::string> found;
  textProblems(r, found);
  if (m.name.empty()) found.push_back("the name is empty");
  auto [first, fresh] = firstWithName.try_emplace(nameKey(m.name), i);
  if (!m.name.empty() && !fresh)
    found.push_back("the name is also manager " + std::to_string(first->second + 1) + "'s");
  if (rawCount(r, 26) != static_cast<int>(i + 1))
    found.push_back("managerNumber " + std::to_string(rawCount(r, 26)) + " is not its position " +
                    std::to_string(i + 1));
  int16_t level = rawCount(r, 36);
  if (rawCount(r, 28) != ranks[level])
    found.push_back("rank " + std::to_string(rawCount(r, 28)) + " is not the rank of level " + std::to_string(level) +
                    " (" + std::to_string(ranks[level]) + ")");
  for (const CountField& f : countFields) {
    int value = rawCount(r, f.offset);
    if (f.settable && (value < f.min || value > f.max))
      found.push_back(std::string(f.name) + " " + std::to_string(value) + " is outside " + std::to_string(f.min) +
                      " to " + std::to_string(f.max));
  }
  return found;
}

std::vector<Problem> problemsOf(const LeagueImage& image) {
  std::vector<Problem> problems;
  std::map<int16_t, int> ranks = denseRanks(image.records);
  std::map<std::string, std::size_t> firstWithName;
  for (std::size_t i = 0; i < image.records.size(); ++i) {
    std::string who = managerLabel(static_cast<int>(i + 1), decodeManager(image.records[i]).name);
    for (std::string& what : recordProblems(image.records[i], i, ranks, firstWithName))
      problems.push_back({who, std::move(what)});
  }
  if (!image.tail.empty())
    problems.push_back({"the end", "a partial record of " + std::to_string(image.tail.size()) + " bytes"});
  return problems;
}

void printProblems(Tool& tool, const std::vector<Problem>& problems, std::string_view lead = "") {
  for (const Problem& p : problems) tool.out << lead << p.where << ": " << p.what << "\n";
}

// Of two records of one name the better is the one further on in the game: the higher level, then
// the more money.
bool better(const ManagerRecord& a, const ManagerRecord& b) {
  if (a.contender != b.contender) return a.contender > b.contender;
  return a.pocketMoney + a.lockerMoney > b.pocketMoney + b.lockerMoney;
}

// Counts brought into the ranges the game can hold, control bytes taken out of the texts.
void putInRange(ManagerRecord& m) {
  for (const CountField& f : countFields)
    if (f.settable) m.*f.member = static_cast<int16_t>(std::clamp<int>(m.*f.member, f.min, f.max));
  for (const TextField& f : textFields) m.*f.member = printableOnly(m.*f.member);
}

// Which records stay: not those of an empty name, nor the worse of a doubled one. What goes, and
// why, goes to notes.
std::vector<bool> keepers(const std::vector<ManagerRecord>& league, std::vector<std::string>& notes) {
  std::vector<bool> keep(league.size(), true);
  std::map<std::string, std::size_t> best;
  for (std::size_t i = 0; i < league.size(); ++i) {
    if (league[i].name.empty()) {
      keep[i] = false;
      notes.push_back("removed manager " + std::to_string(i + 1) + ": the name is empty");
      continue;
    }
    auto [held, fresh] = best.try_emplace(nameKey(league[i].name), i);
    if (fresh) continue;
    std::size_t loser = better(league[i], league[held->second]) ? std::exchange(held->second, i) : i;
    keep[loser] = false;
    notes.push_back("removed " + managerLabel(static_cast<int>(loser + 1), league[loser].name) +
                    ": the name is doubled; kept " +
                    managerLabel(static_cast<int>(held->second + 1), league[held->second].name));
  }
  return keep;
}

// The league put right: texts cleaned and cut, counts in range, empty and doubled names gone,
// numbers and ranks given afresh.
std::vector<ManagerRecord> repaired(const std::vector<RecordBytes>& records, std::vector<std::string>& notes) {
  std::vector<ManagerRecord> league = decodeAll(records);
  for (ManagerRecord& m : league) putInRange(m);
  std::vector<bool> keep = keepers(league, notes);
  std::vector<ManagerRecord> kept;
  for (std::size_t i = 0; i < league.size(); ++i)
    if (keep[i]) kept.push_back(league[i]);
  rankLeague(kept);
  return kept;
}

}  // namespace

int checkCommand(Tool& tool) {
  LeagueImage image = readImage(tool);
  std::vector<Problem> problems = problemsOf(image);
  printProblems(tool, problems);
  if (problems.empty()) {
    tool.out << tool.file.string() << ": clean, " << image.records.size()
             << (image.records.size() == 1 ? " manager\n" : " managers\n");
    return 0;
  }
  tool.out << tool.file.string() << ": " << problems.size() << (problems.size() == 1 ? " problem\n" : " problems\n");
  return 1;
}

int repairCommand(Tool& tool) {
  LeagueImage image = readImage(tool);
  if (problemsOf(image).empty()) {
    tool.out << tool.file.string() << ": clean, nothing to repair\n";
    return 0;
  }
  std::vector<Problem> problems;
  std::vector<std::string> notes;
  std::string copy = changeAfterDatedCopy(tool, [&](LeagueImage& now) {
    problems = problemsOf(now);
    notes.clear();
    std::vector<RecordBytes> raw;
    raw.swap(now.records);
    std::vector<ManagerRecord> league = repaired(raw, notes);
    for (const ManagerRecord& m : league) now.records.push_back(encodeManager(m));
    now.tail.clear();
  });
  printProblems(tool, problems, "fixed: ");
  for (const std::string& n : notes) tool.out << n << "\n";
  tool.out << tool.file.string() << ": repaired; the league as it was is kept in " << copy << "\n";
  return 0;
}

}  // namespace grodlin::sysop
