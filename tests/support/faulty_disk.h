// A disk for tests that passes every call to the real one until the n-th, which fails with an
// error, or crashes: before the call, half-way through a write, or right after it. After a crash
// the program is as good as dead: every call does nothing (a close still closes, as the end of a
// process would, which releases its locks) and the test carries on from the files left behind.
#pragma once

#include <cerrno>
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

  int open(const std::filesystem::path& path, int flags, mode_t mode) override;
  int close(int fd) override;
  ssize_t read(int fd, void* into, std::size_t size, off_t offset) override;
  ssize_t write(int fd, const void* from, std::size_t size, off_t offset) override;
  int flush(int fd) override;
  int flushFolder(const std::filesystem::path& dir) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int exchange(const std::filesystem::path& a, const std::filesystem::path& b) override;
  int resize(int fd, off_t size) override;
  int remove(const std::filesystem::path& path) override;
  int lock(int fd, bool exclusive) override;
  int status(int fd, struct stat& st) override;
  int setMode(int fd, mode_t mode) override;

 private:
  // Counts a call; true when it must fail (errno set), throws when it crashes before.
  bool goesWrong(const char* name, bool& crashAfter, bool& halfWay);
  template <class Call>
  auto pass(const char* name, Call call) -> decltype(call());
};

}  // namespace grodlin::testing
