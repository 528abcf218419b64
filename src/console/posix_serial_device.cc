/*
 * Opens a serial device, switches it to raw mode with help from terminal_modes.h, and reads its
 * carrier bit.
 */
#include "console/serial_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/terminal_modes.h"

namespace grodlin {

int openSerialDevice(const std::string& path, std::string& reason) {
  // O_NONBLOCK keeps open from waiting for a carrier; O_NOCTTY keeps the device from becoming the
  // controlling terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::string("cannot open: ") + std::strerror(errno);
    return -1;
  }
  if (!isatty(fd)) {
    ::close(fd);
    reason = "not a serial device";
    return -1;
  }
  return fd;
}

void takeSerialLine(int fd) {
  if (remember(fd)) makeRaw(fd, true);
}

bool carrierDropped(int fd) {
  int bits = 0;
  return fd >= 0 && ioctl(fd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR);
}

}  // namespace grodlin
