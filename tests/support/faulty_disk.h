// A disk for tests that passes every call to the real one until the n-th, which fails with an
// error, or crashes: before the call, half-way through a write, or right after it. After a crash
// the program is as good as dead: every call does nothing (a close still closes, as the end of a
// process would, which releases its locks) and the test carries on from the files left behind.
// Such a crash kills the program only: what it wrote stays in the system's cache. PowerCutDisk
// below models a power cut, which keeps only what was flushed.
#pragma once

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/disk.h"

namespace grodlin::testing {

// Thrown by a crashing call; no code of the game catches it.
struct SimulatedCrash {};

struct FaultyDisk final : Disk {
  enum class Fault { none, fail, crashBefore, crashHalfWay, crashAfter };

  Fault fault = Fault::none;
  int at = 0;           // the call, counted from 1, that goes wrong
  int error = EIO;      // errno of a failing call
  int calls = 0;        // calls so far (closes are not counted)
  bool crashed = false;
  long bytesRead = 0;
  std::vector<std::string> log;  // the name of every call

  void goWrongAt(Fault kind, int n, int errnoValue = EIO) {
    fault = kind;
    at = n;
    error = errnoValue;
    calls = 0;
    crashed = false;
  }

  int open(const std::filesystem::path& path, int flags, FileMode mode) override;
  int close(int fd) override;
  FileCount read(int fd, void* into, std::size_t size, FileOffset offset) override;
  FileCount write(int fd, const void* from, std::size_t size, FileOffset offset) override;
  int flush(int fd) override;
  int flushFolder(const std::filesystem::path& dir) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool replacesOpenFiles() const override { return systemDisk().replacesOpenFiles(); }
  int exchange(const std::filesystem::path& a, const std::filesystem::path& b) override;
  int resize(int fd, FileOffset size) override;
  int remove(const std::filesystem::path& path) override;
  int lock(int fd, bool exclusive) override;
  int status(int fd, FileStatus& st) override;
  int setMode(int fd, FileMode mode) override;
  int makeFolder(const std::filesystem::path& dir, FileMode mode) override;
  int renameNew(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int listFolder(const std::filesystem::path& dir, std::vector<std::string>& names) override;
  // The process number of the program this disk crashes: one that no process has, as after a kill.
  int64_t processId() override { return 2147483646; }

 private:
  // Counts a call; true when it must fail (errno set), throws when it crashes before.
  bool goesWrong(const char* name, bool& crashAfter, bool& halfWay);
  template <class Call>
  auto pass(const char* name, Call call) -> decltype(call());
};

}  // namespace grodlin::testing

namespace grodlin::testing {

// A disk held in memory that keeps what is durable apart from what is only written, as a power
// cut sees them: a file's data (and its size) is on the disk only once the file was flushed, a
// folder's names (created, renamed, swapped, removed) only once the folder was flushed. The cut
// comes before the n-th call (closes not counted); the program is then as good as dead, as on
// FaultyDisk, and powerBack gives the disk as it comes up again. Locks always succeed: one
// program at a time uses it.
struct PowerCutDisk final : Disk {
  // What survives a cut besides what was flushed: nothing, the data written to files, the first
  // half of every write since the file's last flush (writes that the cut tore), the names changed
  // in folders, or all of it (a cut that the disk's own cache happened to outlive).
  enum class Survives { flushedOnly, writtenData, tornWrites, writtenNames, everything };

  int cutAt = 0;  // the call, counted from 1, that the power does not reach; 0: none
  int calls = 0;
  bool cut = false;

  // A file put straight on the disk, flushed and named for good: a test's starting state.
  void put(const std::filesystem::path& path, const std::string& bytes);
  // Everything written so far made durable, as after a clean shutdown.
  void settle();
  // The file's data now, or nullopt when no such name.
  std::optional<std::string> contents(const std::filesystem::path& path) const;
  // The disk after the cut, with the power back: only the durable state and what survives.
  PowerCutDisk powerBack(Survives survives) const;

  int open(const std::filesystem::path& path, int flags, FileMode mode) override;
  int close(int fd) override;
  FileCount read(int fd, void* into, std::size_t size, FileOffset offset) override;
  FileCount write(int fd, const void* from, std::size_t size, FileOffset offset) override;
  int flush(int fd) override;
  int flushFolder(const std::filesystem::path& dir) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int exchange(const std::filesystem::path& a, const std::filesystem::path& b) override;
  int resize(int fd, FileOffset size) override;
  int remove(const std::filesystem::path& path) override;
  int lock(int fd, bool exclusive) override;
  int status(int fd, FileStatus& st) override;
  int setMode(int fd, FileMode mode) override;
  int statusOf(const std::filesystem::path& path, FileStatus& st) override;
  int setOwner(int fd, const FileOwner& owner) override;
  // Folders are names too, put on the disk with the names of the files.
  int makeFolder(const std::filesystem::path& dir, FileMode mode) override;
  int listFolder(const std::filesystem::path& dir, std::vector<std::string>& names) override;
  int renameNew(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int64_t processId() override { return 2147483646; }  // as FaultyDisk's

 private:
  static constexpr int folder = -1;  // the index of a folder's name
  // A write (or, with no bytes, a change of size) since the file's last flush.
  struct Change {
    std::size_t at;
    std::string bytes;
    bool resize;
  };
  struct File {
    std::string data, durable;
    FileMode mode = 0644;
    std::vector<Change> unflushed;
  };
  // Counts a call; false (errno EIO) once the power is gone, throwing at the cut itself.
  bool powered();
  File* fileOf(int fd);
  // The status of file number index: a regular file of one link, its number its inode.
  FileStatus statusOfFile(int index) const;
  std::map<std::filesystem::path, int> names_, durableNames_;  // path -> index into files_
  std::vector<File> files_;
  std::map<int, int> open_;  // descriptor -> index into files_
  int nextFd_ = 3;
};

}  // namespace grodlin::testing
