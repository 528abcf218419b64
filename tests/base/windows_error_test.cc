// Windows errors reach the exit report as the same DOS error numbers and words as on POSIX
// systems.
#include "base/windows_error.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>

#include "base/program_end.h"

namespace grodlin {
namespace {

TEST(WindowsError, ReadsAsTheDosErrorAndWordsOfThePosixForms) {
  struct Case { DWORD error; bool writing; int dos; };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, false, dosFileNotFound},   {ERROR_PATH_NOT_FOUND, false, dosFileNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, false, dosTooManyOpenFiles},
      {ERROR_ACCESS_DENIED, true, dosAccessDenied},     {ERROR_SHARING_VIOLATION, false, dosAccessDenied},
      {ERROR_WRITE_PROTECT, true, dosAccessDenied},     {ERROR_INVALID_HANDLE, false, dosFileNotOpen},
      {ERROR_DISK_FULL, true, dosDiskWriteError},       {ERROR_HANDLE_DISK_FULL, true, dosDiskWriteError},
      {ERROR_CANT_RESOLVE_FILENAME, false, dosFileRefused}, {ERROR_TOO_MANY_LINKS, false, dosFileRefused},
      {ERROR_DIRECTORY, false, dosPathNotFound},        {ERROR_CRC, false, dosDiskReadError},
      {ERROR_CRC, true, dosDiskWriteError},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dosErrorNumber(platform::errnoFromWindowsError(c.error), c.writing), c.dos) << c.error;
  EXPECT_EQ(errnoReason(platform::errnoFromWindowsError(ERROR_TOO_MANY_LINKS)), "has another name (a hard link)");
  EXPECT_EQ(errnoReason(platform::errnoFromWindowsError(681 /* stopped on a symbolic link */)), "is a symbolic link");
  SetLastError(ERROR_LOCK_VIOLATION);
  errno = 0;
  platform::setErrnoFromLastError();
  EXPECT_EQ(errno, EWOULDBLOCK);  // what the lock's wait takes for "held by another program"
}

}  // namespace
}  // namespace grodlin
