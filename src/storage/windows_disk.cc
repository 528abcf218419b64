// The real disk on Windows. Windows has no calls relative to a folder's handle: each file is
// named by its folder's path joined with its name, and the refusals the POSIX form gets from
// openat are made on the opened handle instead:
// - never through a link: every open and status takes the name itself
//   (FILE_FLAG_OPEN_REPARSE_POINT), and a name that is a reparse point (a symbolic link, a
//   junction, a mount point) is refused as a symbolic link is;
// - one name only: a file whose link count (GetFileInformationByHandle) is above one is refused
//   as a hard link;
// - only a file on a disk: a folder, a device or a pipe is refused.
// Every file is opened sharing read, write and delete, so that other programs may read, write,
// rename and remove it while it is open. A name is replaced by the rename of POSIX semantics
// where the volume has it (NTFS on Windows 10 1709 and later), which replaces a file that others
// have open; elsewhere by MoveFileExW, which cannot while any opening of the file is left, so
// the disk says that it does not replace open files (replacesOpenFiles) and the league closes
// its own opening first.
//
// The program's paths are UTF-8 strings. libstdc++ makes a path of a narrow string one UTF-16
// unit per byte, and path::string() does not give those bytes back; so each call converts the
// names to the UTF-16 of the wide calls itself (see wide), and a listed name comes back as UTF-8.
// A descriptor is a C run-time one over the handle (_open_osfhandle): an int, as the interface
// has it, unique while the handle is open, and closed with it.
//
// What Windows has not got:
// - owners and permission bits: a status has no owners (setOwner leaves the file as it is) and
//   reports 0666, or 0444 for a read-only file; setMode leaves the file as it is, the folder's
//   access rules decide who may use it;
// - an atomic swap of two names: exchange answers ENOTSUP, and the league's copy is renamed over
//   the league (replacing, written through), which a power cut leaves as either the old league
//   or the whole new one all the same.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/windows_error.h"
#include "storage/disk.h"

namespace grodlin {
namespace {

using platform::setErrnoFromLastError;

// The UTF-16 of a path of UTF-8 names. libstdc++ makes a path from a narrow string byte by byte
// (each byte one UTF-16 unit below 256), whatever the bytes mean, and path::string() does not
// undo it; so each name of the path whose units are all below 256 and together are UTF-8 is
// taken as the UTF-8 it was made of. A name made from UTF-16 (a folder the system named, with
// a unit above 255 or bytes that are no UTF-8) is kept as it is. The folder "." for an empty path.
std::wstring wide(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  if (native.empty()) return L".";
  std::wstring out;
  out.reserve(native.size());
  std::size_t from = 0;
  while (from <= native.size()) {
    std::size_t end = native.find_first_of(L"\\/", from);
    if (end == std::wstring::npos) end = native.size();
    std::wstring_view name(native.data() + from, end - from);
    bool bytes = std::all_of(name.begin(), name.end(), [](wchar_t c) { return c < 256; });
    std::string utf8;
    if (bytes) {
      for (wchar_t c : name) utf8 += static_cast<char>(c);
    }
    int n = bytes && !name.empty() ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                         static_cast<int>(utf8.size()), nullptr, 0)
                                   : 0;
    if (n > 0) {
      std::size_t at = out.size();
      out.resize(at + static_cast<std::size_t>(n));
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data() + at, n);
    } else {
      out.append(name);
    }
    if (end == native.size()) break;
    out += native[end];
    from = end + 1;
  }
  return out;
}

std::string utf8Of(std::wstring_view name) {
  int n = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), out.data(), n, nullptr, nullptr);
  return out;
}

HANDLE handleOf(int fd) {
  intptr_t h = fd >= 0 ? _get_osfhandle(fd) : -1;
  if (h == -1 || h == -2) {
    errno = EBADF;
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(h);
}

// The lock is one byte far past the end of any file the game writes: Windows enforces a locked
// range against the reads and writes of every other opening, which a lock over the whole file
// would turn against the readers and appenders that never take it (a board's own tools, a log
// read while a line is appended). Every program of the game locks the same byte, so the lock
// holds between them as the POSIX form's whole-file lock does, and no data is ever in its range.
constexpr DWORD lockOffsetHigh = 0x40000000;  // byte 2^62

constexpr std::int64_t secondsFrom1601To1970 = 11644473600LL;

std::int64_t secondsSince1970(const FILETIME& t) {
  std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;  // 100 ns since 1601
  return static_cast<std::int64_t>(ticks / 10000000ULL) - secondsFrom1601To1970;
}

FileStatus statusFrom(const BY_HANDLE_FILE_INFORMATION& info, DWORD type) {
  FileStatus st;
  bool reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!reparse && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) st.kind = FileKind::folder;
  else if (!reparse && type == FILE_TYPE_DISK) st.kind = FileKind::regular;
  else st.kind = FileKind::other;
  st.size = static_cast<FileOffset>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  st.links = info.nNumberOfLinks;
  st.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  st.device = info.dwVolumeSerialNumber;
  st.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  st.modifiedSeconds = secondsSince1970(info.ftLastWriteTime);
  return st;
}

int statusOfHandle(HANDLE h, FileStatus& st) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    setErrnoFromLastError();
    return -1;
  }
  st = statusFrom(info, GetFileType(h));
  return 0;
}

// The errno that refuses an opened name, 0 for a file on a disk with one name.
int refusalOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return platform::errnoFromWindowsError(GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ELOOP;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  if (GetFileType(h) != FILE_TYPE_DISK) return ENXIO;
  if (info.nNumberOfLinks == 0) return ENOENT;  // removed since it was opened: as good as missing
  if (info.nNumberOfLinks != 1) return EMLINK;
  return 0;
}

// Opens the name itself (never what a link points at) with the given access, sharing everything.
HANDLE openName(const std::filesystem::path& path, DWORD access, DWORD disposition, DWORD attributes) {
  return CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     disposition, attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A handle, closed at the end of the scope.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) {
      int saved = errno;
      CloseHandle(h);
      errno = saved;
    }
  }
};

// Gives the file at from the name to, replacing a file of that name even while other programs
// have it open, as a POSIX rename does: the rename of an open handle with POSIX semantics (Windows
// 10 1709 and later, on NTFS). False with the error where the system has no such rename.
constexpr int fileRenameInfoEx = 22;           // FILE_INFO_BY_HANDLE_CLASS FileRenameInfoEx
constexpr DWORD renameReplaceIfExists = 0x1;   // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD renamePosixSemantics = 0x2;    // FILE_RENAME_FLAG_POSIX_SEMANTICS
bool renamedOpen(const std::wstring& from, const std::wstring& to) {
  HANDLE h = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + (to.size() + 1) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(size);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The union's first member is the flags of FileRenameInfoEx, ReplaceIfExists of the old form.
  DWORD flags = renameReplaceIfExists | renamePosixSemantics;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, to.c_str(), (to.size() + 1) * sizeof(wchar_t));
  bool ok = SetFileInformationByHandle(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(fileRenameInfoEx), info,
                                       static_cast<DWORD>(size)) != 0;
  DWORD error = GetLastError();
  CloseHandle(h);
  SetLastError(error);
  return ok;
}

// Moves a name onto another, written through before it returns.
int moveName(const std::filesystem::path& from, const std::filesystem::path& to, DWORD how) {
  std::wstring source = wide(from), target = wide(to);
  if ((how & MOVEFILE_REPLACE_EXISTING) != 0 && renamedOpen(source, target)) return 0;
  if (MoveFileExW(source.c_str(), target.c_str(), how | MOVEFILE_WRITE_THROUGH)) return 0;
  setErrnoFromLastError();
  return -1;
}

struct WindowsDisk final : Disk {
  int open(const std::filesystem::path& path, int flags, FileMode mode) override {
    int accessMode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    DWORD access = accessMode == O_RDWR ? GENERIC_READ | GENERIC_WRITE : accessMode == O_WRONLY ? GENERIC_WRITE : GENERIC_READ;
    DWORD disposition = (flags & O_CREAT) == 0 ? OPEN_EXISTING : (flags & O_EXCL) != 0 ? CREATE_NEW : OPEN_ALWAYS;
    DWORD attributes = (mode & 0222) == 0 && (flags & O_CREAT) != 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE h = openName(path, access, disposition, attributes);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      // A folder cannot be opened as a file: it answers "access denied", as a file this user
      // may not read does. The name's attributes tell them apart.
      DWORD attrs = error == ERROR_ACCESS_DENIED ? GetFileAttributesW(wide(path).c_str()) : INVALID_FILE_ATTRIBUTES;
      if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) errno = ELOOP;
      else if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) errno = EISDIR;
      else errno = platform::errnoFromWindowsError(error);
      return -1;
    }
    // Cut to size only once it is known to be the file's one name: never another file's
    // contents through a hard link.
    int refused = refusalOf(h);
    if (refused == 0 && (flags & O_TRUNC) != 0 && setSize(h, 0) != 0) refused = errno;
    int fd = refused == 0 ? _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_NOINHERIT) : -1;
    if (refused == 0 && fd < 0) refused = EMFILE;
    if (refused != 0) {
      CloseHandle(h);
      errno = refused;
      return -1;
    }
    return fd;
  }
  int close(int fd) override {
    if (handleOf(fd) == INVALID_HANDLE_VALUE) return -1;
    return _close(fd) == 0 ? 0 : -1;
  }
  FileCount read(int fd, void* into, std::size_t size, FileOffset offset) override {
    HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED at = placed(offset);
    DWORD n = 0;
    DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(h, into, part, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return 0;
      setErrnoFromLastError();
      return -1;
    }
    return static_cast<FileCount>(n);
  }
  FileCount write(int fd, const void* from, std::size_t size, FileOffset offset) override {
    HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED at = placed(offset);
    DWORD n = 0;
    DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!WriteFile(h, from, part, &n, &at)) {
      setErrnoFromLastError();
      return -1;
    }
    return static_cast<FileCount>(n);
  }
  // The data and the size together: Windows has no flush of the data alone.
  int flush(int fd) override {
    HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    if (FlushFileBuffers(h)) return 0;
    setErrnoFromLastError();
    return -1;
  }
  // A folder's handle (FILE_FLAG_BACKUP_SEMANTICS) flushed puts its names on the disk. A folder
  // this user may not write has no name of his to flush: its renames were written through.
  int flushFolder(const std::filesystem::path& dir) override {
    Handle folder{CreateFileW(wide(dir).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (folder.h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_ACCESS_DENIED) return 0;
      setErrnoFromLastError();
      return -1;
    }
    if (FlushFileBuffers(folder.h)) return 0;
    DWORD error = GetLastError();
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return 0;  // a file system without it
    errno = platform::errnoFromWindowsError(error);
    return -1;
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return moveName(from, to, MOVEFILE_REPLACE_EXISTING);
  }
  bool replacesOpenFiles() const override { return false; }
  int exchange(const std::filesystem::path&, const std::filesystem::path&) override {
    errno = ENOTSUP;
    return -1;
  }
  int resize(int fd, FileOffset size) override {
    HANDLE h = handleOf(fd);
    return h == INVALID_HANDLE_VALUE ? -1 : setSize(h, size);
  }
  int remove(const std::filesystem::path& path) override {
    if (DeleteFileW(wide(path).c_str())) return 0;  // a link's own name, never what it points at
    DWORD error = GetLastError();
    DWORD attrs = error == ERROR_ACCESS_DENIED ? GetFileAttributesW(wide(path).c_str()) : INVALID_FILE_ATTRIBUTES;
    errno = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0
                ? EISDIR
                : platform::errnoFromWindowsError(error);
    return -1;
  }
  int lock(int fd, bool exclusive) override {
    HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED at{};
    at.OffsetHigh = lockOffsetHigh;
    DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(h, how, 0, 1, 0, &at)) return 0;
    setErrnoFromLastError();  // ERROR_LOCK_VIOLATION: EWOULDBLOCK, held by another opening
    return -1;
  }
  int status(int fd, FileStatus& st) override {
    HANDLE h = handleOf(fd);
    return h == INVALID_HANDLE_VALUE ? -1 : statusOfHandle(h, st);
  }
  int setMode(int fd, FileMode) override { return handleOf(fd) == INVALID_HANDLE_VALUE ? -1 : 0; }

 private:
  static OVERLAPPED placed(FileOffset offset) {
    OVERLAPPED at{};
    auto place = static_cast<std::uint64_t>(offset);
    at.Offset = static_cast<DWORD>(place);
    at.OffsetHigh = static_cast<DWORD>(place >> 32);
    return at;
  }
  static int setSize(HANDLE h, FileOffset size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    if (SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return 0;
    setErrnoFromLastError();
    return -1;
  }
};

}  // namespace

int Disk::statusOf(const std::filesystem::path& path, FileStatus& st) {
  // Attributes only: a file that another program holds, or one this user may not read, still
  // tells what it is. A folder opens with FILE_FLAG_BACKUP_SEMANTICS.
  Handle name{openName(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS)};
  if (name.h == INVALID_HANDLE_VALUE) {
    setErrnoFromLastError();
    return -1;
  }
  return statusOfHandle(name.h, st);
}

int Disk::renameNew(const std::filesystem::path& from, const std::filesystem::path& to) {
  return moveName(from, to, 0);  // a name that is taken answers ERROR_ALREADY_EXISTS: EEXIST
}

int Disk::setOwner(int, const FileOwner&) { return 0; }

bool Disk::givesAnyOwner() { return false; }

int Disk::makeFolder(const std::filesystem::path& dir, FileMode) {
  if (CreateDirectoryW(wide(dir).c_str(), nullptr)) return 0;
  setErrnoFromLastError();  // ERROR_ALREADY_EXISTS, whatever the name is: EEXIST
  return -1;
}

int Disk::listFolder(const std::filesystem::path& dir, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW entry{};
  HANDLE listing = FindFirstFileExW((wide(dir) + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                    nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return 0;  // no entry at all (a drive's root may have none)
    setErrnoFromLastError();
    return -1;
  }
  do {
    std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8Of(name));
  } while (FindNextFileW(listing, &entry));
  DWORD error = GetLastError();
  FindClose(listing);
  if (error == ERROR_NO_MORE_FILES) return 0;
  errno = platform::errnoFromWindowsError(error);
  return -1;
}

int64_t Disk::processId() { return static_cast<int64_t>(GetCurrentProcessId()); }

bool Disk::processRunning(int64_t pid) {
  if (pid <= 0 || pid > UINT32_MAX) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's
  DWORD code = 0;
  bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

int64_t Disk::secondsNow() { return static_cast<int64_t>(std::time(nullptr)); }

Disk& systemDisk() {
  static WindowsDisk disk;
  return disk;
}

}  // namespace grodlin
