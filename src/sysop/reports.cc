// What the tool shows of the league: the list (a table, JSON or CSV) and one manager (every field,
// as text or JSON), written straight from the records' bytes a block at a time, never built whole.
// On the terminal a text's unshowable bytes read \xHH; JSON and CSV carry texts in UTF-8 without
// their control bytes, and money as the game shows it, in whole dollars.
#include <algorithm>
#include <charconv>
#include <ostream>

#include "sysop/output.h"
#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

std::string_view countText(char (&buffer)[24], long value);

void appendNumber(std::string& out, long value) {
  char digits[24];
  out += countText(digits, value);
}

void appendPadded(std::string& out, std::string_view text, std::size_t width, bool right) {
  std::size_t pad = width > text.size() ? width - text.size() : 0;
  if (right) out.append(pad, ' ');
  out += text;
  if (!right) out.append(pad, ' ');
}

// Money in at most width columns: whole dollars with separators, without them, or (only for sums
// the game ran past a trillion dollars) in the short exponent form.
std::string_view moneyIn(DollarText& text, double amount, std::size_t width) {
  text = wholeDollars(amount, true);
  if (text.view().size() <= width) return text.view();
  text = wholeDollars(amount);
  if (text.view().size() <= width) return text.view();
  text.large.clear();
  text.size = static_cast<std::size_t>(std::snprintf(text.digits, sizeof text.digits, "%.4e", amount));
  return text.view();
}

// --- the table: 79 columns, the count of managers on standard error

void tableHeading(std::string& out) {
  out += "   No Name                      Level Rank        Pocket        Locker Played\n";
}

// The texts of the counts 0 to 9,999, made when the program is compiled: most counts of a record
// are among them, and a report writes a dozen of them a row.
struct SmallCounts {
  char text[10000][4];
  uint8_t length[10000];
};
constexpr SmallCounts smallCounts = [] {
  SmallCounts counts{};
  for (int i = 0; i < 10000; ++i) {
    int digits = i < 10 ? 1 : i < 100 ? 2 : i < 1000 ? 3 : 4;
    for (int d = digits - 1, v = i; d >= 0; --d, v /= 10) counts.text[i][d] = static_cast<char>('0' + v % 10);
    counts.length[i] = static_cast<uint8_t>(digits);
  }
  return counts;
}();

std::string_view countText(char (&buffer)[24], long value) {
  const SmallCounts& small = smallCounts;
  if (value >= 0 && value < 10000) return std::string_view(small.text[value], small.length[value]);
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

// A text as the terminal shows it (appendVisible): as it is when it is plain ASCII, as most are;
// else through scratch.
void putVisible(Line& line, std::string_view cp437, std::string& scratch) {
  if (std::all_of(cp437.begin(), cp437.end(), [](char ch) { return ch >= 32 && ch < 127; })) return line.put(cp437);
  scratch.clear();
  appendVisible(scratch, cp437);
  line.put(scratch);
}

// A row of the table; name is room for a text in UTF-8, kept from row to row.
void tableRow(std::string& out, const RecordBytes& r, std::string& name) {
  char number[24];
  Line line;
  line.column(countText(number, countAt(r, numberAt)), 5, true);
  line.put(' ');
  putVisible(line, nameOf(r), name);
  std::size_t width = visibleWidth(nameOf(r));
  line.pad(width < 25 ? 25 - width : 0);
  line.put(' ');
  line.column(countText(number, countAt(r, contenderAt)), 5, true);
  line.put(' ');
  line.column(countText(number, countAt(r, rankAt)), 4, true);
  for (const MoneyField& f : moneyFields) {
    line.put(' ');
    DollarText money;
    line.column(moneyIn(money, moneyAt(r, f.offset), 13), 13, true);
  }
  line.put(' ');
  putVisible(line, textAt(r, textFields[1]), name);
  line.put('\n');
  out += line.text();
}

// --- JSON: one object per manager, one per line

void appendJsonString(std::string& out, std::string_view cp437) {
  static const char hex[] = "0123456789abcdef";
  std::string utf8;
  appendShown(utf8, cp437);
  out += '"';
  for (char ch : utf8) {
    auto b = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20) {
      out += "\\u00";
      out += hex[b >> 4];
      out += hex[b & 0xF];
    } else {
      out += ch;
    }
  }
  out += '"';
}

void jsonObject(std::string& out, const RecordBytes& r) {
  char separator = '{';
  eachField(r, [&](std::string_view name, const auto& value) {
    out += separator;
    separator = ',';
    out += '"';
    out += name;
    out += "\":";
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<T, std::string_view>)
      appendJsonString(out, value);
    else if constexpr (std::is_same_v<T, Money>)
      appendMoneyWhole(out, value.amount);
    else
      appendNumber(out, value);
  });
  out += '}';
}

// --- CSV: a header line, then a row per manager, lines ended CR LF

// A text cell. One that a spreadsheet would take for a formula (it begins with =, +, -, @, a tab
// or a carriage return) starts with a ', and one that holds a comma, a quote or a line end is
// quoted, its quotes doubled.
// True for a text that is its own cell, as most are: plain ASCII, and no formula.
bool plainCsvCell(std::string_view cp437) {
  if (!cp437.empty() && (cp437.front() == '=' || cp437.front() == '+' || cp437.front() == '-' || cp437.front() == '@'))
    return false;
  return plainAsciiWithout(cp437, ',', '"');
}

void appendCsvText(std::string& out, std::string_view cp437) {
  if (plainCsvCell(cp437)) {
    out += cp437;
    return;
  }
  std::size_t at = out.size();
  appendShown(out, cp437);
  std::string_view cell(out.data() + at, out.size() - at);
  bool formula = !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
  bool quoted =
      std::any_of(cell.begin(), cell.end(), [](char ch) { return ch == ',' || ch == '"' || ch == '\r' || ch == '\n'; });
  if (!formula && !quoted) return;
  std::string text = (formula ? "'" : "") + std::string(cell);
  out.resize(at);
  if (!quoted) {
    out += text;
    return;
  }
  out += '"';
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

void csvHeader(std::string& out) {
  char separator = 0;
  eachField(RecordBytes{}, [&](std::string_view name, const auto&) {
    if (separator) out += separator;
    separator = ',';
    out += name;
  });
  out += "\r\n";
}

// A row of the CSV, built in place; scratch is room for a cell that needs quoting.
void csvRow(std::string& out, const RecordBytes& r, std::string& scratch) {
  Line line;
  char number[24];
  bool first = true;
  eachField(r, [&](std::string_view, const auto& value) {
    if (!first) line.put(',');
    first = false;
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<T, std::string_view>) {
      if (plainCsvCell(value)) {
        line.put(value);
        return;
      }
      scratch.clear();
      appendCsvText(scratch, value);
      line.put(scratch);
    } else if constexpr (std::is_same_v<T, Money>) {
      line.put(wholeDollars(value.amount).view());
    } else {
      line.put(countText(number, value));
    }
  });
  line.put("\r\n");
  out += line.text();
}

template <class Row>
void eachRow(Output& out, const std::vector<RecordBytes>& records, Row row) {
  for (const RecordBytes& r : records) {
    row(out.buffer(), r);
    out.done();
  }
}

}  // namespace

int listCommand(Tool& tool) {
  std::vector<RecordBytes> records = readImage(tool).records;
  Output out(tool.out);
  if (tool.request.json) {
    out << (records.empty() ? "[" : "[\n");
    for (std::size_t i = 0; i < records.size(); ++i) {
      jsonObject(out.buffer(), records[i]);
      out << (i + 1 < records.size() ? ",\n" : "\n");
    }
    out << "]\n";
  } else if (tool.request.csv) {
    csvHeader(out.buffer());
    std::string scratch;
    eachRow(out, records, [&](std::string& row, const RecordBytes& r) { csvRow(row, r, scratch); });
  } else {
    tableHeading(out.buffer());
    std::string scratch;
    eachRow(out, records, [&](std::string& row, const RecordBytes& r) { tableRow(row, r, scratch); });
    out.flush();
    tool.err << records.size() << (records.size() == 1 ? " manager\n" : " managers\n");
  }
  return 0;
}

int showCommand(Tool& tool) {
  std::vector<RecordBytes> records = readImage(tool).records;
  const RecordBytes& r = records[findManager(records, tool.request.manager)];
  Output out(tool.out);
  if (tool.request.json) {
    jsonObject(out.buffer(), r);
    out << "\n";
    return 0;
  }
  eachField(r, [&](std::string_view name, const auto& value) {
    std::string& line = out.buffer();
    appendPadded(line, name, 17, false);
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<T, std::string_view>)
      appendVisible(line, value);
    else if constexpr (std::is_same_v<T, Money>)
      line += moneyWhole(value.amount);
    else
      appendNumber(line, value);
    line += '\n';
  });
  return 0;
}

}  // namespace grodlin::sysop
