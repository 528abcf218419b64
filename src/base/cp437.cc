#include "base/cp437.h"

#include <array>
#include <cstdint>

#include "base/platform.h"

namespace grodlin {
namespace {

// The glyphs of bytes 0 to 31; control bytes keep their own value.
constexpr char16_t lowGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x0007,  // NUL, BEL
    0x0008, 0x0009, 0x000A, 0x2642, 0x000C, 0x000D, 0x266B, 0x263C,  // BS, TAB, LF, FF, CR
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x001B, 0x221F, 0x2194, 0x25B2, 0x25BC,  // ESC
};

// Bytes 128 to 255.
constexpr char16_t highGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // shades, box lines
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // blocks
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Encoded {
  std::array<char, 3> bytes{};
  std::uint8_t size = 0;
};

constexpr Encoded encode(char32_t cp) {
  Encoded e;
  if (cp < 0x80) {
    e.bytes[0] = static_cast<char>(cp);
    e.size = 1;
  } else if (cp < 0x800) {
    e.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    e.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    e.size = 2;
  } else {
    e.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    e.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    e.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    e.size = 3;
  }
  return e;
}

constexpr char32_t codePoint(unsigned byte) {
  if (byte < 32) return lowGlyphs[byte];
  if (byte == 127) return 0x2302;  // the house
  if (byte < 128) return byte;
  return highGlyphs[byte - 128];
}

constexpr std::array<Encoded, 256> makeTable() {
  std::array<Encoded, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = encode(codePoint(b));
  return table;
}

constexpr std::array<Encoded, 256> utf8Table = makeTable();

}  // namespace

char32_t cp437CodePoint(unsigned char byte) { return codePoint(byte); }

void appendCp437AsUtf8(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size());
  for (char ch : bytes) {
    const Encoded& e = utf8Table[static_cast<unsigned char>(ch)];
    out.append(e.bytes.data(), e.size);
  }
}

namespace {

// How many bytes a malformed sequence or a character without a place spans: its lead byte and
// the continuation bytes that follow it, as many as the lead claims.
std::size_t spanOfUnconvertible(std::string_view utf8) {
  auto lead = static_cast<unsigned char>(utf8[0]);
  std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  std::size_t skip = 1;
  while (skip < want && skip < utf8.size() && (static_cast<unsigned char>(utf8[skip]) & 0xC0) == 0x80) ++skip;
  return skip;
}

// UTF-8 to code page 437 through the system's converter; unknown is what stands for a character
// with no place or a malformed sequence (one for each, the decoding going on after it), or
// nothing to refuse the whole text.
std::optional<std::string> convertUtf8(std::string_view utf8, std::optional<char> unknown) {
  std::string out;
  while (!utf8.empty()) {
    std::ptrdiff_t taken = platform::utf8ToCp437Prefix(utf8, out);
    if (taken < 0) {
      // No converter on this system: plain ASCII, the same in both, is all that can be kept.
      if (!unknown) return std::nullopt;
      taken = 0;
      while (static_cast<std::size_t>(taken) < utf8.size() && static_cast<unsigned char>(utf8[taken]) < 0x80)
        out.push_back(utf8[static_cast<std::size_t>(taken++)]);
    }
    utf8.remove_prefix(static_cast<std::size_t>(taken));
    if (utf8.empty()) break;
    if (!unknown) return std::nullopt;
    out.push_back(*unknown);
    utf8.remove_prefix(spanOfUnconvertible(utf8));
  }
  return out;
}

}  // namespace

std::optional<std::string> utf8ToCp437Strict(std::string_view utf8) { return convertUtf8(utf8, std::nullopt); }

std::string utf8ToCp437(std::string_view utf8) { return *convertUtf8(utf8, '?'); }

}  // namespace grodlin
