// The record's fields by name, and the two forms of its texts.
#include "sysop/roster.h"

#include <charconv>
#include <cmath>

#include "base/cp437.h"
#include "base/text.h"
#include "storage/goods.h"
#include "storage/real6.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

// The next code point of a UTF-8 text; nothing for a malformed sequence.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at) {
  auto lead = static_cast<unsigned char>(text[at++]);
  int more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
  if (more < 0) return std::nullopt;
  char32_t cp = more == 0 ? lead : lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (at >= text.size()) return std::nullopt;
    auto b = static_cast<unsigned char>(text[at++]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

std::optional<char> cp437ByteOf(char32_t cp) {
  if (cp < 128) return static_cast<char>(cp);  // control characters are refused by the caller
  for (int b = 128; b < 256; ++b)
    if (cp437CodePoint(static_cast<unsigned char>(b)) == cp) return static_cast<char>(b);
  return std::nullopt;
}

unsigned char folded(char ch) { return static_cast<unsigned char>(upperCase(ch)); }

}  // namespace

int16_t rawCount(const RecordBytes& bytes, std::size_t offset) {
  return static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::string_view grodlerOf(const ManagerRecord& m) {
  return contractGoods[static_cast<std::size_t>(m.contractIndex)].name;
}
std::string_view holdOf(const ManagerRecord& m) { return holdGoods[static_cast<std::size_t>(m.holdIndex)].name; }

std::string printableOnly(std::string_view cp437) {
  std::string out;
  for (char ch : cp437)
    if (printableByte(static_cast<unsigned char>(ch))) out += ch;
  return out;
}

std::string shown(std::string_view cp437) { return cp437ToUtf8(printableOnly(cp437)); }

std::optional<std::string> toCp437(std::string_view utf8) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    std::optional<char32_t> cp = nextCodePoint(utf8, at);
    std::optional<char> b = cp ? cp437ByteOf(*cp) : std::nullopt;
    if (!b) return std::nullopt;
    out += *b;
  }
  return out;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

std::string nameKey(std::string_view name) {
  std::string key(name);
  for (char& ch : key) ch = upperCase(ch);
  return key;
}

std::string moneyShown(double amount) { return moneyWithThousands(amount); }

std::string exactNumber(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

double largestMoney() { return fromReal6({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}); }

std::vector<ManagerRecord> decodeAll(const std::vector<RecordBytes>& records) {
  std::vector<ManagerRecord> league;
  league.reserve(records.size());
  for (const RecordBytes& r : records) league.push_back(decodeManager(r));
  return league;
}

std::size_t findManager(const std::vector<ManagerRecord>& league, std::string_view who) {
  bool number = !who.empty() && who.find_first_not_of("0123456789") == std::string_view::npos;
  std::string count = "the league has " + std::to_string(league.size()) + " manager" + (league.size() == 1 ? "" : "s");
  if (number) {
    std::size_t k = 0;
    auto [end, ec] = std::from_chars(who.data(), who.data() + who.size(), k);
    if (ec != std::errc() || k < 1 || k > league.size()) fail("no manager " + std::string(who) + ": " + count);
    return k - 1;
  }
  std::optional<std::string> name = toCp437(who);
  std::vector<std::size_t> found;
  for (std::size_t i = 0; name && i < league.size(); ++i)
    if (sameName(league[i].name, cutTo(*name, managerNameCapacity))) found.push_back(i);
  if (found.empty()) fail("no manager named \"" + std::string(who) + "\"");
  if (found.size() > 1)
    fail(std::to_string(found.size()) + " managers are named \"" + std::string(who) + "\": give the number");
  return found.front();
}

std::vector<NamedValue> fieldsOf(const ManagerRecord& m) {
  std::vector<NamedValue> fields{{"name", m.name}};
  for (const CountField& f : countFields) fields.push_back({f.name, int{m.*f.member}});
  for (const MoneyField& f : moneyFields) fields.push_back({f.name, m.*f.member});
  fields.push_back({"lastPlayDate", m.lastPlayDate});
  fields.push_back({"lastPinnedBy", m.lastPinnedBy});
  fields.push_back({"grodler", std::string(grodlerOf(m))});
  fields.push_back({"hold", std::string(holdOf(m))});
  return fields;
}

}  // namespace grodlin::sysop
