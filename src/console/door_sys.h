// The drop file DOOR.SYS, in its 52-line form and the older 31-line one. The lines the door reads:
//    1 port ("COM0:" local, "COM1:" and up remote)   4 node number
//   10 caller's full name                           11 caller's city ("calling from")
//   15 security level                               18 seconds left
//   19 minutes left                                 20 graphics ("NG" none; "GR", "7E" ANSI)
//   36 caller's alias (52-line form only)
// The board's name is not in it; the sysop's settings give it, and the city when line 11 is empty.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/drop_file.h"

namespace grodlin {

struct DoorSys {
  std::string port;
  std::string node;
  std::string fullName;
  std::string city;
  std::string securityLevel;
  std::string secondsLeft;
  std::string minutesLeft;
  std::string graphics;
  std::string alias;
};

// Picks the lines the door reads out of the bytes of a DOOR.SYS.
DoorSys parseDoorSys(std::string_view bytes);

// The caller's port from line 1: 0 for COM1 ("COM1:", "com1", a bare "1"), and so on; -1 for a
// local call ("COM0:", an empty line or anything that names no port).
int doorSysPort(std::string_view portLine);

// Sets the door values. The caller's name is line 10, or the alias when line 10 is empty; the
// minutes are line 19, or line 18's seconds in whole minutes when line 19 is not a number; any
// graphics but "NG" is ANSI. Ports above COM4 count as COM4.
void applyDoorSys(Console& c, const DoorSys& drop, const DropSettings& settings);

}  // namespace grodlin
