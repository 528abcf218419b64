// The drop files' folder on POSIX systems: open without blocking, read, and the folder's search
// right.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/drop_folder.h"

namespace grodlin {

bool readDropFileBytes(const std::filesystem::path& path, std::string& bytes, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // Read a block at a time: a drop file is a few hundred bytes, and a string made the limit's size
  // up front would write all 64 KB of it at every start.
  bytes.clear();
  char block[4096];
  bool ok = true;
  while (bytes.size() < limit) {
    ssize_t n = ::read(fd, block, std::min(sizeof block, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0 || errno == EAGAIN;
      break;
    }
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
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
  return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), X_OK) == 0;
}

}  // namespace grodlin
