// A TCP connection over the loopback address, as a board that accepted a caller holds it: the
// tests' stand-in for a telnet caller's socket.
#pragma once

namespace grodlin::testing {

// Connects a fresh client to a listener of its own on 127.0.0.1 and accepts it. doorEnd is the
// accepted end (the one a board hands the door), clientEnd the caller's; both close on exec.
// False, with both -1, when any step fails.
bool loopbackConnection(int& doorEnd, int& clientEnd);

}  // namespace grodlin::testing
