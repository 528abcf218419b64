// Addresses and flow files of the BinkleyTerm-style outbound.
#include "interboard/ftn.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace grodlin::interboard {
namespace {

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

void pauseBriefly() {
  timespec ts{0, 100'000'000};
  ::nanosleep(&ts, nullptr);
}

// Takes the busy flag, waiting a second at most for a mailer's session to end: the league's
// lock is held meanwhile, and a later export or import tries again.
bool takeBusyFlag(const std::filesystem::path& flag) {
  for (int tries = 0; tries < 10; ++tries) {
    // O_EXCL makes the test and the creation one step, so two programs cannot both take the flag.
    int fd = ::open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      std::string pid = std::to_string(::getpid()) + "\n";
      ssize_t written = ::write(fd, pid.data(), pid.size());
      (void)written;
      ::close(fd);
      return true;
    }
    // Only a flag that already exists is worth waiting for; another error ends the tries at once.
    if (errno != EEXIST) return false;
    pauseBriefly();
  }
  return false;
}

// A flow file that does not exist yet reads as empty, and a carriage return at a line's end is
// ignored in the comparison.
bool listsFile(const std::filesystem::path& flow, const std::string& line) {
  std::ifstream in(flow);
  std::string entry;
  while (std::getline(in, entry)) {
    if (!entry.empty() && entry.back() == '\r') entry.pop_back();
    if (entry == line) return true;
  }
  return false;
}

bool appendLine(const std::filesystem::path& flow, const std::string& line) {
  int fd = ::open(flow.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string text = line + "\n";
  // A short write counts as failure, and the sync comes before success is reported because
  // exportPackets then clears the pending results.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fdatasync(fd) == 0;
  ::close(fd);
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

bool addToFlowFile(const std::filesystem::path& flow, const std::filesystem::path& file, std::string& problem) {
  std::error_code ec;
  std::filesystem::create_directories(flow.parent_path(), ec);
  std::filesystem::path flag = flow;
  // Replacing the extension gives every flavour of one destination the same flag.
  flag.replace_extension(".bsy");
  if (!takeBusyFlag(flag)) {
    problem = flag.string() + ": the mailer's busy flag stays taken";
    return false;
  }
  std::string line = "^" + std::filesystem::absolute(file).string();
  // Looking and appending both happen under the flag. An export repeated after a failure reuses
  // its sequence, so its packet's line may be here already.
  bool ok = listsFile(flow, line) || appendLine(flow, line);
  if (!ok) problem = flow.string() + ": " + std::strerror(errno);
  // Removed on failure too, since a flag left behind would block each later call for this
  // destination.
  std::filesystem::remove(flag, ec);
  return ok;
}

}  // namespace grodlin::interboard
