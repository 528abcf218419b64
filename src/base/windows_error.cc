// Windows errors as POSIX error numbers, for the Windows forms of the seams.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "base/windows_error.h"

#include <cerrno>

namespace grodlin::platform {
namespace {

// A path whose walk met a symbolic link or junction it may not follow; newer than mingw-w64's
// headers.
constexpr unsigned long errorStoppedOnSymlink = 681;

}  // namespace

// Several codes fold into one number, so the Windows error cannot be got back from the result: a
// missing file (2) and a missing folder on the way to it (3) both become ENOENT.
int errnoFromWindowsError(unsigned long error) {
  switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    // Both mean "not now" rather than "not allowed", so a busy lock stays distinct from the EACCES
    // that a sharing violation gives above.
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING: return EWOULDBLOCK;
    case ERROR_CANT_RESOLVE_FILENAME:
    case errorStoppedOnSymlink: return ELOOP;
    case ERROR_TOO_MANY_LINKS: return EMLINK;
    case ERROR_NOT_SUPPORTED: return ENOTSUP;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_NO_UNICODE_TRANSLATION: return EILSEQ;
    // Either way the pipe's other end is closed or closing, which POSIX reports to a writer as
    // EPIPE.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_NETNAME_DELETED: return ECONNRESET;
    case ERROR_OPERATION_ABORTED: return EINTR;
    case ERROR_SEM_TIMEOUT: return ETIMEDOUT;
    default: return EIO;
  }
}

// Must directly follow the call that failed: another Windows call in between, a clean-up such as
// CloseHandle included, may replace the thread's last error.
void setErrnoFromLastError() { errno = errnoFromWindowsError(GetLastError()); }

}  // namespace grodlin::platform
