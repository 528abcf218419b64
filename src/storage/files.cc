#include "storage/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <system_error>

#include "base/program_end.h"

namespace grodlin {
namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto low = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

// Writes all of the bytes, retrying short writes; ends the program on a failure.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      fileError(true);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

constexpr char endOfFileMark = 26;

// A text file from DOS may carry an end-of-file mark (^Z) in its last 128 bytes. As DOS did when
// appending, the new text overwrites the mark, so that a reader that stops at it sees every line.
void dropEndOfFileMark(int fd) {
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return;
  off_t from = std::max<off_t>(0, size - 128);
  char tail[128];
  ssize_t n = ::pread(fd, tail, static_cast<std::size_t>(size - from), from);
  if (n <= 0) return;
  const char* mark = std::find(tail, tail + n, endOfFileMark);
  if (mark != tail + n && ::ftruncate(fd, from + (mark - tail)) != 0) fileError(true);
}

}  // namespace

std::filesystem::path findFile(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path exact = dir / std::string(name);
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  // Of several spellings the first in byte order, so that every reader and writer, on every node,
  // settles on the same file whatever order the folder lists them in.
  std::filesystem::path found;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (sameIgnoringCase(entry, name) && (found.empty() || entry < found.filename().string())) found = it->path();
  }
  return found.empty() ? exact : found;
}

bool fileExists(const std::filesystem::path& dir, std::string_view name) {
  std::error_code ec;
  return std::filesystem::exists(findFile(dir, name), ec);
}

bool appendTextLine(const std::filesystem::path& dir, std::string_view name, std::string_view line,
                    bool createIfMissing) {
  int flags = O_RDWR | O_APPEND | O_CLOEXEC | (createIfMissing ? O_CREAT : 0);
  int fd = ::open(findFile(dir, name).c_str(), flags, 0644);
  if (fd < 0) {
    if (errno == ENOENT && !createIfMissing) return false;
    fileError(true);
  }
  // Appenders on other nodes wait while a mark is dropped; the lock goes with the close.
  ::flock(fd, LOCK_EX);
  dropEndOfFileMark(fd);
  std::string out(line);
  out += "\r\n";
  writeAll(fd, out);
  if (::close(fd) != 0) fileError(true);
  return true;
}

std::string temporaryName(std::string_view name) {
  // Appended piece by piece: g++ 12 warns falsely on a chain of + starting from a literal.
  std::string temp = ".";
  temp.append(name).append(".").append(std::to_string(::getpid())).append(".new");
  return temp;
}

void replaceTextFile(const std::filesystem::path& dir, std::string_view name, std::string_view contents) {
  std::filesystem::path target = findFile(dir, name);
  std::filesystem::path temp = dir / temporaryName(name);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fileError(true);
  writeAll(fd, contents);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    fileError(true);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    fileError(true);
  }
}

bool readTextLines(const std::filesystem::path& dir, std::string_view name, std::vector<std::string>& lines,
                   std::size_t maxLine) {
  lines.clear();
  int fd = ::open(findFile(dir, name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    fileError(false);
  }
  std::string contents;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      fileError(false);
    }
    if (n == 0) break;
    contents.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // A DOS text file ends at its first end-of-file mark.
  if (auto mark = contents.find(endOfFileMark); mark != std::string::npos) contents.resize(mark);
  std::string_view rest = contents;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view text = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.emplace_back(text.substr(0, std::min(text.size(), maxLine)));
  }
  return true;
}

}  // namespace grodlin
