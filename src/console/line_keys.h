// How the bytes a caller or the local keyboard sends become the game's keys, the same on every
// platform's line: cursor and function keys of a local terminal left out, one key per Enter,
// UTF-8 decoded to code page 437, type-ahead bounded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace grodlin {

// The most keys, typed ahead and not yet taken, that a source holds: a screen never uses more
// than the longest line the game reads (255 characters) and its Enter.
inline constexpr std::size_t typeAheadKeys = 256;

// The keys of a read from a local keyboard that is a terminal: cursor and function keys, which it
// sends as escape sequences (ESC [ ... final, ESC O x) and which produce no character, are left
// out. A lone ESC stays a key.
std::string keyboardKeys(std::string_view bytes);

// Telnet clients and some terminals send Enter as CR LF or CR NUL. The byte after the CR belongs
// to the same key and is dropped, or it would answer the next prompt; afterCr carries the state
// from one read to the next.
std::string oneKeyPerEnter(std::string_view bytes, bool& afterCr);

// The next key a line's sources hold: the local keyboard's first, then the caller's.
std::optional<char> takeFirstKey(std::string& keyboard, std::string& caller);

// Keys from a terminal that speaks UTF-8, in code page 437: each character decoded, what code
// page 437 has no place for (and a malformed byte) a "?". A character cut between two reads waits
// for the rest of its bytes.
struct Utf8Keys {
  std::string decode(std::string_view bytes);

 private:
  std::string held_;
};

}  // namespace grodlin
