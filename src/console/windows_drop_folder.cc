// The drop files' folder on Windows, as boards name it: C:\BBS\NODE1\DOOR32.SYS, backslashes
// and a drive letter, reached by its wide name. The file system there matches names without
// regard to case by itself. A file another program still has open for writing is read all the
// same (the board may keep it open while the door runs).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "console/drop_folder.h"

namespace grodlin {

bool readDropFileBytes(const std::filesystem::path& path, std::string& bytes, std::size_t limit) {
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileType(h) == FILE_TYPE_DISK;  // a pipe or device is never waited on
  bytes.resize(limit);
  std::size_t have = 0;
  while (ok && have < bytes.size()) {
    DWORD got = 0;
    ok = ReadFile(h, bytes.data() + have, static_cast<DWORD>(bytes.size() - have), &got, nullptr);
    if (!ok || got == 0) break;
    have += got;
  }
  CloseHandle(h);
  bytes.resize(have);
  return ok;
}

GivenPath givenPathKind(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(st)) return GivenPath::missing;
  return std::filesystem::is_directory(st) ? GivenPath::folder : GivenPath::other;
}

bool folderCanBeEntered(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::path(folder), ec);
}

}  // namespace grodlin
