// A caller on a serial device (a modem or a null-modem cable): the device named by GRODLIN_LINE, or
// the serial descriptor a board hands over in DOOR32.SYS (comm type 1). The line is raw and
// watches its carrier: a dropped DCD is a hang-up. On Windows the device is a COM port (COM1,
// \\.\COM10) and the carrier its RLSD signal.
#pragma once

#include <string>

namespace grodlin {

// Opens the device for the call; -1 with the reason ("cannot open: ...", "not a serial device")
// when it cannot be used.
int openSerialDevice(const std::string& path, std::string& reason);

// Puts an open serial line in raw mode with its carrier watched (noted first, to be put back).
void takeSerialLine(int fd);

// True when the line reports its carrier (DCD) down. A line that cannot say (a pseudo-terminal)
// never reports it down.
bool carrierDropped(int fd);

}  // namespace grodlin
