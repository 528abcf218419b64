/*
 * Filters the raw bytes of a read down to game keys, which takeFirstKey then removes one at a
 * time. Two filters remember the previous read, one through afterCr and one in held_, so each
 * input stream needs its own.
 */
#include "console/line_keys.h"

#include "base/cp437.h"

namespace grodlin {

std::string keyboardKeys(std::string_view bytes) {
  std::string keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bool introducer = bytes[i] == 27 && i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O');
    if (!introducer) {
      keys += bytes[i];
      continue;
    }
    std::size_t j = i + 2;
    if (bytes[i + 1] == '[')
      while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F) ++j;  // parameters
    // For ESC [ 1 5 ~ this lands on the "~" at index 4, and the loop's own step moves past it.
    i = j < bytes.size() ? j : bytes.size();  // the final byte goes with the sequence
  }
  return keys;
}

std::optional<char> takeFirstKey(std::string& keyboard, std::string& caller) {
  for (std::string* pending : {&keyboard, &caller}) {
    if (pending->empty()) continue;
    char ch = pending->front();
    pending->erase(0, 1);
    return ch;
  }
  return std::nullopt;
}

std::string oneKeyPerEnter(std::string_view bytes, bool& afterCr) {
  std::string keys;
  for (char ch : bytes) {
    bool sameEnter = afterCr && (ch == '\n' || ch == '\0');
    // Set anew for every byte, so CR LF LF gives two keys: only the first LF belongs to the CR.
    afterCr = ch == '\r';
    if (!sameEnter) keys += ch;
  }
  return keys;
}

std::string Utf8Keys::decode(std::string_view bytes) {
  std::string in = held_ + std::string(bytes);
  held_.clear();
  // The last character's lead byte, and whether all its continuation bytes are here.
  std::size_t lead = in.size();
  while (lead > 0 && in.size() - lead < 4 && (static_cast<unsigned char>(in[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    auto first = static_cast<unsigned char>(in[lead - 1]);
    // lead is one past the lead byte. A read ending in C3 wants 2 bytes and has 1, so C3 is held
    // back for the next call.
    std::size_t want = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (in.size() - (lead - 1) < want) {
      held_ = in.substr(lead - 1);
      in.resize(lead - 1);
    }
  }
  return utf8ToCp437(in);
}

}  // namespace grodlin
