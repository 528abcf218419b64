// Addresses and flow files of the BinkleyTerm-style outbound.
#include "interboard/ftn.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "base/platform.h"
#include "base/program_end.h"
#include "storage/files.h"

namespace grodlin::interboard {
namespace {

// The most of a flow file that is read: a mailer's list of files to send is short.
constexpr std::size_t flowFileLimit = 1 << 20;

// Reads a decimal number of 0 to limit from the front of text; false when there is none.
bool takeNumber(std::string_view& text, int limit, int& value) {
  // from_chars takes a minus sign but no leading space or plus, so the range check also turns away
  // negatives; text moves on only after success.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data() || value < 0 || value > limit) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool takeChar(std::string_view& text, char ch) {
  if (text.empty() || text.front() != ch) return false;
  text.remove_prefix(1);
  return true;
}

// Digits is a least width: 250 in four digits gives "00fa", and a larger value grows longer rather
// than being cut.
std::string hex(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
  return text;
}

void pauseBriefly() { platform::pauseMs(100); }

// A flag left by a process that is gone, or older than the mailers' own limit.
bool isStale(Disk& disk, const std::filesystem::path& flag) {
  FileStatus st {};
  if (disk.statusOf(flag, st) != 0 || st.kind != FileKind::regular) return false;  // gone already, or not a flag
  if (disk.secondsNow() - static_cast<int64_t>(st.modifiedSeconds) > busyFlagLimitSeconds) return true;
  std::string text;
  try {
    if (!readFolderFile(disk, flag, text, 64)) return false;
  } catch (const RunTimeError&) {
    return false;  // not one to read: left alone
  }
  int64_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  bool named = ec == std::errc() && end != text.data() && (end == text.data() + text.size() || *end == '\n' || *end == '\r');
  return named && !disk.processRunning(pid);
}

// A flag of this program's, with its process number in it, under a name of its own beside the
// flag: it takes the flag's name whole, so that no flag of ours is ever without its number. Only
// this program makes it, under the exchange's lock; one a killed run left is made anew.
bool makeOwnFlag(Disk& disk, const std::filesystem::path& flag, std::filesystem::path& own) {
  own = flag.parent_path() / ("." + flag.filename().string() + ".grodlin");
  int fd = disk.open(own, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::string pid = std::to_string(disk.processId()) + "\n";
  bool ok = disk.write(fd, pid.data(), pid.size(), 0) == static_cast<FileCount>(pid.size());
  return disk.close(fd) == 0 && ok;
}

// Where the file system cannot give a name only where there is none (some network file systems),
// the flag is made exclusively, as mailers make theirs, and its number written after.
bool takeByCreating(Disk& disk, const std::filesystem::path& flag, const std::filesystem::path& own) {
  disk.remove(own);
  for (int tries = 0; tries < 10; ++tries) {
    int fd = disk.open(flag, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      std::string pid = std::to_string(disk.processId()) + "\n";
      disk.write(fd, pid.data(), pid.size(), 0);
      disk.close(fd);
      return true;
    }
    if (errno != EEXIST) return false;
    if (isStale(disk, flag)) {
      disk.remove(flag);
      continue;
    }
    pauseBriefly();
  }
  return false;
}

// Takes the busy flag, waiting a second at the most for a mailer's session to end.
bool takeBusyFlag(Disk& disk, const std::filesystem::path& flag) {
  std::filesystem::path own;
  if (!makeOwnFlag(disk, flag, own)) return false;
  for (int tries = 0; tries < 10; ++tries) {
    if (disk.renameNew(own, flag) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return takeByCreating(disk, flag, own);
    if (errno != EEXIST) break;
    if (isStale(disk, flag)) {
      disk.remove(flag);
      continue;
    }
    pauseBriefly();
  }
  int saved = errno;
  disk.remove(own);
  errno = saved;
  return false;
}

bool appendLines(Disk& disk, const std::filesystem::path& flow, const std::vector<std::string>& lines,
                 std::string& problem) {
  std::string now;
  bool existed = false;
  try {
    existed = readFolderFile(disk, flow, now, flowFileLimit);
  } catch (const RunTimeError& e) {
    problem = flow.string() + ": " + e.reason;
    return false;
  }
  // A line cut short by a crash is ended first, so that it never swallows the next one.
  std::string text = now.empty() || now.back() == '\n' ? "" : "\n";
  std::vector<std::string> had = splitTextLines(now, now.size());
  std::set<std::string> listed(had.begin(), had.end());  // a file is listed once
  for (const std::string& line : lines)
    if (listed.insert(line).second) text += line + "\n";
  if (text.empty() || text == "\n") return true;
  int fd = disk.open(flow, O_WRONLY | O_CREAT | O_APPEND, 0644);
  bool ok = fd >= 0;
  FileStatus st {};
  ok = ok && disk.status(fd, st) == 0 &&
       disk.write(fd, text.data(), text.size(), st.size) == static_cast<FileCount>(text.size()) && disk.flush(fd) == 0;
  if (fd >= 0 && disk.close(fd) != 0) ok = false;
  // A new flow file's name goes to the disk too: the line must outlive a power cut.
  if (ok && !existed && disk.flushFolder(flow.parent_path()) != 0) ok = false;
  if (!ok) problem = flow.string() + ": " + std::strerror(errno);
  return ok;
}

}  // namespace

std::optional<FtnAddress> parseAddress(std::string_view text) {
  if (auto at = text.find('@'); at != std::string_view::npos) text = text.substr(0, at);
  FtnAddress a;
  // Each call eats its part from the front, so the order matters: "2:250/10.3" leaves ".3" here.
  // Zone 0 is refused, net or node 0 is not.
  if (!takeNumber(text, 32767, a.zone) || a.zone == 0 || !takeChar(text, ':') || !takeNumber(text, 32767, a.net) ||
      !takeChar(text, '/') || !takeNumber(text, 32767, a.node))
    return std::nullopt;
  // The point is optional, but a dot with no number after it is refused.
  if (takeChar(text, '.') && !takeNumber(text, 32767, a.point)) return std::nullopt;
  if (!text.empty()) return std::nullopt;
  return a;
}

std::string addressText(const FtnAddress& a) {
  std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  return a.point == 0 ? text : text + "." + std::to_string(a.point);
}

std::filesystem::path flowFile(const std::filesystem::path& outbound, int ownZone, const FtnAddress& to,
                               std::string_view extension) {
  std::filesystem::path folder = outbound;
  // += extends the folder's own name, where / would make a folder inside it.
  if (to.zone != ownZone) folder += "." + hex(to.zone, 3);
  // For 2:250/10 this is "00fa000a"; point 3 with "flo" then gives "00fa000a.pnt/00000003.flo".
  std::string node = hex(to.net, 4) + hex(to.node, 4);
  if (to.point != 0) return folder / (node + ".pnt") / (hex(to.point, 8) + "." + std::string(extension));
  return folder / (node + "." + std::string(extension));
}

FlowOutcome addToFlowFile(Disk& disk, const std::filesystem::path& flow, const std::filesystem::path& file,
                          std::string& problem) {
  return addToFlowFile(disk, flow, std::vector<std::filesystem::path>{file}, problem);
}

FlowOutcome addToFlowFile(Disk& disk, const std::filesystem::path& flow, const std::vector<std::filesystem::path>& files,
                          std::string& problem) {
  if (!makeFolders(disk, flow.parent_path())) {
    problem = flow.parent_path().string() + ": " + std::strerror(errno);
    return FlowOutcome::failed;
  }
  std::filesystem::path flag = flow;
  flag.replace_extension(".bsy");
  if (!takeBusyFlag(disk, flag)) {
    problem = flag.string() + ": the mailer's busy flag stays taken";
    return FlowOutcome::busy;
  }
  std::vector<std::string> lines;
  for (const std::filesystem::path& file : files)
    lines.push_back("^" + std::filesystem::absolute(file).lexically_normal().string());
  bool ok = appendLines(disk, flow, lines, problem);
  disk.remove(flag);
  return ok ? FlowOutcome::added : FlowOutcome::failed;
}

}  // namespace grodlin::interboard
