// The standings as bulletins for the board: plain text and ANSI colour in code page 437 (80
// columns, lines ended CR LF, as boards show text files), and a self-contained web page. Each
// manager appears once, in standing order; names are shown without their control bytes.
#include <cstdio>
#include <ostream>
#include <set>

#include "base/cp437.h"
#include "storage/files.h"
#include "base/text.h"
#include "storage/ranking.h"
#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

// The managers in standing order, each name once (the first, higher standing, of a doubled one),
// empty names left out, ranked afresh.
std::vector<ManagerRecord> standings(const std::vector<RecordBytes>& records) {
  std::vector<ManagerRecord> league;
  std::set<std::string> seen;
  for (ManagerRecord& m : decodeAll(records)) {
    m.name = printableOnly(m.name);
    if (!m.name.empty() && seen.insert(nameKey(m.name)).second) league.push_back(std::move(m));
  }
  rankLeague(league);
  return league;
}

// Money in at most 13 columns: whole dollars with commas, or a short exponent form beyond that.
std::string worth(const ManagerRecord& m) {
  std::string text = moneyShown(m.pocketMoney + m.lockerMoney);
  if (text.size() <= 13) return text;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3g", m.pocketMoney + m.lockerMoney);
  return buffer;
}

std::string padded(std::string_view text, std::size_t width, bool right = false) {
  std::string t(text.substr(0, width));
  std::string pad(width - t.size(), ' ');
  return right ? pad + t : t + pad;
}

struct Row {
  std::string rank, name, grodler, level, money;
};

Row rowOf(const ManagerRecord& m) {
  return {std::to_string(m.rank), m.name, std::string(grodlerOf(m)), std::to_string(m.contender), worth(m)};
}

// Every line of the text forms is 76 columns: rank, name, grodler, level and worth.
std::string line(const Row& r) {
  return " " + padded(r.rank, 4, true) + "  " + padded(r.name, 25) + "  " + padded(r.grodler, 20) + "  " +
         padded(r.level, 5, true) + "  " + padded(r.money, 13, true);
}

const Row heading{"Rank", "Manager", "Grodler", "Level", "Worth"};
const std::string title = "Grodlin' Standings";

std::string centred(const std::string& text) { return std::string((80 - text.size()) / 2, ' ') + text; }

std::string asOf(const Tool& tool) { return "as of " + dateText(tool.now); }

std::string textBulletin(const Tool& tool, const std::vector<ManagerRecord>& league) {
  std::string out = centred(title) + "\r\n" + centred(asOf(tool)) + "\r\n\r\n" + line(heading) + "\r\n" +
                    line({"----", std::string(25, '-'), std::string(20, '-'), "-----", std::string(13, '-')}) + "\r\n";
  for (const ManagerRecord& m : league) out += line(rowOf(m)) + "\r\n";
  if (league.empty()) out += centred("No managers yet.") + "\r\n";
  return out;
}

std::string colour(int code) {
  return "\x1b[" + std::string(code >= 90 ? "1;" : "0;") + std::to_string(code >= 90 ? code - 60 : code) + "m";
}

std::string ansiBulletin(const Tool& tool, const std::vector<ManagerRecord>& league) {
  const std::string rule(76, '\xc4');  // a box line in code page 437
  std::string out = "\x1b[0m" + colour(93) + centred(title) + "\r\n" + colour(36) + centred(asOf(tool)) + "\r\n\r\n" +
                    colour(96) + line(heading) + "\r\n" + colour(34) + rule + "\r\n";
  for (const ManagerRecord& m : league) {
    Row r = rowOf(m);
    out += colour(97) + " " + padded(r.rank, 4, true) + "  " + colour(93) + padded(r.name, 25) + "  " + colour(36) +
           padded(r.grodler, 20) + "  " + colour(97) + padded(r.level, 5, true) + "  " + colour(92) +
           padded(r.money, 13, true) + "\r\n";
  }
  if (league.empty()) out += colour(36) + centred("No managers yet.") + "\r\n";
  return out + colour(34) + rule + "\x1b[0m\r\n";
}

std::string escaped(std::string_view cp437) {
  std::string out;
  for (char ch : shown(cp437)) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

std::string htmlPage(const Tool& tool, const std::vector<ManagerRecord>& league) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escaped(title) +
      "</title>\n<style>\nbody{background:#000;color:#aaa;font-family:monospace;margin:2em}\n"
      "h1{color:#ff5;font-size:1.5em}\ntable{border-collapse:collapse}\n"
      "th{color:#5ff;text-align:left;border-bottom:1px solid #00a;padding:.2em 1em}\n"
      "td{padding:.2em 1em}\n.n{text-align:right}\n.m{color:#ff5}\n.w{color:#5f5}\n</style>\n</head>\n<body>\n"
      "<h1>" +
      escaped(title) + "</h1>\n<p>" + escaped(asOf(tool)) + "</p>\n";
  if (league.empty()) return out + "<p>No managers yet.</p>\n</body>\n</html>\n";
  out +=
      "<table>\n<tr><th class=\"n\">Rank</th><th>Manager</th><th>Grodler</th><th class=\"n\">Level</th>"
      "<th class=\"n\">Worth</th></tr>\n";
  for (const ManagerRecord& m : league) {
    Row r = rowOf(m);
    out += "<tr><td class=\"n\">" + r.rank + "</td><td class=\"m\">" + escaped(r.name) + "</td><td>" +
           escaped(r.grodler) + "</td><td class=\"n\">" + r.level + "</td><td class=\"n w\">" + escaped(r.money) +
           "</td></tr>\n";
  }
  return out + "</table>\n</body>\n</html>\n";
}

// Replaces the file at path (relative to the current folder) whole and atomically.
void writeBulletin(Tool& tool, const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  tool.file = p;
  std::filesystem::path dir = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
  writeFileAtomically(dir, p.filename().string(), bytes);
}

}  // namespace

int scoresCommand(Tool& tool) {
  const Request& r = tool.request;
  std::vector<ManagerRecord> league = standings(readImage(tool).records);
  if (!r.textFile.empty()) writeBulletin(tool, r.textFile, textBulletin(tool, league));
  if (!r.ansiFile.empty()) writeBulletin(tool, r.ansiFile, ansiBulletin(tool, league));
  if (!r.htmlFile.empty()) writeBulletin(tool, r.htmlFile, htmlPage(tool, league));
  if (r.textFile.empty() && r.ansiFile.empty() && r.htmlFile.empty()) {
    std::string text = textBulletin(tool, league);
    std::erase(text, '\r');
    tool.out << cp437ToUtf8(text);
  }
  return 0;
}

}  // namespace grodlin::sysop
