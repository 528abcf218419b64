// What the tool shows of the league: the list (a table, JSON or CSV) and one manager (every field,
// as text or JSON). Texts reach the sysop in UTF-8, their control bytes dropped.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

using Json = nlohmann::ordered_json;

Json managerJson(const ManagerRecord& m) {
  Json object = Json::object();
  for (const NamedValue& f : fieldsOf(m))
    std::visit(
        [&](const auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
            object[std::string(f.name)] = shown(v);
          else
            object[std::string(f.name)] = v;
        },
        f.value);
  return object;
}

// A CSV field: quoted when it holds a comma, a quote or a line end, quotes doubled.
std::string csvField(const FieldValue& value) {
  if (const int* n = std::get_if<int>(&value)) return std::to_string(*n);
  if (const double* d = std::get_if<double>(&value)) return exactNumber(*d);
  std::string text = shown(std::get<std::string>(value));
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

void writeCsv(std::ostream& out, const std::vector<ManagerRecord>& league) {
  const char* separator = "";
  for (const NamedValue& f : fieldsOf(ManagerRecord{})) {
    out << separator << f.name;
    separator = ",";
  }
  out << "\r\n";
  for (const ManagerRecord& m : league) {
    separator = "";
    for (const NamedValue& f : fieldsOf(m)) {
      out << separator << csvField(f.value);
      separator = ",";
    }
    out << "\r\n";
  }
}

// Pads a code-page-437 text to width columns (one byte, one column) and shows it; a longer text
// (a fortune beyond the column) is shown whole.
std::string column(std::string_view cp437, std::size_t width, bool right = false) {
  std::string text = printableOnly(cp437);
  std::string pad(width - std::min(width, text.size()), ' ');
  return shown(right ? pad + text : text + pad);
}

void writeTable(std::ostream& out, const std::vector<ManagerRecord>& league) {
  out << column("No", 4, true) << "  " << column("Name", 25) << "  " << column("Grodler", 20) << "  "
      << column("Hold", 23) << "  " << column("Level", 5, true) << "  " << column("Rank", 4, true) << "  "
      << column("Pocket", 13, true) << "  " << column("Locker", 13, true) << "  Last play\n";
  for (const ManagerRecord& m : league)
    out << column(std::to_string(m.managerNumber), 4, true) << "  " << column(m.name, 25) << "  "
        << column(grodlerOf(m), 20) << "  " << column(holdOf(m), 23) << "  "
        << column(std::to_string(m.contender), 5, true) << "  " << column(std::to_string(m.rank), 4, true) << "  "
        << column(moneyShown(m.pocketMoney), 13, true) << "  " << column(moneyShown(m.lockerMoney), 13, true) << "  "
        << shown(m.lastPlayDate) << "\n";
  out << league.size() << (league.size() == 1 ? " manager\n" : " managers\n");
}

std::string plainValue(const FieldValue& value) {
  if (const int* n = std::get_if<int>(&value)) return std::to_string(*n);
  if (const double* d = std::get_if<double>(&value)) return exactNumber(*d);
  return shown(std::get<std::string>(value));
}

}  // namespace

int listCommand(Tool& tool) {
  std::vector<ManagerRecord> league = decodeAll(readImage(tool).records);
  if (tool.request.json) {
    Json array = Json::array();
    for (const ManagerRecord& m : league) array.push_back(managerJson(m));
    tool.out << array.dump(2) << "\n";
  } else if (tool.request.csv) {
    writeCsv(tool.out, league);
  } else {
    writeTable(tool.out, league);
  }
  return 0;
}

int showCommand(Tool& tool) {
  std::vector<ManagerRecord> league = decodeAll(readImage(tool).records);
  const ManagerRecord& m = league[findManager(league, tool.request.manager)];
  if (tool.request.json) {
    tool.out << managerJson(m).dump(2) << "\n";
    return 0;
  }
  for (const NamedValue& f : fieldsOf(m)) tool.out << column(f.name, 17) << plainValue(f.value) << "\n";
  return 0;
}

}  // namespace grodlin::sysop
