// The floor grodlin-sysop is measured against: a program that does the least any command could
// do. It reads the league file whole, writes the command's output bytes to standard output in one
// write, and, for a command that writes a file (the league after a change, a bulletin), writes
// that file's bytes in one write into a new file, flushes it and renames it over the file, as
// the tool's own durable writes do.
//
//   sysop-floor LEAGUE OUTPUT [FILE-BYTES TARGET]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string readWhole(const char* path) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) return {};
  struct stat st {};
  ::fstat(fd, &st);
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

bool writeAll(int fd, const std::string& bytes) {
  return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: sysop-floor LEAGUE OUTPUT [FILE-BYTES TARGET]\n");
    return 2;
  }
  std::string league = readWhole(argv[1]);
  std::string output = readWhole(argv[2]);
  if (!output.empty() && !writeAll(1, output)) return 1;
  if (argc == 5) {
    std::string bytes = readWhole(argv[3]);
    std::string temp = std::string(argv[4]) + ".floor";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || !writeAll(fd, bytes) || ::fdatasync(fd) != 0 || ::close(fd) != 0) return 1;
    if (::rename(temp.c_str(), argv[4]) != 0) return 1;
  }
  (void)league;
  return 0;
}
