/*
 * Builds both ends of a TCP connection in one thread, with a listener that lives no longer than
 * the call.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace grodlin::testing {

bool loopbackConnection(int& doorEnd, int& clientEnd) {
  doorEnd = clientEnd = -1;
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  auto* any = reinterpret_cast<sockaddr*>(&addr);
  // Port 0 lets the system pick a free one, and getsockname puts it into addr for connect.
  if (::bind(listener, any, sizeof addr) == 0 && ::listen(listener, 1) == 0 && ::getsockname(listener, any, &size) == 0) {
    clientEnd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The listen backlog completes the connection, so connect returns before accept4 runs.
    if (clientEnd >= 0 && ::connect(clientEnd, any, sizeof addr) == 0)
      doorEnd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  ::close(listener);
  if (doorEnd >= 0) return true;
  if (clientEnd >= 0) ::close(clientEnd);
  clientEnd = -1;
  return false;
}

}  // namespace grodlin::testing
