// setenv and unsetenv over the process's environment block, which the door's settings are read
// from (GetEnvironmentVariableW), and the C library's copy beside it.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "windows/posix_environment.h"

extern "C" int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && GetEnvironmentVariableA(name, nullptr, 0) != 0) return 0;
  if (!SetEnvironmentVariableA(name, value)) return -1;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

extern "C" int unsetenv(const char* name) {
  SetEnvironmentVariableA(name, nullptr);
  return _putenv_s(name, "") == 0 ? 0 : -1;
}
