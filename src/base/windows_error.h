// The Windows forms' half of the seams' error style (base/platform.h): a Windows error, as
// GetLastError gives it, as the nearest POSIX error number, so that the exit code and the words
// of a report are the same as on POSIX systems. Only the Windows forms include this.
#pragma once

namespace grodlin::platform {

// The POSIX error number for a Windows error; EIO for one without a near match.
int errnoFromWindowsError(unsigned long error);

// errno set from GetLastError(); for a form's failure path: "setErrnoFromLastError(); return -1;".
void setErrnoFromLastError();

}  // namespace grodlin::platform
