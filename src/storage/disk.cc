// The real disk: each call is the POSIX call of the same purpose, retried on EINTR.
#include "storage/disk.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace grodlin {
namespace {

template <class Call>
auto retried(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

int lockWith(int fd, int command, short type) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long it grows
  return retried([&] { return ::fcntl(fd, command, &request); });
}

struct PosixDisk final : Disk {
  int open(const std::filesystem::path& path, int flags, mode_t mode) override {
    return retried([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
  }
  // A close is not retried: after EINTR the descriptor is already gone on Linux.
  int close(int fd) override { return ::close(fd); }
  ssize_t read(int fd, void* into, std::size_t size, off_t offset) override {
    return retried([&] { return ::pread(fd, into, size, offset); });
  }
  ssize_t write(int fd, const void* from, std::size_t size, off_t offset) override {
    return retried([&] { return ::pwrite(fd, from, size, offset); });
  }
  // The data and what is needed to read it back (the size), without waiting for a change of
  // times only: on ext4 an overwrite in place then costs one flush of its own blocks, not a
  // commit of everything the file system has pending.
  int flush(int fd) override { return retried([&] { return ::fdatasync(fd); }); }
  int flushFolder(const std::filesystem::path& dir) override {
    int fd = open(dir, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return -1;
    int result = retried([&] { return ::fsync(fd); });
    int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::rename(from.c_str(), to.c_str());
  }
  int exchange(const std::filesystem::path& a, const std::filesystem::path& b) override {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  }
  int resize(int fd, off_t size) override { return retried([&] { return ::ftruncate(fd, size); }); }
  int remove(const std::filesystem::path& path) override { return ::unlink(path.c_str()); }
  int lock(int fd, bool exclusive) override {
    short type = exclusive ? F_WRLCK : F_RDLCK;
    int result = lockWith(fd, F_OFD_SETLKW, type);
    // A file system without open file description locks still has the classic record locks;
    // the layer opens the lock file once per operation, so they hold as well there.
    if (result != 0 && errno == EINVAL) result = lockWith(fd, F_SETLKW, type);
    return result;
  }
  int status(int fd, struct stat& st) override { return ::fstat(fd, &st); }
  int setMode(int fd, mode_t mode) override { return retried([&] { return ::fchmod(fd, mode); }); }
};

}  // namespace

Disk& systemDisk() {
  static PosixDisk disk;
  return disk;
}

}  // namespace grodlin
