/*
 * Throws the exceptions that end the program, carrying either an exit code or an error number with
 * a source position. For a failed system call, errno is mapped to a DOS number and, when the file
 * is named, to a reason. The errno-based errors must be raised straight after the failing call,
 * before anything else changes errno.
 */
#include "base/program_end.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace grodlin {

void endProgram(int code) { throw ProgramEnd{code}; }

namespace {

// The segment is a small number that names the source file, the offset its line.
RunTimeError errorAt(int errorNumber, std::source_location where) {
  // The path is hashed in base 31 with unsigned wrap-around, then cut to 16 bits: "ab" gives 97 *
  // 31 + 98 = 3105.
  std::string_view file = where.file_name();
  unsigned hash = 0;
  for (char ch : file) hash = hash * 31 + static_cast<unsigned char>(ch);
  return RunTimeError{errorNumber, static_cast<int>(hash % 65536), static_cast<int>(where.line())};
}

}  // namespace

void runTimeError(int errorNumber, std::source_location where) { throw errorAt(errorNumber, where); }

void fileRunTimeError(int errorNumber, std::string_view file, std::string_view reason, std::source_location where) {
  RunTimeError error = errorAt(errorNumber, where);
  error.file = file;
  error.reason = reason;
  throw error;
}

std::string errnoReason(int errnoValue) {
  switch (errnoValue) {
    // The words of the league folder's opener (storage/disk.h) for a file it refuses.
    case ELOOP: return "is a symbolic link";
    case EMLINK: return "has another name (a hard link)";
    case EISDIR: return "is a folder";
    case ENXIO: return "is not a regular file (a FIFO, device or socket)";
    default: break;
  }
  std::string text = std::strerror(errnoValue);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

int dosErrorNumber(int errnoValue, bool writing) {
  switch (errnoValue) {
    case ENOENT: return dosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return dosPathNotFound;
    case ELOOP:
    case EMLINK:
    case EISDIR:
    case ENXIO: return dosFileRefused;
    case EMFILE:
    case ENFILE: return dosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return dosAccessDenied;
    case EBADF: return dosFileNotOpen;
    // EIO, for one, gives 101 when writing and 100 when reading.
    default: return writing ? dosDiskWriteError : dosDiskReadError;
  }
}

void fileError(bool writing, std::source_location where) {
  // Passing where on makes the report show the caller's line, not this one.
  runTimeError(dosErrorNumber(errno, writing), where);
}

void namedFileError(bool writing, std::string_view file, std::source_location where) {
  // Copied first, because strerror inside errnoReason may change errno.
  int error = errno;
  fileRunTimeError(dosErrorNumber(error, writing), file, errnoReason(error), where);
}

}  // namespace grodlin
