/*
 * Two disks for tests of what a failure leaves behind. FaultyDisk hands its calls to the real
 * disk, and at one chosen call it reports an error or throws SimulatedCrash. PowerCutDisk keeps
 * files in memory twice over, as the program sees them and as a power cut would leave them, with a
 * list of changes between the two. Flushing a file moves its bytes to the durable side, and
 * flushing the folder moves the names, so forgetting either one shows up in powerBack.
 */
#include "support/faulty_disk.h"

#include <fcntl.h>

#include <algorithm>

namespace grodlin::testing {

// Returns true when the call must fail with errno set and the real disk left untouched. The two
// flags ask the caller to stage the crash itself, since only the caller can do the work first or
// half of it.
bool FaultyDisk::goesWrong(const char* name, bool& crashAfter, bool& halfWay) {
  log.emplace_back(name);
  crashAfter = halfWay = false;
  // After a crash the program is dead: clean-up code that runs while SimulatedCrash unwinds gets
  // EIO here and cannot change the disk the test will look at.
  if (crashed) {
    errno = EIO;
    return true;
  }
  // The fault strikes once, when the count reaches at. With calls at 0 and at set to 3, two calls
  // pass, the third is hit, and after a plain failure the fourth works again.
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

// Wraps a call whose failure is told by -1. The crash flag is set before each throw, so that calls
// made during unwinding already find the disk dead.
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

int FaultyDisk::open(const std::filesystem::path& path, int flags, FileMode mode) {
  // Kept outside the lambda because a crash after the open throws the result away, and the handler
  // still needs the descriptor.
  int fd = -1;
  try {
    return pass("open", [&] { return fd = systemDisk().open(path, flags, mode); });
  } catch (const SimulatedCrash&) {
    // The file that the crashing open opened goes with the program, as every other: a name is
    // not replaced while a file under it is open on some systems, and the test carries on.
    if (fd >= 0) systemDisk().close(fd);
    throw;
  }
}

// Neither logged, counted nor failed, so descriptors can be given back even after the crash and
// call numbers do not depend on closes.
int FaultyDisk::close(int fd) { return systemDisk().close(fd); }

FileCount FaultyDisk::read(int fd, void* into, std::size_t size, FileOffset offset) {
  FileCount n = pass("read", [&] { return systemDisk().read(fd, into, size, offset); });
  // A failed read returns -1, which must not be taken off the total.
  if (n > 0) bytesRead += n;
  return n;
}

FileCount FaultyDisk::write(int fd, const void* from, std::size_t size, FileOffset offset) {
  bool after = false, halfWay = false;
  if (goesWrong("write", after, halfWay)) return -1;
  // Leaves the first half of the bytes on the real disk: a write of 5 bytes puts down 2, then the
  // crash comes.
  if (halfWay) {
    systemDisk().write(fd, from, size / 2, offset);
    crashed = true;
    throw SimulatedCrash{};
  }
  FileCount n = systemDisk().write(fd, from, size, offset);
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
int FaultyDisk::resize(int fd, FileOffset size) {
  return pass("resize", [&] { return systemDisk().resize(fd, size); });
}
int FaultyDisk::remove(const std::filesystem::path& path) {
  return pass("remove", [&] { return systemDisk().remove(path); });
}
int FaultyDisk::lock(int fd, bool exclusive) {
  return pass("lock", [&] { return systemDisk().lock(fd, exclusive); });
}
int FaultyDisk::status(int fd, FileStatus& st) {
  return pass("status", [&] { return systemDisk().status(fd, st); });
}
int FaultyDisk::setMode(int fd, FileMode mode) {
  return pass("setMode", [&] { return systemDisk().setMode(fd, mode); });
}
int FaultyDisk::makeFolder(const std::filesystem::path& dir, FileMode mode) {
  return pass("makeFolder", [&] { return systemDisk().makeFolder(dir, mode); });
}
int FaultyDisk::renameNew(const std::filesystem::path& from, const std::filesystem::path& to) {
  return pass("renameNew", [&] { return systemDisk().renameNew(from, to); });
}
int FaultyDisk::listFolder(const std::filesystem::path& dir, std::vector<std::string>& names) {
  return pass("listFolder", [&] { return systemDisk().listFolder(dir, names); });
}

}  // namespace grodlin::testing

namespace grodlin::testing {

// Asked first by the calls that need the disk, so the call numbered cutAt throws before it has any
// effect. Later calls are no longer counted and fail with EIO.
bool PowerCutDisk::powered() {
  if (!cut && ++calls == cutAt) {
    cut = true;
    throw SimulatedCrash{};
  }
  if (cut) errno = EIO;
  return !cut;
}

// Descriptors lead to an index in files_, not to a name, so an open file stays reachable after it
// is renamed or removed.
PowerCutDisk::File* PowerCutDisk::fileOf(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) {
    errno = EBADF;
    return nullptr;
  }
  return &files_[static_cast<std::size_t>(it->second)];
}

// Sets a file up as if it had long been on the disk: bytes and name are durable at once, without
// counting as a call.
void PowerCutDisk::put(const std::filesystem::path& path, const std::string& bytes) {
  files_.push_back(File{bytes, bytes, 0644, {}});
  names_[path.lexically_normal()] = durableNames_[path.lexically_normal()] = static_cast<int>(files_.size() - 1);
}

void PowerCutDisk::settle() {
  for (File& f : files_) {
    f.durable = f.data;
    f.unflushed.clear();
  }
  durableNames_ = names_;
}

std::optional<std::string> PowerCutDisk::contents(const std::filesystem::path& path) const {
  auto it = names_.find(path.lexically_normal());
  // The folder marker is no index into files_, so it must be ruled out before the lookup.
  if (it == names_.end() || it->second == folder) return std::nullopt;
  return files_[static_cast<std::size_t>(it->second)].data;
}

// Builds the disk found after the cut, leaving this one unchanged so that one run can be tried
// with several outcomes. Open descriptors and the cut itself are not carried over, and what
// survived counts as durable from then on.
PowerCutDisk PowerCutDisk::powerBack(Survives survives) const {
  PowerCutDisk back;
  back.files_ = files_;
  bool data = survives == Survives::writtenData || survives == Survives::everything;
  bool names = survives == Survives::writtenNames || survives == Survives::everything;
  for (File& f : back.files_) {
    if (!data) f.data = f.durable;
    if (survives == Survives::tornWrites) {
      // Replays the changes in order on top of the durable bytes, each write only by its first
      // half. Durable "abcd" with an unflushed write of "WXYZ" at 4 becomes "abcdWX".
      for (const Change& c : f.unflushed) {
        // For a resize, at holds the new size and not a position.
        if (c.resize) {
          f.data.resize(c.at, '\0');
          continue;
        }
        std::size_t half = c.bytes.size() / 2;
        if (f.data.size() < c.at + half) f.data.resize(c.at + half, '\0');
        std::copy_n(c.bytes.begin(), half, f.data.begin() + static_cast<long>(c.at));
      }
    }
    f.durable = f.data;
    f.unflushed.clear();
  }
  // Names survive apart from bytes: with writtenNames, a new file that was never flushed comes
  // back under its name but empty.
  back.names_ = back.durableNames_ = names ? names_ : durableNames_;
  return back;
}

int PowerCutDisk::open(const std::filesystem::path& path, int flags, FileMode mode) {
  if (!powered()) return -1;
  std::filesystem::path name = path.lexically_normal();
  auto it = names_.find(name);
  if (it != names_.end() && it->second == folder) {
    errno = EISDIR;
    return -1;
  }
  if (it != names_.end() && (flags & O_CREAT) && (flags & O_EXCL)) {
    errno = EEXIST;
    return -1;
  }
  if (it == names_.end()) {
    if (!(flags & O_CREAT)) {
      errno = ENOENT;
      return -1;
    }
    // The durable bytes start empty and the name goes into names_ alone, so a new file needs both
    // its own flush and the folder's to outlast a cut.
    files_.push_back(File{"", "", mode & 0777, {}});
    it = names_.emplace(name, static_cast<int>(files_.size() - 1)).first;
  }
  if (flags & O_TRUNC) {
    files_[static_cast<std::size_t>(it->second)].data.clear();
    // The truncation is logged as a resize to 0, while the durable bytes stay until a flush.
    files_[static_cast<std::size_t>(it->second)].unflushed.push_back(Change{0, "", true});
  }
  open_[nextFd_] = it->second;
  return nextFd_++;
}

int PowerCutDisk::close(int fd) { return open_.erase(fd) == 1 ? 0 : -1; }

FileCount PowerCutDisk::read(int fd, void* into, std::size_t size, FileOffset offset) {
  File* f = powered() ? fileOf(fd) : nullptr;
  if (f == nullptr) return -1;
  auto at = static_cast<std::size_t>(offset);
  // Reading at or past the end gives 0, the end-of-file answer. Near the end the read is short: 5
  // bytes asked at offset 8 of a 10-byte file give 2.
  if (at >= f->data.size()) return 0;
  std::size_t n = std::min(size, f->data.size() - at);
  std::copy_n(f->data.begin() + static_cast<long>(at), n, static_cast<char*>(into));
  return static_cast<FileCount>(n);
}

FileCount PowerCutDisk::write(int fd, const void* from, std::size_t size, FileOffset offset) {
  File* f = powered() ? fileOf(fd) : nullptr;
  if (f == nullptr) return -1;
  auto at = static_cast<std::size_t>(offset);
  // A write past the end fills the gap with zero bytes.
  if (f->data.size() < at + size) f->data.resize(at + size, '\0');
  std::copy_n(static_cast<const char*>(from), size, f->data.begin() + static_cast<long>(at));
  f->unflushed.push_back(Change{at, std::string(static_cast<const char*>(from), size), false});
  return static_cast<FileCount>(size);
}

// Makes the bytes durable but not the name, which waits for flushFolder.
int PowerCutDisk::flush(int fd) {
  File* f = powered() ? fileOf(fd) : nullptr;
  if (f == nullptr) return -1;
  f->durable = f->data;
  f->unflushed.clear();
  return 0;
}

// One folder holds every file in these tests: its flush puts every name on the disk.
int PowerCutDisk::flushFolder(const std::filesystem::path&) {
  if (!powered()) return -1;
  durableNames_ = names_;
  return 0;
}

int PowerCutDisk::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!powered()) return -1;
  auto it = names_.find(from.lexically_normal());
  if (it == names_.end()) {
    errno = ENOENT;
    return -1;
  }
  int file = it->second;
  // The index is saved before the erase, which ends the iterator. Erasing before assigning also
  // keeps the file when both paths are the same.
  names_.erase(it);
  names_[to.lexically_normal()] = file;
  return 0;
}

int PowerCutDisk::exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (!powered()) return -1;
  auto first = names_.find(a.lexically_normal()), second = names_.find(b.lexically_normal());
  if (first == names_.end() || second == names_.end()) {
    errno = ENOENT;
    return -1;
  }
  std::swap(first->second, second->second);
  return 0;
}

int PowerCutDisk::resize(int fd, FileOffset size) {
  File* f = powered() ? fileOf(fd) : nullptr;
  if (f == nullptr) return -1;
  f->data.resize(static_cast<std::size_t>(size), '\0');
  f->unflushed.push_back(Change{static_cast<std::size_t>(size), "", true});
  return 0;
}

// Takes away the name alone. The entry in files_ stays, so other indices hold, and durableNames_
// can bring the file back after a cut if the folder was not flushed.
int PowerCutDisk::remove(const std::filesystem::path& path) {
  if (!powered()) return -1;
  if (names_.erase(path.lexically_normal()) == 0) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

int PowerCutDisk::lock(int, bool) { return powered() ? 0 : -1; }

FileStatus PowerCutDisk::statusOfFile(int index) const {
  const File& f = files_[static_cast<std::size_t>(index)];
  FileStatus st;
  st.kind = FileKind::regular;
  st.mode = f.mode;
  st.size = static_cast<FileOffset>(f.data.size());
  st.links = 1;
  st.device = 1;
  // The index plus one identifies the file through renames and is never 0, while a file created
  // anew under the same name gets another number.
  st.file = static_cast<std::uint64_t>(index + 1);
  return st;
}

int PowerCutDisk::status(int fd, FileStatus& st) {
  if (!powered() || fileOf(fd) == nullptr) return -1;
  st = statusOfFile(open_.at(fd));
  return 0;
}

int PowerCutDisk::statusOf(const std::filesystem::path& path, FileStatus& st) {
  if (!powered()) return -1;
  auto it = names_.find(path.lexically_normal());
  if (it == names_.end()) {
    errno = ENOENT;
    return -1;
  }
  if (it->second == folder) {
    st = {};
    st.kind = FileKind::folder;
    st.mode = 0755;
    st.links = 2;
    return 0;
  }
  st = statusOfFile(it->second);
  return 0;
}

int PowerCutDisk::makeFolder(const std::filesystem::path& dir, FileMode) {
  if (!powered()) return -1;
  // emplace leaves an existing entry alone, so a name already taken by a file or a folder is
  // refused.
  if (!names_.emplace(dir.lexically_normal(), folder).second) {
    errno = EEXIST;
    return -1;
  }
  return 0;
}

int PowerCutDisk::listFolder(const std::filesystem::path& dir, std::vector<std::string>& names) {
  if (!powered()) return -1;
  names.clear();
  std::filesystem::path at = dir.lexically_normal();
  // A folder is known if it was made or if something lies directly in it, since put and open do
  // not ask for makeFolder first. A made but empty folder lists nothing and succeeds.
  bool known = names_.contains(at);
  for (const auto& [name, index] : names_) {
    std::filesystem::path entry(name);
    if (entry.parent_path() == at) names.push_back(entry.filename().string()), known = true;
  }
  if (!known) errno = ENOENT;
  return known ? 0 : -1;
}

int PowerCutDisk::renameNew(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!powered()) return -1;
  // Unlike rename, this never replaces: a taken target is refused before the source is even looked
  // up.
  if (names_.contains(to.lexically_normal())) {
    errno = EEXIST;
    return -1;
  }
  auto it = names_.find(from.lexically_normal());
  if (it == names_.end()) {
    errno = ENOENT;
    return -1;
  }
  int file = it->second;
  names_.erase(it);
  names_[to.lexically_normal()] = file;
  return 0;
}

int PowerCutDisk::setOwner(int fd, const FileOwner&) { return powered() && fileOf(fd) != nullptr ? 0 : -1; }

int PowerCutDisk::setMode(int fd, FileMode mode) {
  File* f = powered() ? fileOf(fd) : nullptr;
  if (f == nullptr) return -1;
  // The mode has no separate durable copy, so a change outlasts a power cut without a flush.
  f->mode = mode & 07777;
  return 0;
}

}  // namespace grodlin::testing
