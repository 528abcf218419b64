#include "console/drop_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "console/files.h"
#include "console/program_end.h"
#include "console/text.h"

namespace grodlin {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string upper(std::string_view text) {
  std::string out;
  for (char ch : text) out += upperCase(ch);
  return out;
}

// The file's bytes up to dropFileMaxBytes; false when it cannot be opened or read.
bool readBytes(const std::filesystem::path& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.resize(dropFileMaxBytes);
  std::size_t have = 0;
  bool ok = true;
  while (have < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(have);
  return ok;
}

// The directory as given, without one trailing backslash or slash ("/" stays "/").
std::string withoutTrailingSeparator(std::string_view directory) {
  if (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/'))
    directory.remove_suffix(1);
  return std::string(directory);
}

bool canEnter(const std::string& directory) {
  std::error_code ec;
  return std::filesystem::is_directory(directory, ec) && ::access(directory.c_str(), X_OK) == 0;
}

}  // namespace

DropFile parseDropFile(std::string_view bytes) {
  DropFile d;
  std::string* fields[] = {&d.boardName,   &d.sysopFirstName,  &d.sysopLastName,  &d.comPort, &d.baudLine,
                           &d.networkType, &d.callerFirstName, &d.callerLastName, &d.callerCity,
                           &d.graphics,    &d.securityLevel,   &d.minutesLeft,    &d.fossilFlag};
  bytes = bytes.substr(0, std::min(bytes.find('\x1a'), dropFileMaxBytes));
  for (std::string* field : fields) {
    if (bytes.empty()) break;
    std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    *field = text.substr(0, std::min(text.size(), dropFileLineLength));
  }
  return d;
}

int portNumber(std::string_view portLine) {
  std::string port = upper(trimmed(portLine));
  std::string_view digits = port;
  if (digits.starts_with("COM")) digits.remove_prefix(3);
  if (digits.ends_with(':')) digits.remove_suffix(1);
  if (digits.size() != 1 || digits[0] < '1' || digits[0] > '4') return -1;
  return digits[0] - '1';
}

long wholeNumber(std::string_view text, long limit) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  long value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') break;
    value = std::min(limit, value * 10 + (ch - '0'));
  }
  return value;
}

void applyDropFile(Console& c, const DropFile& d) {
  std::string name(trimmed(d.callerFirstName));
  std::string_view last = trimmed(d.callerLastName);
  if (!last.empty()) name += " " + std::string(last);
  c.callerName = cutTo(properCase(name), 35);
  c.boardName = upper(d.boardName);
  c.callerCity = d.callerCity;
  c.securityLevel = static_cast<uint16_t>(wholeNumber(d.securityLevel, UINT16_MAX));
  c.minutesLeft = static_cast<int16_t>(wholeNumber(d.minutesLeft, INT16_MAX));
  c.ansiMode = trimmed(d.graphics) != "0";
  int port = portNumber(d.comPort);
  c.localMode = port < 0;
  c.comPort = std::max(port, 0);
}

void readDropFile(Console& c, char node, std::string_view directory) {
  std::string dir = withoutTrailingSeparator(directory);
  if (!dir.empty() && !canEnter(dir)) endProgram(exitDirectoryError);
  std::string name = "dorinfo";
  name += node;
  name += ".def";
  std::string bytes;
  if (!readBytes(findFile(dir.empty() ? "." : dir, name), bytes)) endProgram(exitDropFileMissing);
  applyDropFile(c, parseDropFile(bytes));
}

}  // namespace grodlin
