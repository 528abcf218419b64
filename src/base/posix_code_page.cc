// UTF-8 to code page 437 on POSIX systems: the C library's converter, iconv.
#include <iconv.h>

#include <cerrno>

#include "base/platform.h"

namespace grodlin::platform {

std::ptrdiff_t utf8ToCp437Prefix(std::string_view utf8, std::string& out) {
  iconv_t cd = iconv_open("IBM437", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
  char buffer[256];
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    std::size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    // E2BIG: the buffer is full and the text goes on. EILSEQ (a malformed sequence or a
    // character without a place) and EINVAL (a sequence cut short at the end) stop it.
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) break;
  }
  iconv_close(cd);
  return static_cast<std::ptrdiff_t>(utf8.size() - inLeft);
}

}  // namespace grodlin::platform
