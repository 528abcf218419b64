// The real disk on POSIX systems: each call is the POSIX call of the same purpose, made relative
// to a descriptor of the file's folder and retried on EINTR.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/disk.h"

namespace grodlin {
namespace {

template <class Call>
auto retried(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// A descriptor of a file's folder, closed at the end of the scope. The folder itself is the one
// the sysop named (it may be reached through links of his own); only the names in it are not.
class Folder {
 public:
  explicit Folder(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    fd_ = retried([&] { return ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  }
  ~Folder() {
    if (fd_ >= 0) {
      int saved = errno;
      ::close(fd_);
      errno = saved;
    }
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

std::string nameIn(const std::filesystem::path& file) { return file.filename().string(); }

// The errno that refuses an open file, 0 for a regular file with one name.
int refusalOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENXIO;
  if (st.st_nlink == 0) return ENOENT;  // removed since it was opened: as good as missing
  if (st.st_nlink != 1) return EMLINK;
  return 0;
}

int lockWith(int fd, int command, short type) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long it grows
  return retried([&] { return ::fcntl(fd, command, &request); });
}

FileStatus statusFrom(const struct stat& st) {
  FileStatus status;
  status.kind = S_ISREG(st.st_mode) ? FileKind::regular : S_ISDIR(st.st_mode) ? FileKind::folder : FileKind::other;
  status.size = static_cast<FileOffset>(st.st_size);
  status.links = static_cast<std::uint64_t>(st.st_nlink);
  status.mode = static_cast<FileMode>(st.st_mode & 07777);
  status.owner.user = static_cast<std::uint32_t>(st.st_uid);
  status.owner.group = static_cast<std::uint32_t>(st.st_gid);
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.file = static_cast<std::uint64_t>(st.st_ino);
  status.modifiedSeconds = static_cast<std::int64_t>(st.st_mtime);
  return status;
}

struct PosixDisk final : Disk {
  int open(const std::filesystem::path& path, int flags, FileMode mode) override {
    Folder folder(path);
    if (!folder.ok()) return -1;
    std::string name = nameIn(path);
    // Cut to size only once it is known to be the file's one name: never another file's
    // contents through a hard link.
    int opening = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A FIFO opened to write with no reader, and a socket, answer ENXIO already; a name that is
    // a folder answers EISDIR to a write.
    int fd = retried([&] { return ::openat(folder.fd(), name.c_str(), opening, static_cast<mode_t>(mode)); });
    if (fd < 0) return -1;
    struct stat st {};
    int refused = ::fstat(fd, &st) != 0 ? errno : refusalOf(st);
    if (refused == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) refused = errno;
    if (refused == 0 && (flags & O_TRUNC) && st.st_size != 0 && retried([&] { return ::ftruncate(fd, 0); }) != 0)
      refused = errno;
    if (refused != 0) {
      ::close(fd);
      errno = refused;
      return -1;
    }
    return fd;
  }
  // A close is not retried: after EINTR the descriptor is already gone on Linux.
  int close(int fd) override { return ::close(fd); }
  FileCount read(int fd, void* into, std::size_t size, FileOffset offset) override {
    return retried([&] { return ::pread(fd, into, size, static_cast<off_t>(offset)); });
  }
  FileCount write(int fd, const void* from, std::size_t size, FileOffset offset) override {
    return retried([&] { return ::pwrite(fd, from, size, static_cast<off_t>(offset)); });
  }
  // The data and what is needed to read it back (the size), without waiting for a change of
  // times only: on ext4 an overwrite in place then costs one flush of its own blocks, not a
  // commit of everything the file system has pending.
  int flush(int fd) override { return retried([&] { return ::fdatasync(fd); }); }
  int flushFolder(const std::filesystem::path& dir) override {
    int fd = retried([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return -1;
    int result = retried([&] { return ::fsync(fd); });
    int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return renamed(from, to, 0);
  }
  int exchange(const std::filesystem::path& a, const std::filesystem::path& b) override {
    return renamed(a, b, RENAME_EXCHANGE);
  }
  int resize(int fd, FileOffset size) override {
    return retried([&] { return ::ftruncate(fd, static_cast<off_t>(size)); });
  }
  int remove(const std::filesystem::path& path) override {
    Folder folder(path);
    if (!folder.ok()) return -1;
    return ::unlinkat(folder.fd(), nameIn(path).c_str(), 0);
  }
  // A file system without open file description locks still has the classic record locks;
  // the layer opens the lock file once per operation, so they hold as well there.
  int lock(int fd, bool exclusive) override {
    short type = exclusive ? F_WRLCK : F_RDLCK;
    int result = lockWith(fd, F_OFD_SETLK, type);
    if (result != 0 && errno == EINVAL) result = lockWith(fd, F_SETLK, type);
    if (result != 0 && errno == EACCES) errno = EWOULDBLOCK;  // the classic lock's word for "held"
    return result;
  }
  int status(int fd, FileStatus& status) override {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    status = statusFrom(st);
    return 0;
  }
  int setMode(int fd, FileMode mode) override {
    return retried([&] { return ::fchmod(fd, static_cast<mode_t>(mode)); });
  }

 private:
  int renamed(const std::filesystem::path& from, const std::filesystem::path& to, unsigned how) {
    Folder source(from), target(to);
    if (!source.ok() || !target.ok()) return -1;
    return ::renameat2(source.fd(), nameIn(from).c_str(), target.fd(), nameIn(to).c_str(), how);
  }
};

}  // namespace

// The folder's part of the path is followed as an open's is, the name itself never: one call,
// with no descriptor of the folder to open and close.
int Disk::statusOf(const std::filesystem::path& path, FileStatus& status) {
  struct stat st {};
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  status = statusFrom(st);
  return 0;
}

int Disk::setOwner(int fd, const FileOwner& owner) {
  if (!owner.user && !owner.group) return 0;
  return ::fchown(fd, owner.user ? static_cast<uid_t>(*owner.user) : static_cast<uid_t>(-1),
                  owner.group ? static_cast<gid_t>(*owner.group) : static_cast<gid_t>(-1));
}

bool Disk::givesAnyOwner() { return ::geteuid() == 0; }

int Disk::renameNew(const std::filesystem::path& from, const std::filesystem::path& to) {
  Folder source(from), target(to);
  if (!source.ok() || !target.ok()) return -1;
  return ::renameat2(source.fd(), nameIn(from).c_str(), target.fd(), nameIn(to).c_str(), RENAME_NOREPLACE);
}

int Disk::makeFolder(const std::filesystem::path& dir, FileMode mode) {
  Folder folder(dir);
  if (!folder.ok()) return -1;
  return ::mkdirat(folder.fd(), nameIn(dir).c_str(), static_cast<mode_t>(mode));
}

int Disk::listFolder(const std::filesystem::path& dir, std::vector<std::string>& names) {
  names.clear();
  Folder parent(dir);
  if (!parent.ok()) return -1;
  std::string name = nameIn(dir);
  int fd = retried([&] {
    return ::openat(parent.fd(), name.empty() ? "." : name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) return -1;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  errno = 0;
  while (const struct dirent* entry = ::readdir(listing)) {
    std::string_view entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.emplace_back(entryName);
  }
  int saved = errno;
  ::closedir(listing);
  errno = saved;
  return saved == 0 ? 0 : -1;
}

int64_t Disk::processId() { return ::getpid(); }

bool Disk::processRunning(int64_t pid) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int64_t Disk::secondsNow() { return static_cast<int64_t>(::time(nullptr)); }

Disk& systemDisk() {
  static PosixDisk disk;
  return disk;
}

}  // namespace grodlin
