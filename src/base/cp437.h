// Code page 437, the character set of every game text, shown on a modern local screen. The caller's
// line gets the bytes as they are; a local terminal that speaks UTF-8 gets them translated, so that
// the blocks, shades and box lines look as they do on a BBS terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grodlin {

// The character a code-page-437 byte shows. The control bytes a screen acts on (NUL, BEL, BS, TAB,
// LF, FF, CR, ESC) stay themselves; the other bytes below 32 are the PC's glyphs (15 is the sun).
char32_t cp437CodePoint(unsigned char byte);

// Appends the bytes translated to UTF-8. Plain ASCII and escape sequences pass through unchanged.
void appendCp437AsUtf8(std::string& out, std::string_view bytes);

inline std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  appendCp437AsUtf8(out, bytes);
  return out;
}

// UTF-8 text from outside the game (a setting, a name the sysop types, a key from a UTF-8
// caller) in code page 437, decoded by the system's converter (base/platform.h), which refuses
// malformed UTF-8: overlong forms, surrogates, cut-short sequences. The strict form gives nothing
// when the text is malformed or holds a character that code page 437 has no place for; the
// lenient form puts a "?" in place of each such character or malformed byte. Code page 437's
// glyphs for the bytes below 32 are not taken: those bytes are control bytes coming in.
std::optional<std::string> utf8ToCp437Strict(std::string_view utf8);
std::string utf8ToCp437(std::string_view utf8);

}  // namespace grodlin
