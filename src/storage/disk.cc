// What every form of the disk shares: the words for a refusal and the wait for a lock.
#include "storage/disk.h"

#include <cerrno>

#include "base/platform.h"

namespace grodlin {

Refusal refusalOf(int errnoValue) {
  switch (errnoValue) {
    case ELOOP: return Refusal::symbolicLink;
    case EMLINK: return Refusal::hardLink;
    case EISDIR: return Refusal::folder;
    case ENXIO: return Refusal::notRegular;
    default: return Refusal::none;
  }
}

int Disk::waitForLock(int fd, bool exclusive) {
  constexpr int pauseMs = 100;
  std::int64_t end = 0;
  for (bool first = true;; first = false) {
    if (lock(fd, exclusive) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EAGAIN) return -1;
    if (first) {
      end = platform::monotonicMs() + static_cast<std::int64_t>(lockWait.limitSeconds * 1000.0);
      if (lockWait.onFirstWait) lockWait.onFirstWait();
    } else if (platform::monotonicMs() >= end) {
      errno = EWOULDBLOCK;
      return -1;
    }
    platform::pauseMs(pauseMs);
    if (lockWait.whileWaiting) lockWait.whileWaiting();
  }
}

}  // namespace grodlin
