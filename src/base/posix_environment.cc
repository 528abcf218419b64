// The environment on POSIX systems: its bytes as they are, which the settings take as UTF-8.
#include <cstdlib>

#include "base/platform.h"

namespace grodlin::platform {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace grodlin::platform
