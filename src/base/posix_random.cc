// Random bytes on POSIX systems: the kernel's generator through getrandom.
#include <sys/random.h>

#include <cerrno>

#include "base/platform.h"

namespace grodlin::platform {

bool randomBytes(void* out, std::size_t size) {
  auto* to = static_cast<unsigned char*>(out);
  while (size > 0) {
    // More than 256 bytes at a time may come in parts, and a signal may cut a call short.
    ssize_t got = getrandom(to, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    to += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace grodlin::platform
