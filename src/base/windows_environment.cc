// The environment on Windows: the wide form, converted to UTF-8, so that a name typed in any
// language reaches the game as it was set, whatever the machine's ANSI code page.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "base/platform.h"

namespace grodlin::platform {
namespace {

std::wstring wide(const char* text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

}  // namespace

std::optional<std::string> environment(const char* name) {
  std::wstring key = wide(name);
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();  // set but empty
  }
  std::vector<wchar_t> value(size);
  DWORD got = GetEnvironmentVariableW(key.c_str(), value.data(), size);
  if (got == 0 || got >= size) return std::string();
  int bytes = WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(got), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(got), out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace grodlin::platform
