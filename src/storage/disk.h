// The disk as the league's file layer sees it: one small interface over the few POSIX calls the
// layer makes, so that tests can fail or cut any one of them (a full disk, a read-only folder, a
// crash in the middle of a write). The real form is a thin pass-through to POSIX.
//
// Every call answers as its POSIX counterpart does: -1 (or a short count) with errno set on a
// failure. Reads and writes are positional (pread, pwrite).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>

namespace grodlin {

struct Disk {
  virtual ~Disk() = default;
  virtual int open(const std::filesystem::path& path, int flags, mode_t mode) = 0;
  virtual int close(int fd) = 0;
  virtual ssize_t read(int fd, void* into, std::size_t size, off_t offset) = 0;
  virtual ssize_t write(int fd, const void* from, std::size_t size, off_t offset) = 0;
  // Puts what was written to fd on the disk, with the size that reads it back (fdatasync).
  virtual int flush(int fd) = 0;
  // Puts the folder's entries (a created, renamed or removed name) on the disk.
  virtual int flushFolder(const std::filesystem::path& dir) = 0;
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Swaps two names atomically (renameat2 with RENAME_EXCHANGE); file systems that cannot
  // (NFS, SMB) answer EINVAL or ENOTSUP.
  virtual int exchange(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
  // Sets the file's size (ftruncate).
  virtual int resize(int fd, off_t size) = 0;
  virtual int remove(const std::filesystem::path& path) = 0;
  // A whole-file lock that belongs to this opening of the file (an open file description lock,
  // which NFS and SMB clients pass on to the server): shared or exclusive, waiting for it.
  virtual int lock(int fd, bool exclusive) = 0;
  virtual int status(int fd, struct stat& st) = 0;
  virtual int setMode(int fd, mode_t mode) = 0;
};

// The real disk.
Disk& systemDisk();

}  // namespace grodlin
