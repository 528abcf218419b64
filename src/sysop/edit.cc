// The sysop's changes to single managers: set checks every FIELD=VALUE against what the game can
// hold before anything is written (one bad pair and nothing changes), and delete closes the gap.
// Both find the manager again under the lock, so a re-ranking by a caller in between is harmless.
#include <charconv>
#include <cmath>
#include <ostream>

#include "base/text.h"
#include "storage/goods.h"
#include "storage/ranking.h"
#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

struct Assignment {
  std::string field;
  std::string value;
};

Assignment splitAssignment(const std::string& pair) {
  std::size_t eq = pair.find('=');
  if (eq == std::string::npos || eq == 0) fail("\"" + pair + "\": give FIELD=VALUE");
  return {pair.substr(0, eq), pair.substr(eq + 1)};
}

[[noreturn]] void badValue(const Assignment& a, const std::string& why) { fail(a.field + "=" + a.value + ": " + why); }

int16_t countValue(const Assignment& a, const CountField& f) {
  int value = 0;
  auto [end, ec] = std::from_chars(a.value.data(), a.value.data() + a.value.size(), value);
  if (ec != std::errc() || end != a.value.data() + a.value.size() || value < f.min || value > f.max)
    badValue(a, "must be a whole number from " + std::to_string(f.min) + " to " + std::to_string(f.max));
  return static_cast<int16_t>(value);
}

double moneyValue(const Assignment& a) {
  double value = 0;
  auto [end, ec] = std::from_chars(a.value.data(), a.value.data() + a.value.size(), value);
  if (ec != std::errc() || end != a.value.data() + a.value.size() || !std::isfinite(value) ||
      std::fabs(value) > largestMoney())
    badValue(a, "must be an amount of dollars the file can hold (at most " + exactNumber(largestMoney()) + ")");
  return value;
}

// A name as the game stores it: 1 to 25 printable characters of code page 437.
std::string nameValue(const Assignment& a, bool mayBeEmpty) {
  std::optional<std::string> text = toCp437(a.value);
  if (!text) badValue(a, "has a character the game cannot show");
  if (text->empty() && !mayBeEmpty) badValue(a, "a name cannot be empty");
  if (text->size() > managerNameCapacity) badValue(a, "longer than 25 characters");
  for (char ch : *text)
    if (!printableByte(static_cast<unsigned char>(ch))) badValue(a, "has a control character");
  return *text;
}

bool isPlayDate(std::string_view t) {
  auto digits = [&](std::size_t at) {
    return std::isdigit(static_cast<unsigned char>(t[at])) && std::isdigit(static_cast<unsigned char>(t[at + 1]));
  };
  if (t.size() != 8 || t[2] != '/' || t[5] != '/' || !digits(0) || !digits(3) || !digits(6)) return false;
  int month = (t[0] - '0') * 10 + (t[1] - '0');
  int day = (t[3] - '0') * 10 + (t[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The catalogue entry named (letter case ignored) or numbered by the value.
int16_t catalogueValue(const Assignment& a, const Catalogue& catalogue) {
  for (int i = firstGoods; i <= lastGoods; ++i)
    if (sameName(catalogue[static_cast<std::size_t>(i)].name, a.value) || a.value == std::to_string(i))
      return static_cast<int16_t>(i);
  badValue(a, "not in the catalogue (a name from it, or 1 to 15)");
}

void assign(ManagerRecord& m, const Assignment& a, const std::vector<ManagerRecord>& league, std::size_t at) {
  for (const CountField& f : countFields) {
    if (a.field != f.name) continue;
    if (!f.settable) badValue(a, "follows from the standings and cannot be set");
    m.*f.member = countValue(a, f);
    return;
  }
  for (const MoneyField& f : moneyFields)
    if (a.field == f.name) return void(m.*f.member = moneyValue(a));
  if (a.field == "name") {
    m.name = nameValue(a, false);
    for (std::size_t i = 0; i < league.size(); ++i)
      if (i != at && sameName(league[i].name, m.name))
        badValue(a, "is the name of " + managerLabel(static_cast<int>(i + 1), league[i].name));
  } else if (a.field == "lastPinnedBy") {
    m.lastPinnedBy = nameValue(a, true);
  } else if (a.field == "lastPlayDate") {
    if (!isPlayDate(a.value)) badValue(a, "must be a date MM/DD/YY");
    m.lastPlayDate = a.value;
  } else if (a.field == "grodler") {
    m.contractIndex = catalogueValue(a, contractGoods);
  } else if (a.field == "hold") {
    m.holdIndex = catalogueValue(a, holdGoods);
  } else {
    fail("\"" + a.field + "\" is not a field (see 'show' for their names)");
  }
}

void encodeAll(LeagueImage& image, const std::vector<ManagerRecord>& league) {
  image.records.clear();
  for (const ManagerRecord& m : league) image.records.push_back(encodeManager(m));
}

// The league as the change found it under the lock, with the manager the sysop means.
std::size_t locate(Tool& tool, const std::vector<ManagerRecord>& league) {
  std::size_t at = findManager(league, tool.request.manager);
  tool.manager = managerLabel(static_cast<int>(at + 1), league[at].name);
  return at;
}

void requireLeague(Tool& tool) {
  if (!readImage(tool).exists) fail("there is no league here");
}

}  // namespace

int setCommand(Tool& tool) {
  requireLeague(tool);
  std::vector<Assignment> pairs;
  for (const std::string& pair : tool.request.assignments) pairs.push_back(splitAssignment(pair));
  std::string done;
  changeLeague(tool, [&](LeagueImage& image) {
    std::vector<ManagerRecord> league = decodeAll(image.records);
    std::size_t at = locate(tool, league);
    ManagerRecord m = league[at];
    for (const Assignment& a : pairs) assign(m, a, league, at);
    bool reranks = m.contender != league[at].contender;
    league[at] = m;
    if (reranks) {
      rankLeague(league);
      encodeAll(image, league);
      for (const ManagerRecord& r : league)
        if (r.name == m.name)
          done = "now " + managerLabel(r.managerNumber, r.name) + ", rank " + std::to_string(r.rank);
    } else {
      image.records[at] = encodeManager(m);
    }
    return true;
  });
  tool.out << "changed " << tool.manager << (done.empty() ? "" : "; " + done) << "\n";
  return 0;
}

int deleteCommand(Tool& tool) {
  requireLeague(tool);
  std::size_t left = 0;
  changeLeague(tool, [&](LeagueImage& image) {
    std::vector<ManagerRecord> league = decodeAll(image.records);
    league.erase(league.begin() + static_cast<long>(locate(tool, league)));
    rankLeague(league);
    encodeAll(image, league);
    left = league.size();
    return true;
  });
  tool.out << "deleted " << tool.manager << "; " << left << (left == 1 ? " manager" : " managers") << " left\n";
  return 0;
}

}  // namespace grodlin::sysop
