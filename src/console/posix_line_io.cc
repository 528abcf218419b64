/*
 * Writes bytes to a descriptor within a stall bound, and answers what kind of descriptor it is
 * given. writeAll tries write first: a non-blocking descriptor that refuses sends it to
 * waitWritable, while a blocked write is cut short by the timer of line_signals.h. Both return
 * early on a hang-up signal when stopAtHangUp is set. The descriptor tests keep no state and
 * answer false for a negative or closed descriptor.
 */
#include "console/line_io.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "console/line_signals.h"
#include "console/local_screen.h"

namespace grodlin {
namespace {

enum class Writable { ready, timedOut, failed, signalled };

// Waits until fd takes bytes, the deadline passes, the descriptor fails, the caller's input
// (inputFd) ends, or a hang-up signal comes.
Writable waitWritable(int fd, long deadlineMs, bool stopAtHangUp, int inputFd) {
  for (;;) {
    long left = deadlineMs - nowMs();
    if (left <= 0) return Writable::timedOut;
    int wake = wakeDescriptor();
    // poll skips a negative descriptor, so a missing inputFd or wake pipe needs no case of its
    // own.
    pollfd fds[3] = {{fd, POLLOUT, 0}, {inputFd, POLLRDHUP, 0}, {wake, POLLIN, 0}};
    int n = ::poll(fds, 3, static_cast<int>(left));
    if (stopAtHangUp && hangUpSignalled()) return Writable::signalled;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Writable::failed;
    }
    // Looked at before POLLOUT: a pipe whose reader has gone can report both.
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Writable::failed;
    if (fds[0].revents & POLLOUT) return Writable::ready;
    if (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return Writable::failed;
    // An undrained byte would make the next poll return at once, again and again.
    if (fds[2].revents & POLLIN) drainWakePipe();
  }
}

struct stat statOf(int fd) {
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0) st.st_mode = 0;
  return st;
}

}  // namespace

bool accessible(int fd, bool forWriting) {
  if (fd < 0) return false;
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return false;
  int mode = flags & O_ACCMODE;
  // The access mode is a value, not a set of bits: O_RDONLY is 0 on Linux, so only a comparison
  // finds it.
  return mode == O_RDWR || mode == (forWriting ? O_WRONLY : O_RDONLY);
}

bool sameFile(int a, int b) {
  struct stat sa{}, sb{};
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isTerminalLine(int fd) { return fd >= 0 && isatty(fd); }

bool writesBlock(int fd) {
  int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
  return flags != -1 && !(flags & O_NONBLOCK);
}

bool screenLocaleIsUtf8() {
  return localeIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

bool isSocket(int fd) { return S_ISSOCK(statOf(fd).st_mode); }
bool isCharacterDevice(int fd) { return S_ISCHR(statOf(fd).st_mode); }
bool isRegularFile(int fd) { return S_ISREG(statOf(fd).st_mode); }

bool isTcpSocket(int fd) {
  int type = 0, domain = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
  size = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0) return false;
  return domain == AF_INET || domain == AF_INET6;
}

Sent writeAll(int fd, std::string_view bytes, const WriteBound& bound, long& writeCalls, int& error) {
  std::size_t done = 0;
  // The bound is on silence, not on the whole write: with stallMs 5000, bytes taken after 4 s
  // allow 5 s more. hangUpDeadlineMs shortens it once a hang-up has come.
  long deadline = std::min(nowMs() + bound.stallMs, hangUpDeadlineMs());
  while (done < bytes.size()) {
    long left = deadline - nowMs();
    if (left <= 0) return Sent::stalled;
    bool timed = bound.blocking && armWriteTimer(left);
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Kept because disarmWriteTimer may change errno.
    int saved = errno;
    if (timed) disarmWriteTimer();
    ++writeCalls;
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = std::min(nowMs() + bound.stallMs, hangUpDeadlineMs());
      continue;
    }
    if (n < 0 && saved == EINTR) {  // a hang-up signal, or the timer at the bound
      if (bound.stopAtHangUp && hangUpSignalled()) return Sent::hungUp;
      continue;
    }
    if (n < 0 && (saved == EAGAIN || saved == EWOULDBLOCK)) {
      Writable w = waitWritable(fd, deadline, bound.stopAtHangUp, bound.inputFd);
      if (w == Writable::ready) continue;
      if (w == Writable::timedOut) return Sent::stalled;
      if (w == Writable::signalled) return Sent::hungUp;
      error = EIO;
      return Sent::failed;
    }
    // A write that returns 0 sets no errno, so it is reported as EIO.
    error = n < 0 ? saved : EIO;
    return Sent::failed;
  }
  return Sent::all;
}

}  // namespace grodlin
