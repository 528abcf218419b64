// The drop file DOOR32.SYS, as boards that hand a door its caller's line write it (11 lines):
//    1 comm type (0 local or standard streams, 1 serial, 2 telnet)
//    2 the inherited handle of the caller's line     3 baud rate
//    4 board software                                5 user record number
//    6 caller's real name                            7 caller's alias (the name boards give doors)
//    8 security level                                9 minutes left
//   10 emulation (0 plain ASCII, 1 and up ANSI)     11 node number
// The board's name and the caller's city are not in it; the sysop's settings give them.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/drop_file.h"

namespace grodlin {

struct Door32Sys {
  std::string commType;
  std::string handle;
  std::string baudRate;
  std::string boardSoftware;
  std::string userRecord;
  std::string realName;
  std::string alias;
  std::string securityLevel;
  std::string minutesLeft;
  std::string emulation;
  std::string node;
};

// Splits the bytes of a DOOR32.SYS into its lines.
Door32Sys parseDoor32Sys(std::string_view bytes);

// Sets the door values: always a remote call (comm type 0 is a caller on standard input and
// output), with commType, lineHandle and emulation as the file gives them (-1 for a handle or
// emulation that is not a number). The caller's name is the alias, or the real name when the alias
// is empty; settings.realName turns that order round.
void applyDoor32Sys(Console& c, const Door32Sys& drop, const DropSettings& settings);

}  // namespace grodlin
