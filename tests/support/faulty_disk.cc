#include "support/faulty_disk.h"

namespace grodlin::testing {

bool FaultyDisk::goesWrong(const char* name, bool& crashAfter, bool& halfWay) {
  log.emplace_back(name);
  crashAfter = halfWay = false;
  if (crashed) {
    errno = EIO;
    return true;
  }
  if (++calls != at) return false;
  switch (fault) {
    case Fault::none: return false;
    case Fault::fail: errno = error; return true;
    case Fault::crashBefore: crashed = true; throw SimulatedCrash{};
    case Fault::crashHalfWay: halfWay = true; return false;
    case Fault::crashAfter: crashAfter = true; return false;
  }
  return false;
}

template <class Call>
auto FaultyDisk::pass(const char* name, Call call) -> decltype(call()) {
  bool after = false, halfWay = false;
  if (goesWrong(name, after, halfWay)) return -1;
  if (halfWay) {  // only a write can stop half-way; any other call crashes before it
    crashed = true;
    throw SimulatedCrash{};
  }
  auto result = call();
  if (after) {
    crashed = true;
    throw SimulatedCrash{};
  }
  return result;
}

int FaultyDisk::open(const std::filesystem::path& path, int flags, mode_t mode) {
  return pass("open", [&] { return systemDisk().open(path, flags, mode); });
}

int FaultyDisk::close(int fd) { return systemDisk().close(fd); }

ssize_t FaultyDisk::read(int fd, void* into, std::size_t size, off_t offset) {
  ssize_t n = pass("read", [&] { return systemDisk().read(fd, into, size, offset); });
  if (n > 0) bytesRead += n;
  return n;
}

ssize_t FaultyDisk::write(int fd, const void* from, std::size_t size, off_t offset) {
  bool after = false, halfWay = false;
  if (goesWrong("write", after, halfWay)) return -1;
  if (halfWay) {
    systemDisk().write(fd, from, size / 2, offset);
    crashed = true;
    throw SimulatedCrash{};
  }
  ssize_t n = systemDisk().write(fd, from, size, offset);
  if (after) {
    crashed = true;
    throw SimulatedCrash{};
  }
  return n;
}

int FaultyDisk::flush(int fd) {
  return pass("flush", [&] { return systemDisk().flush(fd); });
}
int FaultyDisk::flushFolder(const std::filesystem::path& dir) {
  return pass("flushFolder", [&] { return systemDisk().flushFolder(dir); });
}
int FaultyDisk::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return pass("rename", [&] { return systemDisk().rename(from, to); });
}
int FaultyDisk::exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
  return pass("exchange", [&] { return systemDisk().exchange(a, b); });
}
int FaultyDisk::resize(int fd, off_t size) {
  return pass("resize", [&] { return systemDisk().resize(fd, size); });
}
int FaultyDisk::remove(const std::filesystem::path& path) {
  return pass("remove", [&] { return systemDisk().remove(path); });
}
int FaultyDisk::lock(int fd, bool exclusive) {
  return pass("lock", [&] { return systemDisk().lock(fd, exclusive); });
}
int FaultyDisk::status(int fd, struct stat& st) {
  return pass("status", [&] { return systemDisk().status(fd, st); });
}
int FaultyDisk::setMode(int fd, mode_t mode) {
  return pass("setMode", [&] { return systemDisk().setMode(fd, mode); });
}

}  // namespace grodlin::testing
