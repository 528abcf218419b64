// A first, plain form of the whole-league operations: reads and writes Grodlin.Dat in place
// under flock. To be replaced by the atomic, durable file layer.
#include "data/league_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "console/files.h"
#include "console/program_end.h"
#include "data/manager_file.h"

namespace grodlin {
namespace {

// Cuts the bytes into whole records and keeps any remainder in tail, so that a store writes it
// back unchanged: two records and ten odd bytes give two entries and a tail of ten.
LeagueImage imageOf(const std::string& bytes) {
  LeagueImage image;
  image.exists = true;
  std::size_t whole = bytes.size() / managerRecordSize;
  image.records.resize(whole);
  for (std::size_t k = 0; k < whole; ++k)
    std::copy_n(bytes.begin() + static_cast<long>(k * managerRecordSize), managerRecordSize, image.records[k].begin());
  image.tail = bytes.substr(whole * managerRecordSize);
  return image;
}

// Reads from the current position to the end of the file, starting a read again when a signal
// interrupted it. It leaves the position at the end, which matters to updateLeague.
std::string readAll(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fileError(false);
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

LeagueImage readLeague(const std::filesystem::path& dir) {
  int fd = ::open(findFile(dir, managerFileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A league file that is not there yet is no error: the caller gets a default image.
    if (errno == ENOENT) return {};
    fileError(false);
  }
  ::flock(fd, LOCK_SH);
  std::string bytes = readAll(fd);
  ::close(fd);
  return imageOf(bytes);
}

// Hands the league to change and stores what it leaves there; when change returns false, nothing
// is written and the result is false.
bool updateLeague(const std::filesystem::path& dir, const std::function<bool(LeagueImage&)>& change) {
  int fd = ::open(findFile(dir, managerFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fileError(true);
  ::flock(fd, LOCK_EX);
  // The read has to stay behind the lock: bytes read earlier could be out of date by the time they
  // are written back. A file just created and one that was already empty both reach change as a
  // default image.
  std::string before = readAll(fd);
  LeagueImage image = before.empty() ? LeagueImage{} : imageOf(before);
  if (!change(image)) {
    ::close(fd);
    return false;
  }
  std::string bytes;
  for (const RecordBytes& r : image.records) bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
  bytes += image.tail;
  // Truncating first drops the old end when records were removed. The offset 0 is given outright
  // because readAll left the position at the old end, and a plain write there would leave a gap of
  // zeros in front. A short write counts as a failure.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    fileError(true);
  ::close(fd);
  return true;
}

void writeFileAtomically(const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
  std::ofstream out(dir / std::string(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushed here because the destructor would swallow an error; a failed open or write also shows
  // at this test, as the stream stays in its failed state.
  if (!out.flush()) runTimeError(dosDiskWriteError);
}

}  // namespace grodlin
