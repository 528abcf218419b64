#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace grodlin::testing {
namespace {

// Decodes one UTF-8 sequence at the front of text; 0xFFFFFFFF when it is not well formed.
char32_t decodeOne(std::string_view& text) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.empty()) return 0xFFFFFFFF;
  // The lead byte gives the length. Four-byte forms count as malformed, as no expected character
  // needs one. E2 96 88 yields 2, 0x16 and 8, joined six bits at a time to 0x2588.
  std::size_t size = b(0) < 0x80 ? 1 : (b(0) & 0xE0) == 0xC0 ? 2 : (b(0) & 0xF0) == 0xE0 ? 3 : 0;
  if (size == 0 || text.size() < size) return 0xFFFFFFFF;
  char32_t cp = size == 1 ? b(0) : size == 2 ? (b(0) & 0x1F) : (b(0) & 0x0F);
  for (std::size_t i = 1; i < size; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Removed only on success, so an empty rest proves that exactly one character was there.
  text.remove_prefix(size);
  return cp;
}

TEST(Cp437, EveryByteBecomesOneWellFormedCharacterAndGlyphsAreDistinct) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    std::string utf8 = cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    std::string_view rest = utf8;
    char32_t cp = decodeOne(rest);
    EXPECT_TRUE(rest.empty()) << "byte " << byte;
    EXPECT_EQ(cp, cp437CodePoint(static_cast<unsigned char>(byte))) << "byte " << byte;
    seen.insert(cp);
  }
  EXPECT_EQ(seen.size(), 256u);  // no two bytes look alike
}

TEST(Cp437, BlocksShadesLinesAndSymbolsAsAPcShowsThem) {
  struct Case { unsigned char byte; const char* utf8; };
  const Case cases[] = {
      {0xDB, "\u2588"}, {0xDC, "\u2584"}, {0xDF, "\u2580"},  // full, lower half, upper half block
      {0xB0, "\u2591"}, {0xB1, "\u2592"}, {0xB2, "\u2593"},  // shades
      {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xBB, "\u2557"}, {0xBA, "\u2551"},
      {0xDA, "\u250C"}, {0xC4, "\u2500"}, {0xB3, "\u2502"}, {0xD9, "\u2518"},
      {0x0F, "\u263C"}, {0x01, "\u263A"}, {0x7F, "\u2302"}, {0x9C, "\u00A3"},
      {0x82, "\u00E9"}, {0xE1, "\u00DF"}, {0xFA, "\u00B7"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << int(c.byte);
}

TEST(Cp437, ControlBytesAsciiAndEscapeSequencesPassUnchanged) {
  std::string text = "\a\b\t\r\n\f\x1b[0;1;33;40m\x1b[12;28HPress any key!";
  // Appended separately because a zero inside the literal would end the string there.
  text += '\0';
  EXPECT_EQ(cp437ToUtf8(text), text);
  // Translation must resume right after an escape sequence.
  EXPECT_EQ(cp437ToUtf8("\x1b[2J\xdb\xdb"), "\x1b[2J\u2588\u2588");
}


// UTF-8 from outside, as the system's converter decodes it: the same on every platform.
TEST(Utf8ToCp437, LettersLinesAndControlBytesFindTheirPlaces) {
  struct Case { const char* utf8; const char* cp437; };
  const Case cases[] = {
      {"", ""},
      {"Zorp Quabb", "Zorp Quabb"},
      {"Caf\u00e9 \u00fc \u00c7a", "Caf\x82 \x81 \x80" "a"},
      {"\u2591\u2592\u2593\u2588\u2554\u2550\u2557", "\xb0\xb1\xb2\xdb\xc9\xcd\xbb"},
      {"\u00df\u03c0\u00b5\u00b1\u00b7\u2219\u00a0\u00a3", "\xe1\xe3\xe6\xf1\xfa\xf9\xff\x9c"},
      {"\x01\t\x1b\x7f", "\x01\t\x1b\x7f"},  // control bytes coming in stay control bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToCp437(c.utf8), c.cp437) << c.utf8;
    EXPECT_EQ(utf8ToCp437Strict(c.utf8), std::optional<std::string>(c.cp437)) << c.utf8;
  }
}

TEST(Utf8ToCp437, OneQuestionMarkForEachCharacterWithoutAPlaceOrMalformedSequence) {
  struct Case { const char* utf8; const char* lenient; };
  const Case cases[] = {
      {"\u263a", "?"},                   // a glyph of a low byte: not taken, as said
      {"\u0100bc", "?bc"},               // no place, and no best fit ("A") either
      {"a\U0001F600b", "a?b"},           // beyond the 16-bit plane
      {"\xc0\x80x", "??x"},             // an overlong NUL: one "?" for each byte
      {"\xe0\x80\x80x", "?x"},         // an overlong three-byte form
      {"\xed\xa0\x80x", "?x"},         // a surrogate
      {"x\x80y", "x?y"},                 // a stray continuation byte
      {"\xff\xfe", "??"},               // bytes that never lead
      {"ab\xe2\x96", "ab?"},            // cut short at the end
      {"\xe2\x96z\u00e9", "?z\x82"},  // cut short in the middle: the decoding goes on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToCp437(c.utf8), c.lenient) << c.utf8;
    EXPECT_EQ(utf8ToCp437Strict(c.utf8), std::nullopt) << c.utf8;
  }
}

TEST(Utf8ToCp437, EveryPlacedCharacterComesBackAsItsByte) {
  // The system's converter and the table the screens use agree on every byte from 128 up.
  for (int byte = 128; byte < 256; ++byte) {
    std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(utf8ToCp437Strict(cp437ToUtf8(one)), std::optional<std::string>(one)) << "byte " << byte;
  }
  std::string longText;
  for (int i = 0; i < 400; ++i) longText += "\u2588\u00e9";
  EXPECT_EQ(utf8ToCp437(longText).size(), 800u);  // past the converter's own buffer
}

}  // namespace
}  // namespace grodlin::testing
