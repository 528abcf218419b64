// UTF-8 to code page 437 on Windows: the system's own conversions, MultiByteToWideChar from
// UTF-8 and WideCharToMultiByte into code page 437.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>

#include "base/platform.h"

namespace grodlin::platform {
namespace {

constexpr UINT cp437 = 437;

// How many bytes the UTF-8 sequence led by this byte claims. Whether they are well formed is the
// system's to judge; a stray continuation byte or an invalid lead is handed over alone.
std::size_t claimedLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The one code-page-437 byte for one UTF-8 sequence, or false when the sequence is malformed or
// its character has no place (the system's best fit, "A" for "Ā", is refused: no stand-ins).
bool convertOne(const char* sequence, int length, char& byte) {
  wchar_t wide[2];
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, sequence, length, wide, 2);
  if (units <= 0) return false;
  BOOL usedDefault = FALSE;
  int bytes = WideCharToMultiByte(cp437, WC_NO_BEST_FIT_CHARS, wide, units, &byte, 1, nullptr, &usedDefault);
  return bytes == 1 && !usedDefault;
}

}  // namespace

std::ptrdiff_t utf8ToCp437Prefix(std::string_view utf8, std::string& out) {
  if (!IsValidCodePage(cp437)) {
    errno = EINVAL;
    return -1;
  }
  std::size_t taken = 0;
  while (taken < utf8.size()) {
    std::size_t length = claimedLength(static_cast<unsigned char>(utf8[taken]));
    char byte = 0;
    if (length > utf8.size() - taken || !convertOne(utf8.data() + taken, static_cast<int>(length), byte)) break;
    out.push_back(byte);
    taken += length;
  }
  return static_cast<std::ptrdiff_t>(taken);
}

}  // namespace grodlin::platform
