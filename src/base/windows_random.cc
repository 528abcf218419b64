// Random bytes on Windows: the system's preferred generator through BCryptGenRandom.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cerrno>

#include "base/platform.h"

namespace grodlin::platform {

bool randomBytes(void* out, std::size_t size) {
  auto* to = static_cast<unsigned char*>(out);
  while (size > 0) {
    ULONG part = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    NTSTATUS status = BCryptGenRandom(nullptr, to, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {  // an NTSTATUS error; the generator has no other failure to tell apart
      errno = EIO;
      return false;
    }
    to += part;
    size -= part;
  }
  return true;
}

}  // namespace grodlin::platform
