#include "base/program_end.h"

#include <cerrno>
#include <string_view>

namespace grodlin {

void endProgram(int code) { throw ProgramEnd{code}; }

void runTimeError(int errorNumber, std::source_location where) {
  // The segment is a small number that names the source file, the offset its line.
  std::string_view file = where.file_name();
  unsigned hash = 0;
  for (char ch : file) hash = hash * 31 + static_cast<unsigned char>(ch);
  throw RunTimeError{errorNumber, static_cast<int>(hash % 65536), static_cast<int>(where.line())};
}

int dosErrorNumber(int errnoValue, bool writing) {
  switch (errnoValue) {
    case ENOENT: return dosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dosPathNotFound;
    case EMFILE:
    case ENFILE: return dosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return dosAccessDenied;
    case EBADF: return dosFileNotOpen;
    default: return writing ? dosDiskWriteError : dosDiskReadError;
  }
}

void fileError(bool writing, std::source_location where) {
  runTimeError(dosErrorNumber(errno, writing), where);
}

}  // namespace grodlin
