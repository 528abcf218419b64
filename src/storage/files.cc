#include "storage/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "base/platform.h"
#include "base/program_end.h"

namespace grodlin {
namespace {

inline constexpr const char* leagueName = "Grodlin.Dat";  // as storage/league_file.h names it
constexpr char endOfFileMark = 26;

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto low = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

std::string shownName(const std::filesystem::path& file) { return file.filename().string(); }

// Ends the program for a failure of errno on file, closing fd first (when open).
[[noreturn]] void failOn(Disk& disk, int fd, const std::filesystem::path& file, bool writing) {
  int saved = errno;
  if (fd >= 0) disk.close(fd);
  errno = saved;
  namedFileError(writing, shownName(file));
}

// A descriptor closed at the end of its scope, however the scope ends (release hands it over).
struct OpenFile {
  Disk& disk;
  int fd;
  ~OpenFile() {
    if (fd >= 0) disk.close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// Writes all of the bytes at offset; ends the program on a failure.
void writeAll(Disk& disk, int fd, const std::filesystem::path& file, std::string_view bytes, FileOffset offset) {
  while (!bytes.empty()) {
    FileCount n = disk.write(fd, bytes.data(), bytes.size(), offset);
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      failOn(disk, -1, file, true);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
}

FileOffset sizeOf(Disk& disk, int fd, const std::filesystem::path& file, bool writing) {
  FileStatus st {};
  if (disk.status(fd, st) != 0) failOn(disk, -1, file, writing);
  return st.size;
}

// A text file from DOS may carry an end-of-file mark (^Z) in its last 128 bytes. As DOS did when
// appending, the new text overwrites the mark, so that a reader that stops at it sees every line.
// The file is the log's own (the opener refused any link), so nothing else is ever cut.
void dropEndOfFileMark(Disk& disk, int fd, const std::filesystem::path& file) {
  FileOffset size = sizeOf(disk, fd, file, true);
  if (size <= 0) return;
  FileOffset from = std::max<FileOffset>(0, size - 128);
  char tail[128];
  FileCount n = disk.read(fd, tail, static_cast<std::size_t>(size - from), from);
  if (n <= 0) return;
  const char* mark = std::find(tail, tail + n, endOfFileMark);
  if (mark != tail + n && disk.resize(fd, from + (mark - tail)) != 0) failOn(disk, -1, file, true);
}

// The log's lock, waited for two seconds at the most: anyone who may read the log can take it,
// and must never hold up the game. Without it the line is appended all the same (the append is
// one write at the end), only without dropping a mark.
bool lockBriefly(Disk& disk, int fd) {
  struct Restore {
    Disk& disk;
    LockWait kept;
    ~Restore() { disk.lockWait = std::move(kept); }
  } restore{disk, disk.lockWait};
  disk.lockWait.limitSeconds = std::min(restore.kept.limitSeconds, 2.0);
  disk.lockWait.onFirstWait = nullptr;
  return disk.waitForLock(fd, true) == 0;
}

// A name of 16 random hexadecimal digits: another user of the folder cannot plant a link there
// before it is made, and the exclusive create refuses one that he guessed all the same.
std::string randomTag() {
  unsigned char bytes[8] = {};
  if (!platform::randomBytes(bytes, sizeof bytes)) {
    // Without the system's generator (never on Linux 3.17 and later), the time and the process.
    auto now = static_cast<unsigned long long>(platform::monotonicMs()) ^
               (static_cast<unsigned long long>(systemDisk().processId()) << 32);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(now >>= 3);
  }
  char text[17];
  for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return std::string(text, 16);
}

// Opens a new file under a temporary name beside target, exclusively.
int openTemporary(Disk& disk, const std::filesystem::path& target, std::filesystem::path& temp) {
  for (int attempt = 0;; ++attempt) {
    temp = target.parent_path() / temporaryName(target.filename().string());
    int fd = disk.open(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt == 8) failOn(disk, -1, target, true);
  }
}

// The status of the regular file at path, when there is one (never through a link).
bool regularFileAt(Disk& disk, const std::filesystem::path& path, FileStatus& st) {
  return disk.statusOf(path, st) == 0 && st.kind == FileKind::regular;
}

// Gives the file the mode. A file of another user's (a spare written in place) that has some other
// mode keeps it: only its owner may change it, and this user may write it all the same.
void setModeOf(Disk& disk, int fd, const std::filesystem::path& file, FileMode mode) {
  if (disk.setMode(fd, mode) != 0 && errno != EPERM) failOn(disk, -1, file, true);  // the caller closes fd
}

bool appendLine(Disk& disk, const std::filesystem::path& dir, std::string_view name, std::string_view line,
                bool createIfMissing, bool durable);

}  // namespace

// Through the disk's status and listing, so that the names are the disk's own on every platform
// (UTF-8 on Windows too).
std::filesystem::path findFile(Disk& disk, const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path exact = dir / std::string(name);
  FileStatus st;
  if (disk.statusOf(exact, st) == 0) return exact;
  // Of several spellings the first in byte order, so that every reader and writer, on every node,
  // settles on the same file whatever order the folder lists them in.
  std::vector<std::string> names;
  if (disk.listFolder(dir.empty() ? std::filesystem::path(".") : dir, names) != 0) return exact;
  const std::string* found = nullptr;
  for (const std::string& entry : names)
    if (sameIgnoringCase(entry, name) && (found == nullptr || entry < *found)) found = &entry;
  return found == nullptr ? exact : dir / *found;
}

bool fileExists(Disk& disk, const std::filesystem::path& dir, std::string_view name) {
  FileStatus st;
  return disk.statusOf(findFile(disk, dir, name), st) == 0;
}

int openFolderFile(Disk& disk, const std::filesystem::path& file, int flags, bool writing, bool missingIsAnswer) {
  int fd = disk.open(file, flags, 0666);
  if (fd < 0 && !(errno == ENOENT && missingIsAnswer)) failOn(disk, -1, file, writing);
  return fd;
}

void giveOwnership(Disk& disk, int fd, const std::filesystem::path& file, const FileStatus* old) {
  FileStatus league {}, folder {};
  std::filesystem::path dir = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  const FileStatus* model = old;
  if (!model && regularFileAt(disk, findFile(disk, dir, leagueName), league)) model = &league;
  if (model) setModeOf(disk, fd, file, model->mode & (old ? 07777 : 0666));
  // Owners only where this user may give them; a node user can rarely give away his own file, but
  // he may give it the group he shares with the others.
  if (disk.givesAnyOwner() && !old) {
    if (disk.statusOf(dir / ".", folder) == 0) disk.setOwner(fd, folder.owner);
  } else if (model && disk.setOwner(fd, model->owner) != 0) {
    disk.setOwner(fd, FileOwner{std::nullopt, model->owner.group});
  }
}

bool appendTextLine(Disk& disk, const std::filesystem::path& dir, std::string_view name, std::string_view line,
                    bool createIfMissing) {
  return appendLine(disk, dir, name, line, createIfMissing, false);
}

void appendTextLineDurably(Disk& disk, const std::filesystem::path& dir, std::string_view name, std::string_view line) {
  appendLine(disk, dir, name, line, true, true);
}

namespace {

bool appendLine(Disk& disk, const std::filesystem::path& dir, std::string_view name, std::string_view line,
                bool createIfMissing, bool durable) {
  std::filesystem::path file = findFile(disk, dir, name);
  bool made = false;
  int fd = openFolderFile(disk, file, O_RDWR | O_APPEND, true, true);
  if (fd < 0 && !createIfMissing) return false;
  if (fd < 0) {
    // Made where it stands, exclusively: a link planted at the name meanwhile is refused.
    fd = disk.open(file, O_RDWR | O_APPEND | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      OpenFile opened{disk, fd};
      giveOwnership(disk, fd, file, nullptr);
      opened.release();
      made = true;
    } else if (errno == EEXIST) fd = openFolderFile(disk, file, O_RDWR | O_APPEND, true, false);
    else failOn(disk, -1, file, true);
  }
  // Appenders on other nodes wait while a mark is dropped; the lock goes with the close.
  OpenFile open{disk, fd};
  if (lockBriefly(disk, fd)) dropEndOfFileMark(disk, fd, file);
  std::string out(line);
  out += "\r\n";
  writeAll(disk, fd, file, out, sizeOf(disk, fd, file, true));
  if (durable && disk.flush(fd) != 0) failOn(disk, -1, file, true);  // the caller closes fd
  if (disk.close(open.release()) != 0) failOn(disk, -1, file, true);
  if (durable && made && disk.flushFolder(dir) != 0) failOn(disk, -1, file, true);
  return true;
}

}  // namespace

std::string temporaryName(std::string_view name) {
  // Appended piece by piece: g++ 12 warns falsely on a chain of + starting from a literal.
  std::string temp = ".";
  temp.append(name).append(".").append(randomTag()).append(".new");
  return temp;
}

void writeFileAtomically(Disk& disk, const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
  std::filesystem::path target = findFile(disk, dir, name);
  FileStatus old {};
  bool replacing = regularFileAt(disk, target, old);
  std::filesystem::path temp;
  int fd = openTemporary(disk, target, temp);
  try {
    giveOwnership(disk, fd, temp, replacing ? &old : nullptr);
    writeAll(disk, fd, target, bytes, 0);
    if (disk.flush(fd) != 0) failOn(disk, -1, target, true);
    int closing = fd;
    fd = -1;
    if (disk.close(closing) != 0 || disk.rename(temp, target) != 0) failOn(disk, -1, target, true);
  } catch (const RunTimeError&) {
    // Whatever failed, the part-written file goes; the report keeps the first failure's reason.
    if (fd >= 0) disk.close(fd);
    disk.remove(temp);
    throw;
  }
  if (disk.flushFolder(dir) != 0) failOn(disk, -1, target, true);
}

bool opensForReading(Disk& disk, const std::filesystem::path& dir, std::string_view name, bool unreadableIsMissing) {
  std::filesystem::path file = findFile(disk, dir, name);
  int fd = disk.open(file, O_RDONLY, 0);
  if (fd >= 0) {
    disk.close(fd);
    return true;
  }
  if (errno == ENOENT || (unreadableIsMissing && (errno == EACCES || errno == EPERM))) return false;
  failOn(disk, -1, file, false);
}

namespace {

// At most limit bytes of file from offset from on (the whole of a smaller file), through the
// folder's one opener. False when there is no such file.
bool readSome(Disk& disk, const std::filesystem::path& file, std::string& contents, std::size_t limit, bool fromEnd) {
  contents.clear();
  OpenFile open{disk, openFolderFile(disk, file, O_RDONLY, false, true)};
  if (open.fd < 0) return false;
  FileOffset size = sizeOf(disk, open.fd, file, false);
  FileOffset from = fromEnd && static_cast<uint64_t>(size) > limit ? size - static_cast<FileOffset>(limit) : 0;
  contents.resize(std::min<uint64_t>(limit, static_cast<uint64_t>(size - from)));
  std::size_t got = 0;
  while (got < contents.size()) {
    FileCount n = disk.read(open.fd, contents.data() + got, contents.size() - got, from + static_cast<FileOffset>(got));
    if (n < 0) failOn(disk, -1, file, false);
    if (n == 0) break;  // shortened meanwhile
    got += static_cast<std::size_t>(n);
  }
  contents.resize(got);
  // Read from part-way, the first line is a piece of one: left out.
  if (from > 0) contents.erase(0, std::min(contents.size(), contents.find('\n') + 1));
  return true;
}

}  // namespace

bool readTextFile(Disk& disk, const std::filesystem::path& dir, std::string_view name, std::string& contents,
                  std::size_t limit, bool fromEnd) {
  if (!readSome(disk, findFile(disk, dir, name), contents, limit, fromEnd)) return false;
  // A DOS text file ends at its first end-of-file mark (a picture's trailer may follow it).
  if (auto mark = contents.find(endOfFileMark); mark != std::string::npos) contents.resize(mark);
  return true;
}

bool readFolderFile(Disk& disk, const std::filesystem::path& file, std::string& bytes, std::size_t limit) {
  return readSome(disk, file, bytes, limit, false);
}

bool makeFolders(Disk& disk, const std::filesystem::path& dir) {
  FileStatus st {};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (disk.statusOf(dir, st) == 0) {
      if (st.kind == FileKind::folder) return true;
      errno = ENOTDIR;
      return false;
    }
    if (errno != ENOENT) return false;
    std::filesystem::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir && !makeFolders(disk, parent)) return false;
    if (disk.makeFolder(dir, 0777) == 0 || errno == EEXIST) continue;  // made, or by another program
    return false;
  }
  return disk.statusOf(dir, st) == 0 && st.kind == FileKind::folder;
}

std::vector<std::string> splitTextLines(std::string_view rest, std::size_t maxLine) {
  std::vector<std::string> lines;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view text = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.emplace_back(text.substr(0, std::min(text.size(), maxLine)));
  }
  return lines;
}

bool readTextLines(Disk& disk, const std::filesystem::path& dir, std::string_view name,
                   std::vector<std::string>& lines, std::size_t maxLine, std::size_t limit, bool fromEnd) {
  std::string contents;
  lines.clear();
  if (!readTextFile(disk, dir, name, contents, limit, fromEnd)) return false;
  lines = splitTextLines(contents, maxLine);
  return true;
}

}  // namespace grodlin
