// The league's other files: a new league (reset), a dated copy put back (restore), the update
// bulletin and the sysop's log.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "base/program_end.h"
#include "storage/files.h"
#include "sysop/output.h"
#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

constexpr const char* bulletinFile = "bulletin.gbl";
// What a new league may also leave behind: the hall of fame, the match log and the bulletin.
constexpr const char* historyFiles[] = {"hallfame.gbl", "hallfame.top", "pinfile.grb", bulletinFile};

// Removes the file of that name (any letter case) from the league's folder; false when none.
bool removeFile(Tool& tool, std::string_view name) {
  if (!fileExists(leagueDisk(tool), tool.request.dir, name)) return false;
  tool.file = findFile(leagueDisk(tool), tool.request.dir, name);
  // Through the disk: the name goes (a link, never what it points at), a folder under it stays.
  if (leagueDisk(tool).remove(tool.file) != 0 && errno != ENOENT) fail(errnoReason(errno));
  tool.out << "removed " << tool.file.string() << "\n";
  return true;
}

// A file of the folder opened to read: never through a link, never waiting on a FIFO, only a
// regular file. Fails with the reason.
int openToRead(Tool& tool, const std::filesystem::path& path, FileStatus& st) {
  tool.file = path;
  // The folder's one opener: no link, no FIFO, a regular file of its own, or a named error.
  int fd = openFolderFile(leagueDisk(tool), path, O_RDONLY, false, true);
  if (fd < 0) fail("no such file");
  if (leagueDisk(tool).status(fd, st) != 0) {
    leagueDisk(tool).close(fd);
    fail(std::strerror(errno));
  }
  return fd;
}

std::string readWhole(Tool& tool, int fd, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    FileCount n = leagueDisk(tool).read(fd, bytes.data() + got, size - got, static_cast<FileOffset>(got));
    if (n <= 0) fail(n < 0 ? std::strerror(errno) : "the file shrank while it was read");
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The copy restore puts back, as a league image: a name in the league's folder, or a path.
LeagueImage copyToRestore(Tool& tool) {
  std::filesystem::path path = tool.request.copy;
  if (!path.has_parent_path()) path = tool.request.dir / path;
  FileStatus st {};
  int fd = openToRead(tool, path, st);
  auto size = static_cast<uint64_t>(st.size);
  if (size / managerRecordSize > leagueLimit) {
    leagueDisk(tool).close(fd);
    fail("holds more than " + std::to_string(leagueLimit) + " managers: not a league");
  }
  std::string bytes = readWhole(tool, fd, static_cast<std::size_t>(size));
  leagueDisk(tool).close(fd);
  LeagueImage image;
  image.exists = true;
  image.records.resize(bytes.size() / managerRecordSize);
  if (!image.records.empty())
    std::memcpy(image.records.front().data(), bytes.data(), image.records.size() * managerRecordSize);
  image.tail = bytes.substr(image.records.size() * managerRecordSize);
  return image;
}

std::string managers(std::size_t n) { return std::to_string(n) + (n == 1 ? " manager" : " managers"); }

// Up to lines whole lines at the end of the open file, read backwards a block at a time.
std::string lastLines(Tool& tool, int fd, uint64_t size, std::size_t lines) {
  constexpr std::size_t block = 1 << 16;
  std::string text;
  uint64_t from = size;
  std::size_t ends = 0;
  while (from > 0 && ends <= lines) {
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(block, from));
    from -= n;
    std::string part(n, '\0');
    FileCount got = leagueDisk(tool).read(fd, part.data(), n, static_cast<FileOffset>(from));
    if (got != static_cast<FileCount>(n)) fail(got < 0 ? std::strerror(errno) : "the log shrank while it was read");
    ends += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
    text.insert(0, part);
  }
  if (lines == 0 || text.empty()) return "";
  // Counted from the end: the text starts after the line end before the first line wanted (a
  // last line without its line end counts as a line).
  std::size_t before = text.back() == '\n' ? lines + 1 : lines;
  std::size_t at = text.size();
  for (std::size_t seen = 0; at > 0; --at)
    if (text[at - 1] == '\n' && ++seen == before) break;
  return text.substr(at);
}

}  // namespace

int resetCommand(Tool& tool) {
  tool.file = findFile(leagueDisk(tool), tool.request.dir, leagueFileName);
  if (!tool.request.yes) usageError("reset empties the league; give --yes to do it");
  bool hadLeague = fileExists(leagueDisk(tool), tool.request.dir, leagueFileName);
  std::string copy =
      hadLeague ? changeAfterDatedCopy(
                      tool, [](const LeagueImage& image) { return !image.records.empty() || !image.tail.empty(); },
                      [](LeagueImage& image) {
                        image.records.clear();
                        image.tail.clear();
                      })
                : "";
  if (!copy.empty())
    tool.out << tool.file.string() << ": a new league; the old one is kept in " << copy << "\n";
  else
    tool.out << tool.file.string()
             << (hadLeague ? ": the league is already empty; no copy kept\n" : ": there is no league yet\n");
  if (tool.request.all)
    for (const char* name : historyFiles) removeFile(tool, name);
  return 0;
}

int restoreCommand(Tool& tool) {
  if (!tool.request.yes) usageError("restore replaces the league with the copy; give --yes to do it");
  LeagueImage wanted = copyToRestore(tool);
  const std::size_t count = wanted.records.size();
  std::string source = tool.file.string();
  tool.file = findFile(leagueDisk(tool), tool.request.dir, leagueFileName);
  std::string copy = changeAfterDatedCopy(
      tool,
      [&](const LeagueImage& image) {
        return image.records != wanted.records || image.tail != wanted.tail || !image.exists;
      },
      [&](LeagueImage& image) {
        image.records = std::move(wanted.records);
        image.tail = std::move(wanted.tail);
      });
  if (copy.empty()) {
    tool.out << tool.file.string() << ": the league is already " << source << "; nothing changed\n";
    return 0;
  }
  tool.out << tool.file.string() << ": restored from " << source << " (" << managers(count)
           << "); the league as it was is kept in " << copy << "\n";
  return 0;
}

int bulletinCommand(Tool& tool) {
  tool.file = findFile(leagueDisk(tool), tool.request.dir, bulletinFile);
  if (tool.request.clear) {
    if (!removeFile(tool, bulletinFile)) tool.out << "there is no bulletin\n";
    return 0;
  }
  std::vector<std::string> lines;
  if (!readTextLines(leagueDisk(tool), tool.request.dir, bulletinFile, lines)) {
    tool.out << "there is no bulletin\n";
    return 0;
  }
  for (const std::string& line : lines) tool.out << shown(line) << "\n";
  return 0;
}

int logCommand(Tool& tool) {
  std::filesystem::path path = findFile(leagueDisk(tool), tool.request.dir, sysopLogName);
  tool.file = path;
  if (!fileExists(leagueDisk(tool), tool.request.dir, sysopLogName)) fail("there is no log yet");
  FileStatus st {};
  int fd = openToRead(tool, path, st);
  std::string text =
      lastLines(tool, fd, static_cast<uint64_t>(st.size), static_cast<std::size_t>(tool.request.tail));
  leagueDisk(tool).close(fd);
  Output out(tool.out);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line(text.data() + at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    appendShown(out.buffer(), line);
    out.buffer() += '\n';
    out.done();
    at = end + 1;
  }
  return 0;
}

}  // namespace grodlin::sysop
