// The record's fields by name, read from its bytes, and the forms of its texts.
#include "sysop/roster.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/cp437.h"
#include "base/text.h"
#include "storage/goods.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

// "a" to "z" upper-cased, nothing else (as upperCase does), inline: names are folded byte by byte
// in every comparison and hash.
inline unsigned char folded(char ch) {
  auto b = static_cast<unsigned char>(ch);
  return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

const char hexDigits[] = "0123456789abcdef";

// Two lower-case digits are written even for small bytes, so an escape is four columns wide, which
// visibleWidth counts on: byte 27 becomes \x1b.
void appendHex(std::string& out, unsigned char b) {
  out += "\\x";
  out += hexDigits[b >> 4];
  out += hexDigits[b & 0xF];
}

std::string_view catalogueName(const Catalogue& catalogue, int16_t index) {
  // The index comes straight from the record and may be negative, so the range is tested before
  // the cast, which would turn -1 into a huge position.
  return catalogue[static_cast<std::size_t>(index >= firstGoods && index <= lastGoods ? index : firstGoods)].name;
}

// Takes digits in either letter case, though appendHex writes lower case; -1 tells unescaped that
// the sequence is not an escape.
int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// \xHH as the byte HH; every other byte as it is.
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape cut short by the end of the text, such as \x1, is copied as it stands. The output
    // is not read again, so \x5cx41 gives the four characters \x41 and not "A".
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0 &&
        hexValue(text[i + 3]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
      // The loop's own ++i steps over the fourth character.
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// The 6-byte real as fromReal6 reads it, its bits put straight into a double's: every value the
// real holds (an exponent byte of 1 to 255 over a bias of 129, 39 binary digits after the point)
// is a normal double, so the sign, the exponent rebased to 1023 and the fraction moved to the
// top of the double's 52 digits give exactly the same number, without the library's scaling.
double moneyAt(const RecordBytes& r, std::size_t offset) {
  const uint8_t* real = r.data() + offset;
  if (real[0] == 0) return 0;
  uint64_t fraction = real[5] & 0x7Fu;
  for (int i = 4; i >= 1; --i) fraction = (fraction << 8) | real[i];
  uint64_t bits = (uint64_t{real[5] & 0x80u} << 56) | (uint64_t{real[0] - 129u + 1023u} << 52) | (fraction << 13);
  return std::bit_cast<double>(bits);
}

std::string_view grodlerOf(const RecordBytes& r) { return catalogueName(contractGoods, countAt(r, 32)); }
std::string_view holdOf(const RecordBytes& r) { return catalogueName(holdGoods, countAt(r, 34)); }

namespace {

constexpr uint64_t everyByte(uint8_t b) { return 0x0101010101010101ull * b; }

// The text's bytes from at, eight of them in a word (little end first), the bytes past its end
// as fill. Every load stays inside the text: a short end is read as the text's last eight bytes
// shifted down, or, in a text shorter than eight, as two overlapping loads of four, two or one.
uint64_t wordAt(std::string_view text, std::size_t at, uint8_t fill) {
  const char* p = text.data() + at;
  std::size_t n = text.size() - at;
  uint64_t word = 0;
  if (n >= 8) {
    std::memcpy(&word, p, 8);
    return word;
  }
  if (text.size() >= 8) {
    std::memcpy(&word, text.data() + text.size() - 8, 8);
    word >>= 8 * (8 - n);
  } else if (n >= 4) {
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    word = low | uint64_t{high} << (8 * (n - 4));
  } else if (n >= 2) {
    uint16_t low, high;
    std::memcpy(&low, p, 2);
    std::memcpy(&high, p + n - 2, 2);
    word = low | uint64_t{high} << (8 * (n - 2));
  } else if (n == 1) {
    word = static_cast<unsigned char>(*p);
  }
  uint64_t kept = (uint64_t{1} << (8 * n)) - 1;
  return (word & kept) | (everyByte(fill) & ~kept);
}

// A high bit in each byte of the word that is below 32 or is 127, eight bytes at a time: a byte
// below 32 borrows when 32 is taken from it, and 127 is the one byte whose bits are all set but
// the highest. Bytes of 128 and more are printable, and never marked.
uint64_t unprintableBytes(uint64_t word) {
  constexpr uint64_t high = everyByte(0x80), low = everyByte(0x7f);
  uint64_t seven = word & low;                                   // each byte without its high bit
  uint64_t below32 = ~((seven | high) - everyByte(32)) & high;   // seven bits below 32
  uint64_t del = ~((seven ^ low) + low) & high;                  // seven bits all set
  return (below32 | del) & ~word & high;                         // and the high bit clear
}

}  // namespace

bool allPrintable(std::string_view cp437) {
  for (std::size_t at = 0; at < cp437.size(); at += 8)
    if (unprintableBytes(wordAt(cp437, at, ' '))) return false;
  return true;
}

bool allAscii(std::string_view cp437) {
  for (std::size_t at = 0; at < cp437.size(); at += 8)
    if (wordAt(cp437, at, 0) & everyByte(0x80)) return false;
  return true;
}

namespace {

// True when some byte of the word is ch.
bool holdsByte(uint64_t word, char ch) {
  uint64_t v = word ^ everyByte(static_cast<uint8_t>(ch));
  return ((v - everyByte(1)) & ~v & everyByte(0x80)) != 0;
}

}  // namespace

bool plainAsciiWithout(std::string_view text, char a, char b) {
  for (std::size_t at = 0; at < text.size(); at += 8) {
    uint64_t word = wordAt(text, at, ' ');
    if ((word & everyByte(0x80)) || unprintableBytes(word) || holdsByte(word, a) || holdsByte(word, b)) return false;
  }
  return true;
}

std::string printableOnly(std::string_view cp437) {
  std::string out;
  for (char ch : cp437)
    if (printableByte(static_cast<unsigned char>(ch))) out += ch;
  return out;
}

void appendUtf8(std::string& out, std::string_view cp437) {
  // Runs of ASCII go as they are, in one append; only the letters and signs above 127 are looked up.
  for (std::size_t i = 0; i < cp437.size();) {
    std::size_t j = i;
    while (j < cp437.size() && static_cast<unsigned char>(cp437[j]) < 0x80) ++j;
    out.append(cp437.data() + i, j - i);
    // A round starts on a byte of one kind or the other, so one of the two inner loops moves on
    // and the outer loop ends.
    for (i = j; i < cp437.size() && static_cast<unsigned char>(cp437[i]) >= 0x80; ++i)
      appendCp437AsUtf8(out, cp437.substr(i, 1));
  }
}

void appendShown(std::string& out, std::string_view cp437) {
  for (std::size_t i = 0; i < cp437.size();) {
    std::size_t j = i;
    while (j < cp437.size() && printableByte(static_cast<unsigned char>(cp437[j]))) ++j;
    appendUtf8(out, cp437.substr(i, j - i));
    // Steps over the unprintable byte that ended the run, which is how it is dropped; at the end
    // of the text it just ends the loop.
    i = j + 1;
  }
}

std::string shown(std::string_view cp437) {
  std::string out;
  appendShown(out, cp437);
  return out;
}

namespace {
// Byte 255 counts as printable elsewhere, so shown and printableOnly keep it; only the visible
// forms escape it.
bool hiddenByte(unsigned char b) { return !printableByte(b) || b == 255; }
}  // namespace

void appendVisible(std::string& out, std::string_view cp437) {
  for (std::size_t i = 0; i < cp437.size();) {
    std::size_t j = i;
    while (j < cp437.size() && !hiddenByte(static_cast<unsigned char>(cp437[j]))) ++j;
    appendUtf8(out, cp437.substr(i, j - i));
    // When the run reached the end of the text there is no hidden byte to write.
    if (j < cp437.size()) appendHex(out, static_cast<unsigned char>(cp437[j]));
    i = j + 1;
  }
}

std::string visible(std::string_view cp437) {
  std::string out;
  appendVisible(out, cp437);
  return out;
}

std::size_t visibleWidth(std::string_view cp437) {
  std::size_t width = cp437.size();
  for (char ch : cp437)
    if (hiddenByte(static_cast<unsigned char>(ch))) width += 3;
  return width;
}

std::string echoed(std::string_view typed) {
  // Decided once for the whole text: a single character that code page 437 lacks turns all bytes
  // above 127 into escapes, the valid ones too.
  bool holdable = utf8ToCp437Strict(typed).has_value();
  std::string out;
  for (char ch : typed) {
    auto b = static_cast<unsigned char>(ch);
    if (!printableByte(b) && b < 128)
      appendHex(out, b);
    else if (b >= 128 && !holdable)
      appendHex(out, b);
    else
      out += ch;
  }
  return out;
}

std::optional<std::string> typedText(std::string_view utf8) {
  std::optional<std::string> cp437 = utf8ToCp437Strict(utf8);
  if (!cp437) return std::nullopt;
  // Escapes are read after the conversion because they name code page 437 bytes: \x82 becomes byte
  // 0x82, which alone would be malformed UTF-8.
  return unescaped(*cp437);
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

namespace {

// The name's bytes as the comparisons see them: folded, and when shownOnly its control bytes gone.
template <class Visit>
void eachKeyByte(std::string_view name, bool shownOnly, Visit visit) {
  // nameHash and sameShownName both read names through here, so names that compare equal also hash
  // equal, as NameSet needs. A change to the folding must reach sameName too.
  for (char ch : name)
    if (!shownOnly || printableByte(static_cast<unsigned char>(ch))) visit(folded(ch));
}

}  // namespace

bool sameShownName(std::string_view a, std::string_view b) {
  // Lengths can't be compared first, since dropped bytes may differ in number: "A", byte 1, "b" is
  // the same name as "aB".
  std::string ka, kb;
  eachKeyByte(a, true, [&](unsigned char c) { ka += static_cast<char>(c); });
  eachKeyByte(b, true, [&](unsigned char c) { kb += static_cast<char>(c); });
  return ka == kb;
}

// "a" to "z" upper-cased in each byte of the word, as folded does, eight at a time.
uint64_t foldedWord(uint64_t word) {
  constexpr uint64_t high = everyByte(0x80), low = everyByte(0x7f);
  uint64_t seven = word & low;
  uint64_t fromA = (seven + everyByte(0x80 - 'a')) & high;      // seven bits at 'a' or above
  uint64_t pastZ = (seven + everyByte(0x80 - 'z' - 1)) & high;  // seven bits past 'z'
  uint64_t lower = fromA & ~pastZ & ~word;                      // and the high bit clear
  return word - (lower >> 2);                                   // 0x80 >> 2 is 'a' - 'A'
}

uint64_t nameHash(std::string_view name, bool shownOnly) {
  // Shown only, a name with control bytes is hashed without them, as sameShownName compares it.
  std::string kept;
  if (shownOnly && !allPrintable(name)) name = kept = printableOnly(name);
  uint64_t hash = 14695981039346656037ull ^ name.size();
  for (std::size_t at = 0; at < name.size(); at += 8) {
    hash = (hash ^ foldedWord(wordAt(name, at, 0))) * 1099511628211ull;
    hash ^= hash >> 32;
  }
  // Every bit of the name reaches the low bits a table indexes by (the end of MurmurHash3).
  hash = (hash ^ (hash >> 33)) * 0xff51afd7ed558ccdull;
  return hash ^ (hash >> 33);
}

std::string nameKey(std::string_view name) {
  std::string key(name);
  for (char& ch : key) ch = upperCase(ch);
  return key;
}

Ranking leagueRanking(const std::vector<RecordBytes>& records) {
  Ranking ranking{std::vector<uint32_t>(records.size()), std::vector<uint32_t>(records.size())};
  if (records.empty()) return ranking;
  int low = 32767, high = -32768;
  for (const RecordBytes& r : records) {
    low = std::min<int>(low, get16(r, contenderAt));
    high = std::max<int>(high, get16(r, contenderAt));
  }
  // One slot per level from the highest down: a count, then the first position of its managers.
  std::vector<uint32_t> slots(static_cast<std::size_t>(high - low + 1), 0);
  for (const RecordBytes& r : records) ++slots[static_cast<std::size_t>(high - get16(r, contenderAt))];
  uint32_t first = 0, levels = 0;
  for (uint32_t& slot : slots) {
    uint32_t count = std::exchange(slot, first);
    if (count == 0) continue;
    std::fill_n(ranking.rank.begin() + first, count, ++levels);
    first += count;
  }
  for (uint32_t i = 0; i < records.size(); ++i)
    ranking.order[slots[static_cast<std::size_t>(high - get16(records[i], contenderAt))]++] = i;
  return ranking;
}

// Whole dollars as the game shows them (rounded, halves away from zero), straight from a 64-bit
// integer for every sum below 2^63; only larger ones take the game's exact long-hand digits.
DollarText wholeDollars(double amount, bool thousands, bool dollarSign) {
  DollarText text;
  // An infinity or NaN is shown as 0.
  double rounded = std::isfinite(amount) ? std::round(amount) : 0;
  // The limit lies a little under 2^63, so the cast below can't overflow.
  if (!(std::fabs(rounded) < 9.2e18)) {
    text.large = thousands ? moneyWithThousands(amount) : moneyText(amount);
    if (dollarSign) text.large.insert(text.large.starts_with('-') ? 1 : 0, 1, '$');
    return text;
  }
  // At most 19 digits come out; with six commas, a sign and a "$" that is 27 characters, within
  // DollarText's 40.
  char digits[24];
  auto n = static_cast<std::size_t>(
      std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(std::fabs(rounded))).ptr - digits);
  // The sign is taken from the rounded sum, so -0.4 gives "0" and not "-0".
  if (rounded < 0) text.digits[text.size++] = '-';
  if (dollarSign) text.digits[text.size++] = '$';
  for (std::size_t i = 0; i < n; ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5.
    if (thousands && i > 0 && (n - i) % 3 == 0) text.digits[text.size++] = ',';
    text.digits[text.size++] = digits[i];
  }
  return text;
}

void appendMoneyWhole(std::string& out, double amount) { out += wholeDollars(amount).view(); }
std::string moneyWhole(double amount) { return std::string(wholeDollars(amount).view()); }
std::string moneyShown(double amount) { return std::string(wholeDollars(amount, true).view()); }

namespace {

std::vector<std::size_t> managersNamed(const std::vector<RecordBytes>& league, std::string_view cp437) {
  std::vector<std::size_t> found;
  // Stored names are read no longer than this, so a longer typed name has to be cut to match at
  // all.
  std::string_view wanted = cp437.substr(0, managerNameCapacity);
  for (std::size_t i = 0; i < league.size(); ++i)
    if (sameName(nameOf(league[i]), wanted)) found.push_back(i);
  return found;
}

}  // namespace

std::size_t findManager(const std::vector<RecordBytes>& league, std::string_view who) {
  // Digits alone are always a position, so a manager named "42" is reached by number or with an
  // escape, as \x342.
  bool number = !who.empty() && who.find_first_not_of("0123456789") == std::string_view::npos;
  std::string count = "the league has " + std::to_string(league.size()) + " manager" + (league.size() == 1 ? "" : "s");
  if (number) {
    std::size_t k = 0;
    auto [end, ec] = std::from_chars(who.data(), who.data() + who.size(), k);
    // A number too large for size_t sets ec; 0 is refused because positions are typed from 1.
    if (ec != std::errc() || k < 1 || k > league.size()) fail("no manager " + std::string(who) + ": " + count);
    return k - 1;
  }
  // The name as typed first, then with its \xHH escapes read as bytes.
  std::vector<std::size_t> found;
  if (std::optional<std::string> plain = utf8ToCp437Strict(who)) found = managersNamed(league, *plain);
  // Escapes are tried only when the literal text found nobody, so a name that really contains \x41
  // wins over one containing "A".
  if (std::optional<std::string> escaped = typedText(who); found.empty() && escaped)
    found = managersNamed(league, *escaped);
  // The code below relies on fail not returning, since front() needs an entry.
  if (found.empty()) fail("no manager named \"" + echoed(who) + "\"");
  if (found.size() > 1)
    fail(std::to_string(found.size()) + " managers are named \"" + echoed(who) + "\": give the number");
  return found.front();
}

// The number is printed as given, counted from 1, so a place returned by findManager needs one
// added.
std::string managerLabel(std::size_t number, std::string_view cp437Name) {
  return "manager " + std::to_string(number) + " (" + visible(cp437Name) + ")";
}

}  // namespace grodlin::sysop
