#include "console/terminal_modes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

namespace grodlin {
namespace {

// Outside any object, so that a signal handler can reach it.
struct SavedLine {
  int fd = -1;
  bool hasMode = false;
  termios mode{};
  int flags = -1;
  dev_t device = 0;  // the terminal the descriptor reaches (st_rdev), when it is one
};
constexpr int maxSaved = 8;
SavedLine savedLines[maxSaved];
volatile sig_atomic_t savedCount = 0;

void putBack(const SavedLine& s) {
  if (s.hasMode) tcsetattr(s.fd, TCSANOW, &s.mode);
  if (s.flags != -1) fcntl(s.fd, F_SETFL, s.flags);
}

}  // namespace

bool remember(int fd) {
  if (fd < 0) return false;
  for (int i = 0; i < savedCount; ++i)
    if (savedLines[i].fd == fd) return true;
  if (savedCount >= maxSaved) return false;
  SavedLine& s = savedLines[savedCount];
  s.fd = fd;
  s.hasMode = tcgetattr(fd, &s.mode) == 0;
  s.flags = fcntl(fd, F_GETFL);
  struct stat st {};
  s.device = s.hasMode && fstat(fd, &st) == 0 ? st.st_rdev : 0;
  // Another descriptor of the same terminal, noted earlier, may have switched it to raw mode
  // since: the mode it was found in is the one noted first.
  for (int i = 0; i < savedCount; ++i)
    if (s.hasMode && savedLines[i].hasMode && savedLines[i].device == s.device) s.mode = savedLines[i].mode;
  savedCount = savedCount + 1;
  return true;
}

void forget(int fd) {
  for (int i = 0; i < savedCount; ++i) {
    if (savedLines[i].fd != fd) continue;
    putBack(savedLines[i]);
    savedLines[i] = savedLines[savedCount - 1];
    savedCount = savedCount - 1;
    return;
  }
}

void makeRaw(int fd, bool watchCarrier) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  if (watchCarrier) t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CLOCAL)) | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

void restoreTerminals() {
  for (int i = 0; i < savedCount; ++i) putBack(savedLines[i]);
}

}  // namespace grodlin
