// The drop files' folder on POSIX systems: open without blocking, read, and the folder's search
// right.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/drop_folder.h"

namespace grodlin {

bool readDropFileBytes(const std::filesystem::path& path, std::string& bytes, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bytes.resize(limit);
  std::size_t have = 0;
  bool ok = true;
  while (have < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0 || errno == EAGAIN;
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(have);
  return ok;
}

bool folderCanBeEntered(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), X_OK) == 0;
}

}  // namespace grodlin
