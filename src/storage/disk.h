// The disk as the league's file layer sees it: one small interface over the few calls the layer
// makes, so that tests can fail or cut any one of them (a full disk, a read-only folder, a crash
// in the middle of a write). The real form has one file per platform: posix_disk.cc (openat,
// renameat2, open file description locks, fdatasync) and windows_disk.cc (CreateFileW, LockFileEx,
// FlushFileBuffers, MoveFileExW); nothing above this header knows which one it got.
//
// Every call answers in the seams' one style (base/platform.h): -1 (or a short count) with errno
// set to a POSIX error number on a failure, whatever the platform. Reads and writes are
// positional (pread, pwrite). Files are named by the program's own types: the open flags are the
// O_ flags of <fcntl.h> (O_RDONLY, O_WRONLY, O_RDWR, O_CREAT, O_EXCL, O_TRUNC, O_APPEND, which
// every platform's C library has), a status is a FileStatus, an owner a FileOwner.
//
// The league's folder is shared ground: a node user may plant a link, a FIFO or a device under
// any of the game's names. The real form therefore opens every file relative to its folder,
// never through a symbolic link (or any other reparse point), never blocking in the open, and
// only a regular file with no other name; a file it refuses answers errno as refusalOf describes.
// Renames, exchanges and removals are made relative to the folders too.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace grodlin {

// A place in a file and a size, in bytes.
using FileOffset = std::int64_t;
// What a read or a write moved: a count of bytes, or -1.
using FileCount = std::ptrdiff_t;
// A file's permission bits, as POSIX numbers them (0666: read and write for all). A system that
// keeps no such bits reports 0666, or 0444 for a file that is read-only.
using FileMode = std::uint32_t;

// The user and the group that own a file, as numbers. Either may be missing: a system that keeps
// no owners (Windows) reports neither, and setOwner leaves a missing one as it is.
struct FileOwner {
  std::optional<std::uint32_t> user;
  std::optional<std::uint32_t> group;
};

enum class FileKind { regular, folder, other };

// What the league's layer asks of a file's status.
struct FileStatus {
  FileKind kind = FileKind::other;
  FileOffset size = 0;
  std::uint64_t links = 0;  // its names; the game only uses a file with one
  FileMode mode = 0;        // the permission bits (07777 at most)
  FileOwner owner;
  // Which file it is: two statuses with the same pair are of one file, whatever its names.
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::int64_t modifiedSeconds = 0;  // the last change of its contents, in seconds since 1970
};

// Why the real open refused a file that is there but is not one the game may use.
enum class Refusal { none, symbolicLink, hardLink, folder, notRegular };

// How a lock that another program holds is waited for (see Disk::waitForLock).
struct LockWait {
  // The longest wait; then the wait gives up with errno EWOULDBLOCK.
  double limitSeconds = 30;
  // Called once, when the lock is found held, before the first pause (the sysop's tool says that
  // it waits). May be empty.
  std::function<void()> onFirstWait;
  // Called after every pause of about 100 ms while the lock is held; it may end the program by
  // throwing (the door's clock and line check: a hang-up, a time limit). May be empty.
  std::function<void()> whileWaiting;
};

// The refusal that an errno value of the real open stands for: ELOOP a symbolic link (or another
// reparse point), EMLINK a hard link, EISDIR a folder, ENXIO a FIFO, device or socket; none for
// every other value. errnoReason (base/program_end.h) words them.
Refusal refusalOf(int errnoValue);
inline bool isRefusal(int errnoValue) { return refusalOf(errnoValue) != Refusal::none; }

struct Disk {
  virtual ~Disk() = default;
  // Opens (and with O_CREAT creates) the file at path. The real form opens it relative to its
  // folder, never following a link nor blocking, not passed on to programs it starts, and refuses
  // anything but a regular file with one link (see refusalOf). The mode is that of a new file,
  // less the umask. Other programs may rename and remove the file while it is open.
  virtual int open(const std::filesystem::path& path, int flags, FileMode mode) = 0;
  virtual int close(int fd) = 0;
  virtual FileCount read(int fd, void* into, std::size_t size, FileOffset offset) = 0;
  virtual FileCount write(int fd, const void* from, std::size_t size, FileOffset offset) = 0;
  // Puts what was written to fd on the disk, with the size that reads it back (fdatasync).
  virtual int flush(int fd) = 0;
  // Puts the folder's entries (a created, renamed or removed name) on the disk.
  virtual int flushFolder(const std::filesystem::path& dir) = 0;
  // Gives the file at from the name to, replacing what has it (renameat relative to the folders).
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Whether rename can replace a file that this program still has open: true on POSIX systems;
  // false on Windows, where a name is only replaced once every opening of its file is closed
  // (short of the rename of POSIX semantics that newer NTFS volumes have), so that the caller
  // closes its own first.
  virtual bool replacesOpenFiles() const { return true; }
  // Gives the file the name only where no file has it (renameat2 with RENAME_NOREPLACE): EEXIST
  // otherwise. A file made whole under a name of its own thus takes a name that others may be
  // making at the same moment, as an exclusive create would, with its contents already in it.
  virtual int renameNew(const std::filesystem::path& from, const std::filesystem::path& to);
  // Swaps two names atomically (renameat2 with RENAME_EXCHANGE); file systems that cannot
  // (NFS, SMB, every Windows one) answer EINVAL or ENOTSUP, and the callers have a way without.
  virtual int exchange(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
  // Sets the file's size (ftruncate).
  virtual int resize(int fd, FileOffset size) = 0;
  // Removes the name (never what a link points at).
  virtual int remove(const std::filesystem::path& path) = 0;
  // A whole-file lock that belongs to this opening of the file (an open file description lock,
  // which NFS and SMB clients pass on to the server): shared or exclusive. It does not wait: a
  // lock that another opening holds answers -1 with errno EWOULDBLOCK (see waitForLock).
  virtual int lock(int fd, bool exclusive) = 0;
  virtual int status(int fd, FileStatus& st) = 0;
  virtual int setMode(int fd, FileMode mode) = 0;

  // The status of the name itself, never of what a link points at (fstatat with
  // AT_SYMLINK_NOFOLLOW; the folder's part is followed, as an open's is). The base form is the
  // real call; fakes may override it.
  virtual int statusOf(const std::filesystem::path& path, FileStatus& st);
  // Gives the file the owner's user and group (fchown); a missing one is left as it is, and a
  // system that keeps no owners leaves both and answers 0. The base form is the real call.
  virtual int setOwner(int fd, const FileOwner& owner);
  // Whether this program may give a file to any user (it runs as root); never where the system
  // keeps no owners. The base form is the real answer.
  virtual bool givesAnyOwner();
  // Makes the folder (mkdirat relative to its parent, mode less the umask); a name that is there
  // already, whatever it is, answers EEXIST. The base form is the real call.
  virtual int makeFolder(const std::filesystem::path& dir, FileMode mode);
  // The names in the folder, without "." and "..", in no order. The folder is one the sysop named
  // or one whose name was checked (it may be reached through links of his own). The base form is
  // the real call.
  virtual int listFolder(const std::filesystem::path& dir, std::vector<std::string>& names);
  // This program's process number, whether a process of that number is running (one of another
  // user's counts), and the time in seconds since 1970: what a mailer's busy flag is judged by.
  virtual int64_t processId();
  virtual bool processRunning(int64_t pid);
  virtual int64_t secondsNow();

  // Takes the lock, waiting as lockWait says while another program holds it: lock is tried,
  // then again after every pause of about 100 ms (a pause that a signal cuts short ends at once,
  // so that whileWaiting sees a hang-up within a moment), until it is taken (0) or the limit has
  // passed (-1, errno EWOULDBLOCK). Any other failure of lock is answered as it came.
  int waitForLock(int fd, bool exclusive);
  LockWait lockWait;
};

// The real disk.
Disk& systemDisk();

}  // namespace grodlin
