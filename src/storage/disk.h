// The disk as the league's file layer sees it: one small interface over the few POSIX calls the
// layer makes, so that tests can fail or cut any one of them (a full disk, a read-only folder, a
// crash in the middle of a write). The real form is a thin layer over POSIX.
//
// Every call answers as its POSIX counterpart does: -1 (or a short count) with errno set on a
// failure. Reads and writes are positional (pread, pwrite).
//
// The league's folder is shared ground: a node user may plant a link, a FIFO or a device under
// any of the game's names. The real form therefore opens every file relative to a descriptor of
// its folder, never through a symbolic link, never blocking in the open, and only a regular file
// with no other name; a file it refuses answers errno as isRefusal describes. Renames,
// exchanges and removals are made relative to the folders' descriptors too.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace grodlin {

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

// True for the errno values with which the real open refuses a file that is there but is not one
// the game may use: ELOOP (a symbolic link), EMLINK (a hard link), EISDIR (a folder), ENXIO (a
// FIFO, device or socket). errnoReason (base/program_end.h) words them.
bool isRefusal(int errnoValue);

struct Disk {
  virtual ~Disk() = default;
  // Opens (and with O_CREAT creates) the file at path. The real form opens it relative to its
  // folder, with O_NOFOLLOW, O_NONBLOCK (cleared once open) and O_CLOEXEC added, and refuses
  // anything but a regular file with one link (see isRefusal).
  virtual int open(const std::filesystem::path& path, int flags, mode_t mode) = 0;
  virtual int close(int fd) = 0;
  virtual ssize_t read(int fd, void* into, std::size_t size, off_t offset) = 0;
  virtual ssize_t write(int fd, const void* from, std::size_t size, off_t offset) = 0;
  // Puts what was written to fd on the disk, with the size that reads it back (fdatasync).
  virtual int flush(int fd) = 0;
  // Puts the folder's entries (a created, renamed or removed name) on the disk.
  virtual int flushFolder(const std::filesystem::path& dir) = 0;
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Gives the file the name only where no file has it (renameat2 with RENAME_NOREPLACE): EEXIST
  // otherwise. A file made whole under a name of its own thus takes a name that others may be
  // making at the same moment, as an exclusive create would, with its contents already in it.
  virtual int renameNew(const std::filesystem::path& from, const std::filesystem::path& to);
  // Swaps two names atomically (renameat2 with RENAME_EXCHANGE); file systems that cannot
  // (NFS, SMB) answer EINVAL or ENOTSUP.
  virtual int exchange(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
  // Sets the file's size (ftruncate).
  virtual int resize(int fd, off_t size) = 0;
  // Removes the name (never what a link points at).
  virtual int remove(const std::filesystem::path& path) = 0;
  // A whole-file lock that belongs to this opening of the file (an open file description lock,
  // which NFS and SMB clients pass on to the server): shared or exclusive. It does not wait: a
  // lock that another opening holds answers -1 with errno EWOULDBLOCK (see waitForLock).
  virtual int lock(int fd, bool exclusive) = 0;
  virtual int status(int fd, struct stat& st) = 0;
  virtual int setMode(int fd, mode_t mode) = 0;

  // The status of the name itself, never of what a link points at (fstatat relative to the
  // folder, AT_SYMLINK_NOFOLLOW). The base form is the real call; fakes may override it.
  virtual int statusOf(const std::filesystem::path& path, struct stat& st);
  // Gives the file an owner and a group (fchown; -1 leaves one as it is). The base form is the
  // real call.
  virtual int setOwner(int fd, uid_t owner, gid_t group);
  // Makes the folder (mkdirat relative to its parent, mode less the umask); a name that is there
  // already, whatever it is, answers EEXIST. The base form is the real call.
  virtual int makeFolder(const std::filesystem::path& dir, mode_t mode);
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
