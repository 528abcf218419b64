/*
 * Takes nine fields from fixed positions of DOOR.SYS and turns them into door values. The port
 * line alone decides between a local and a remote call, and the settings fill in what the file
 * lacks.
 */
#include "console/door_sys.h"

#include <algorithm>


namespace grodlin {
DoorSys parseDoorSys(std::string_view bytes) {
  // Asking for 52 lines makes the fixed indexes valid for a 31-line file too; its alias at index
  // 35 is then empty.
  std::vector<std::string> lines = dropFileLines(bytes, 52);
  DoorSys d;
  d.port = lines[0];
  d.node = lines[3];
  d.fullName = lines[9];
  d.city = lines[10];
  d.securityLevel = lines[14];
  d.secondsLeft = lines[17];
  d.minutesLeft = lines[18];
  d.graphics = lines[19];
  d.alias = lines[35];
  return d;
}

int doorSysPort(std::string_view portLine) {
  std::string port = upperText(trimmedBlanks(portLine));
  std::string_view digits = port;
  if (digits.starts_with("COM")) digits.remove_prefix(3);
  if (digits.ends_with(':')) digits.remove_suffix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return -1;
  // Ports count from 1 in the file and from 0 here: "COM2:" gives 1, and "COM0:" gives -1, the
  // local call.
  return static_cast<int>(wholeNumber(digits, 1000)) - 1;
}

void applyDoorSys(Console& c, const DoorSys& d, const DropSettings& settings) {
  std::string name = callerNameOf(d.fullName);
  c.callerName = name.empty() ? callerNameOf(d.alias) : name;
  c.boardName = upperText(dropFileText(settings.boardName.value_or(std::string(defaultBoardName))));
  c.callerCity = dropFileText(d.city);
  if (trimmedBlanks(c.callerCity).empty())
    c.callerCity = dropFileText(settings.city.value_or(std::string(defaultCity)));
  c.securityLevel = static_cast<uint16_t>(wholeNumber(d.securityLevel, UINT16_MAX));
  bool minutes = startsWithDigit(d.minutesLeft);
  // Seconds count only when the minutes line has no number: "3600" gives 60. The cap of INT16_MAX
  // * 60 keeps the quotient within int16_t.
  c.minutesLeft = minutes || !startsWithDigit(d.secondsLeft)
                      ? minutesGiven(d.minutesLeft)
                      : static_cast<int16_t>(wholeNumber(d.secondsLeft, INT16_MAX * 60L) / 60);
  c.ansiMode = upperText(trimmedBlanks(d.graphics)) != "NG";
  int port = doorSysPort(d.port);
  c.localMode = port < 0;
  c.comPort = std::clamp(port, 0, 3);
  c.commType = c.lineHandle = c.emulation = -1;
  if (std::string node = nodeText(d.node); !node.empty()) c.node = node;
}

}  // namespace grodlin
