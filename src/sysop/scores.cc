// The standings as bulletins for the board: plain text and ANSI colour in code page 437 (80
// columns, lines ended CR LF, as boards show text files), and a web page in one self-contained
// file (inline style and an inline picture of the managers per level; no script, nothing
// fetched). Each manager appears once, in standing order; names are shown without their control
// bytes. Every form is written a block at a time into a new file that then takes the file's name.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>

#include "base/cp437.h"
#include "base/program_end.h"
#include "base/text.h"
#include "storage/files.h"
#include "storage/ranking.h"
#include "sysop/output.h"
#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

// One line of the standings.
struct Standing {
  uint64_t rank;
  const RecordBytes* record;
};

// Calls visit(standing) for each manager in standing order: each name once (the first, higher
// standing, of a doubled one), empty names left out, dense ranks over those shown.
template <class Visit>
void eachStanding(const std::vector<RecordBytes>& records, Visit visit) {
  Ranking ranking = leagueRanking(records);
  auto nameAt = [&](std::size_t i) { return nameOf(records[ranking.order[i]]); };
  NameSet<decltype(nameAt)> names(records.size(), true, nameAt);
  uint64_t rank = 0;
  int16_t level = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const RecordBytes& r = records[ranking.order[i]];
    std::string_view name = nameOf(r);
    bool shows = allPrintable(name) ? !name.empty() : std::any_of(name.begin(), name.end(), [](char ch) {
      return printableByte(static_cast<unsigned char>(ch));
    });
    if (!shows || names.firstOf(i) != i) continue;
    if (rank == 0 || countAt(r, contenderAt) != level) ++rank;
    level = countAt(r, contenderAt);
    visit(Standing{rank, &r});
  }
}

double worthOf(const RecordBytes& r) { return moneyAt(r, 50) + moneyAt(r, 56); }

// "$1,234", "-$20": dollars as the game counts them, whole.
std::string dollars(double amount) { return std::string(wholeDollars(amount, true, true).view()); }

// Dollars in at most width columns: with separators, or without, or in the short exponent form
// that only a worth past what the game holds needs.
std::string_view dollarsIn(DollarText& text, double amount, std::size_t width) {
  text = wholeDollars(amount, true, true);
  if (text.view().size() <= width) return text.view();
  text = wholeDollars(amount, false, true);
  if (text.view().size() <= width) return text.view();
  text.large.clear();
  text.size = static_cast<std::size_t>(std::snprintf(text.digits, sizeof text.digits, "$%.3e", amount));
  return text.view();
}

std::string padded(std::string_view text, std::size_t width, bool right = false) {
  std::string t(text.substr(0, width));
  std::string pad(width - t.size(), ' ');
  return right ? pad + t : t + pad;
}

struct Row {
  std::string rank, name, grodler, level, money;
};

// Every line of the text forms is 79 columns: rank, name, grodler, level and worth. The worth's
// 17 columns hold whole dollars up to ten thousand trillion (2^53, the most money a field holds,
// among them), with thousands separators up to a trillion.
constexpr std::size_t worthWidth = 17;
std::string line(const Row& r) {
  return padded(r.rank, 5, true) + "  " + padded(r.name, 25) + "  " + padded(r.grodler, 20) + "  " +
         padded(r.level, 5, true) + " " + padded(r.money, worthWidth, true);
}

std::string colour(int code) {
  return "\x1b[" + std::string(code >= 90 ? "1;" : "0;") + std::to_string(code >= 90 ? code - 60 : code) + "m";
}

// The colours of a row's columns in the ANSI form.
struct RowColours {
  std::string rank, name, grodler, level, gain, debt;
};

// A count as text, without a string.
std::string_view countText(char (&buffer)[24], long value) {
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

// A manager's line of the text forms, in the columns of line(); coloured when colours are given;
// for the terminal in UTF-8 and ended LF.
void appendRow(std::string& out, const Standing& s, const RowColours* colours, bool terminal = false) {
  const RecordBytes& r = *s.record;
  std::string_view name = nameOf(r);
  std::string cleaned;
  if (!allPrintable(name)) name = cleaned = printableOnly(name);
  double worth = worthOf(r);
  char number[24];
  Line line;
  if (colours) line.put(colours->rank);
  line.column(countText(number, static_cast<long>(s.rank)), 5, true);
  line.put("  ");
  if (colours) line.put(colours->name);
  line.column(name, 25);
  line.put("  ");
  if (colours) line.put(colours->grodler);
  line.column(grodlerOf(r), 20);
  line.put("  ");
  if (colours) line.put(colours->level);
  line.column(countText(number, countAt(r, contenderAt)), 5, true);
  line.put(' ');
  if (colours) line.put(worth < 0 ? colours->debt : colours->gain);
  DollarText money;
  line.column(dollarsIn(money, worth, worthWidth), worthWidth, true);
  if (terminal) {
    // Only a name may hold a byte above 127; a row without one is already UTF-8.
    if (allAscii(name))
      out += line.text();
    else
      appendUtf8(out, line.text());
    out += '\n';
    return;
  }
  line.put("\r\n");
  out += line.text();
}

const Row heading{"Rank", "Manager", "Grodler", "Level", "Worth"};
const std::string title = "Grodlin' Standings";

std::string centred(const std::string& text) {
  return std::string((80 - std::min<std::size_t>(text.size(), 80)) / 2, ' ') + text.substr(0, 80);
}

const char* const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

// The offset from UTC as "+01:00", "-05:30" or "+00:00".
std::string utcOffset(int minutes) {
  char text[16];
  int whole = minutes < 0 ? -minutes : minutes;
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', whole / 60 % 100, whole % 60);
  return text;
}

// "December 22, 2026, 10:15 UTC+01:00": the date with its year in full, and the time's zone.
std::string longDate(const Tool& tool) {
  const LocalTime& t = tool.now;
  std::string month = t.month >= 1 && t.month <= 12 ? monthNames[t.month - 1] : "?";
  std::string zone = tool.utcOffsetMinutes == 0 ? "UTC" : "UTC" + utcOffset(tool.utcOffsetMinutes);
  return month + " " + std::to_string(t.day) + ", " + std::to_string(t.year) + ", " + timeText(t) + " " + zone;
}

// "2026-12-22T10:15+01:00", as a page's time element gives it.
std::string isoDate(const Tool& tool) {
  const LocalTime& t = tool.now;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text + utcOffset(tool.utcOffsetMinutes);
}

// The board's name as the sysop gave it (UTF-8): --board, else GRODLIN_BOARD_NAME, else none.
std::string boardName(const Tool& tool) {
  if (!tool.request.board.empty()) return tool.request.board;
  const char* name = std::getenv("GRODLIN_BOARD_NAME");
  return name ? name : "";
}

// The heading of the text forms in code page 437: the title, the board, the date.
std::vector<std::string> headingLines(const Tool& tool) {
  std::vector<std::string> lines{title};
  std::string board = printableOnly(utf8ToCp437(boardName(tool)));
  if (!board.empty()) lines.push_back("on " + board);
  lines.push_back("as of " + longDate(tool));
  return lines;
}

// The plain standings: code page 437 and CR LF for the board, or UTF-8 and LF for the terminal.
void plainStandings(Output& out, const Tool& tool, const std::vector<RecordBytes>& records, bool terminal) {
  auto put = [&](const std::string& cp437) {
    if (terminal) {
      appendUtf8(out.buffer(), cp437);
      out << "\n";
    } else {
      out << cp437 + "\r\n";
    }
  };
  for (const std::string& l : headingLines(tool)) put(centred(l));
  put("");
  put(line(heading));
  put(line({"----", std::string(25, '-'), std::string(20, '-'), "-----", std::string(worthWidth, '-')}));
  bool any = false;
  eachStanding(records, [&](const Standing& s) {
    any = true;
    appendRow(out.buffer(), s, nullptr, terminal);
    out.done();
  });
  if (!any) put(centred("No managers yet."));
}

void textBulletin(Output& out, const Tool& tool, const std::vector<RecordBytes>& records) {
  plainStandings(out, tool, records, false);
}

void ansiBulletin(Output& out, const Tool& tool, const std::vector<RecordBytes>& records) {
  const std::string rule(79, '\xc4');  // a box line in code page 437
  std::vector<std::string> head = headingLines(tool);
  out << "\x1b[0m" + colour(93) + centred(head[0]) + "\r\n";
  for (std::size_t i = 1; i < head.size(); ++i) out << colour(36) + centred(head[i]) + "\r\n";
  out << "\r\n" + colour(96) + line(heading) + "\r\n" + colour(34) + rule + "\r\n";
  const RowColours colours{colour(97), colour(93), colour(36), colour(97), colour(92), colour(91)};
  bool any = false;
  eachStanding(records, [&](const Standing& s) {
    any = true;
    appendRow(out.buffer(), s, &colours);
    out.done();
  });
  if (!any) out << colour(36) + centred("No managers yet.") + "\r\n";
  out << colour(34) + rule + "\x1b[0m\r\n";
}

// --- the web page

void appendEscaped(std::string& out, std::string_view utf8) {
  for (char ch : utf8) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += ch;
    }
  }
}

std::string escaped(std::string_view utf8) {
  std::string out;
  appendEscaped(out, utf8);
  return out;
}

// The managers per level as bars, a bar to a level from the lowest level shown to the highest;
// past 60 levels, a bar to a run of levels, all runs of one length. A level or run without managers
// keeps its place, as a gap.
struct Bar {
  int from, to;
  std::size_t managers;
};

std::vector<Bar> barsOf(const std::map<int, std::size_t>& perLevel) {
  constexpr int mostBars = 60;
  std::vector<Bar> bars;
  if (perLevel.empty()) return bars;
  int low = perLevel.begin()->first, high = perLevel.rbegin()->first;
  int span = (high - low) / mostBars + 1;
  for (int from = low; from <= high; from += span) bars.push_back({from, std::min(from + span - 1, high), 0});
  for (auto [level, count] : perLevel) bars[static_cast<std::size_t>((level - low) / span)].managers += count;
  return bars;
}

// An inline SVG bar chart: no script, no file of its own; a title on every bar for the count. Up
// to 20 bars are 28 pixels wide with their counts above them; more share 720 pixels, every level
// under them named where there is room.
std::string levelChart(const std::map<int, std::size_t>& perLevel) {
  std::vector<Bar> bars = barsOf(perLevel);
  if (bars.empty()) return "";
  std::size_t most = 1;
  for (const Bar& b : bars) most = std::max(most, b.managers);
  const int count = static_cast<int>(bars.size());
  const int slot = count <= 20 ? 36 : std::max(12, 720 / count), gap = std::max(2, slot / 5), barWidth = slot - gap;
  const int labelEvery = (24 + slot - 1) / slot;  // a level's name needs about 24 pixels
  const bool countsShown = slot >= 24;
  const int height = 120, top = 18, width = count * slot + gap;
  std::string svg = "<figure>\n<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" +
                    std::to_string(width) + "\" height=\"" + std::to_string(height + top + 20) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height + top + 20) +
                    "\" aria-label=\"Managers per level\">\n";
  for (int i = 0; i < count; ++i) {
    const Bar& b = bars[static_cast<std::size_t>(i)];
    int h = b.managers == 0 ? 0 : std::max(1, static_cast<int>(b.managers * height / most));
    int x = gap + i * slot, y = top + height - h, middle = x + barWidth / 2;
    std::string levels = b.from == b.to ? std::to_string(b.from) : std::to_string(b.from) + "-" + std::to_string(b.to);
    std::string managers = std::to_string(b.managers);
    svg += "<g><title>Level " + levels + ": " + managers + (b.managers == 1 ? " manager" : " managers") + "</title>";
    if (h > 0)
      svg += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
             std::to_string(barWidth) + "\" height=\"" + std::to_string(h) + "\"/>";
    if (h > 0 && countsShown)
      svg += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(y - 4) + "\">" + managers + "</text>";
    if (i % labelEvery == 0)
      svg += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(top + height + 14) + "\">" +
             (countsShown ? levels : std::to_string(b.from)) + "</text>";
    svg += "</g>\n";
  }
  return svg + "</svg>\n<figcaption>Managers per level</figcaption>\n</figure>\n";
}

const char* const pageStyle =
    "body{background:#000;color:#aaa;font-family:monospace;margin:1em auto;max-width:60em;padding:0 1em}\n"
    "h1{color:#ff5;font-size:1.5em;margin-bottom:0}\n.board{color:#5ff;margin-top:.2em}\n"
    "table{border-collapse:collapse;width:100%}\n"
    "th{color:#5ff;text-align:left;border-bottom:1px solid #00a;padding:.2em .6em}\n"
    "td{padding:.2em .6em}\n.n{text-align:right}\n.m{color:#ff5}\n.w{color:#5f5}\n.d{color:#f55}\n"
    "figure{margin:1em 0}\nfigcaption{color:#5ff}\nsvg .bar{fill:#55f}\n"
    "svg text{fill:#aaa;font:11px monospace;text-anchor:middle}\n"
    "@media (max-width:40em){.g{display:none}}\n";

void htmlPage(Output& out, const Tool& tool, const std::vector<RecordBytes>& records) {
  std::string board = escaped(boardName(tool));
  std::string head = board.empty() ? escaped(title) : escaped(title) + " &ndash; " + board;
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
             head + "</title>\n<style>\n" + pageStyle + "</style>\n</head>\n<body>\n<h1>" + escaped(title) + "</h1>\n";
  if (!board.empty()) out << "<p class=\"board\">" + board + "</p>\n";
  out << "<p>As of <time datetime=\"" + isoDate(tool) + "\">" + escaped(longDate(tool)) + "</time></p>\n";
  std::vector<Standing> standings;
  eachStanding(records, [&](const Standing& s) { standings.push_back(s); });
  if (standings.empty()) {
    out << "<p>No managers yet.</p>\n</body>\n</html>\n";
    return;
  }
  std::map<int, std::size_t> perLevel;
  for (const Standing& s : standings) ++perLevel[countAt(*s.record, contenderAt)];
  out << levelChart(perLevel) +
             "<table>\n<thead><tr><th class=\"n\">Rank</th><th>Manager</th><th class=\"g\">Grodler</th>"
             "<th class=\"n\">Level</th><th class=\"n\">Worth</th></tr></thead>\n<tbody>\n";
  for (const Standing& s : standings) {
    const RecordBytes& r = *s.record;
    double worth = worthOf(r);
    std::string& row = out.buffer();
    row += "<tr><td class=\"n\">" + std::to_string(s.rank) + "</td><td class=\"m\">";
    appendEscaped(row, shown(nameOf(r)));
    row += "</td><td class=\"g\">";
    appendEscaped(row, grodlerOf(r));
    row += "</td><td class=\"n\">" + std::to_string(countAt(r, contenderAt)) + "</td><td class=\"n " +
           (worth < 0 ? "d" : "w") + "\">" + dollars(worth) + "</td></tr>\n";
    out.done();
  }
  out << "</tbody>\n</table>\n</body>\n</html>\n";
}

// --- where a form goes

// A new file beside the one it replaces, written a block at a time, flushed and renamed over it at
// the end; removed when the run fails first. It is made as every file of the folder is: through
// the disk, exclusively under a name no other user can guess, with the mode and owners of the
// file it replaces (or the league's), never through a link.
class NewFile {
 public:
  NewFile(Tool& tool, const std::filesystem::path& path) : disk_(leagueDisk(tool)), path_(path) {
    dir_ = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    tool.file = path;
    std::error_code ec;
    std::filesystem::file_status folder = std::filesystem::status(dir_, ec);
    if (!std::filesystem::is_directory(folder)) {
      tool.file = dir_;
      fail(std::filesystem::exists(folder) ? "not a folder" : "no such folder");
    }
    temp_ = dir_ / temporaryName(path.filename().string());
    FileStatus old {};
    bool replaces = disk_.statusOf(path_, old) == 0 && old.kind == FileKind::regular;
    fd_ = disk_.open(temp_, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd_ < 0) fail(errnoReason(errno));
    giveOwnership(disk_, fd_, temp_, replaces ? &old : nullptr);
  }
  ~NewFile() {
    if (fd_ >= 0) disk_.close(fd_);
    if (!done_) disk_.remove(temp_);
  }
  void write(std::string_view block) {
    while (!block.empty()) {
      FileCount n = disk_.write(fd_, block.data(), block.size(), static_cast<FileOffset>(written_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail(errnoReason(n < 0 ? errno : ENOSPC));
      block.remove_prefix(static_cast<std::size_t>(n));
      written_ += static_cast<uint64_t>(n);
    }
  }
  void commit() {
    if (disk_.flush(fd_) != 0 || disk_.close(std::exchange(fd_, -1)) != 0 || disk_.rename(temp_, path_) != 0)
      fail(errnoReason(errno));
    done_ = true;
    disk_.flushFolder(dir_);
  }

 private:
  Disk& disk_;
  std::filesystem::path path_, dir_, temp_;
  int fd_ = -1;
  uint64_t written_ = 0;
  bool done_ = false;
};

using Form = void (*)(Output&, const Tool&, const std::vector<RecordBytes>&);

// Writes one form to the file named, or to standard output for "-".
void writeForm(Tool& tool, const std::string& where, Form form, const std::vector<RecordBytes>& records) {
  if (where == "-") {
    Output out(tool.out);
    form(out, tool, records);
    return;
  }
  NewFile file(tool, where);
  Output out([&](std::string_view block) { file.write(block); });
  form(out, tool, records);
  out.flush();
  file.commit();
}

// The plain standings for the terminal: UTF-8, lines ended LF.
void terminalForm(Output& out, const Tool& tool, const std::vector<RecordBytes>& records) {
  plainStandings(out, tool, records, true);
}

}  // namespace

int scoresCommand(Tool& tool) {
  const Request& r = tool.request;
  std::vector<RecordBytes> records = readImage(tool, true).records;
  if (!r.textFile.empty()) writeForm(tool, r.textFile, textBulletin, records);
  if (!r.ansiFile.empty()) writeForm(tool, r.ansiFile, ansiBulletin, records);
  if (!r.htmlFile.empty()) writeForm(tool, r.htmlFile, htmlPage, records);
  if (r.textFile.empty() && r.ansiFile.empty() && r.htmlFile.empty()) writeForm(tool, "-", terminalForm, records);
  return 0;
}

}  // namespace grodlin::sysop
