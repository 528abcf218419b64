// Times a program from its start to the first byte it writes, as a caller waits for it, and reads
// its peak memory where it waits for a key. The program's standard input and output are pipes;
// its standard error goes to /dev/null.
//
//   first-byte [--menu TEXT] COMMAND [ARG ...]
//
// Prints "MICROSECONDS KILOBYTES": the time from just before the program is started (the fork and
// exec included, as a board pays them) to the first byte read from its output, and its peak
// resident memory (VmHWM). With --menu, the program is answered as a caller would answer it
// (a blank for "Press any key", N for a yes-or-no question) until TEXT has come and the output has
// then been quiet for a fifth of a second; the peak is read there, while it waits for a key.
// Without --menu, or when the program has already ended, the peak is the finished program's own
// (getrusage's maxrss, the same high-water mark). Then its input is closed and it is reaped. A
// TEXT that never came within 30 seconds is a failure (exit 1).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

extern char** environ;

namespace {

long long nowMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// VmHWM of a running process in kilobytes, or -1 when it cannot be read.
long peakOf(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kb;
}

// Reads what is there within ms milliseconds into out, its colours and cursor moves (ANSI escape
// sequences) left out; false at the end of the output.
bool readSome(int fd, std::string& out, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return true;
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  static bool inEscape = false;
  for (ssize_t i = 0; i < n; ++i) {
    char c = buffer[i];
    if (c == '\x1b') inEscape = true;
    else if (!inEscape) out += c;
    else if (c != '[' && (c < '0' || c > '9') && c != ';') inEscape = false;
  }
  if (out.empty()) out += ' ';  // a first screen of escape sequences alone is still a first byte
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const char* menu = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--menu") == 0) {
    menu = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: first-byte [--menu TEXT] COMMAND [ARG ...]\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  long long start = nowMicroseconds();
  if (posix_spawnp(&pid, argv[first], &actions, nullptr, argv + first, environ) != 0) {
    std::fprintf(stderr, "first-byte: cannot start %s\n", argv[first]);
    return 1;
  }
  ::close(in[0]);
  ::close(out[1]);
  std::string seen;
  bool open = true;
  while (open && seen.empty()) open = readSome(out[0], seen, -1);
  long long firstByte = nowMicroseconds() - start;

  long peak = -1;
  if (menu != nullptr && open) {
    // The caller's side of the conversation: each prompt answered once the output has paused
    // after it (the game may drop keys typed ahead of a question), and again after a silence.
    std::size_t answered = 0;
    int quiet = 0;
    long long deadline = nowMicroseconds() + 30000000;
    while (open && nowMicroseconds() < deadline) {
      std::size_t size = seen.size();
      open = readSome(out[0], seen, 50);
      quiet = seen.size() == size ? quiet + 1 : 0;
      if (quiet == 0) continue;
      if (quiet >= 4 && seen.find(menu, answered) != std::string::npos) {
        peak = peakOf(pid);
        break;
      }
      std::size_t key = seen.rfind("Press any key"), question = seen.rfind("(Y or N)");
      std::size_t prompt = key == std::string::npos ? question
                           : question == std::string::npos ? key : std::max(key, question);
      if (prompt == std::string::npos || (prompt < answered && quiet % 30 != 0)) continue;
      if (::write(in[1], prompt == key ? " " : "n", 1) != 1) break;
      answered = prompt + 1;
    }
  }
  ::close(in[1]);
  while (open) open = readSome(out[0], seen, -1);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (menu != nullptr && peak < 0 && WIFEXITED(status) && seen.find(menu) == std::string::npos) {
    std::fprintf(stderr, "first-byte: \"%s\" never came\n", menu);
    return 1;
  }
  if (peak < 0) peak = usage.ru_maxrss;
  std::printf("%lld %ld\n", firstByte, peak);
  return 0;
}
