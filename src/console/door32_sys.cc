/*
 * Reads DOOR32.SYS in two steps: the parser only sorts the lines into text fields, and the apply
 * step turns them into door values. Numbers that cannot be read get fallbacks there, so a short
 * file still yields a complete set.
 */
#include "console/door32_sys.h"

#include <algorithm>


namespace grodlin {

Door32Sys parseDoor32Sys(std::string_view bytes) {
  std::vector<std::string> lines = dropFileLines(bytes, 11);
  Door32Sys d;
  // The pointers stand in file order, one for each of the 11 lines asked for above, so the index
  // below stays in bounds.
  std::string* fields[] = {&d.commType,   &d.handle,        &d.baudRate,    &d.boardSoftware,
                           &d.userRecord, &d.realName,      &d.alias,       &d.securityLevel,
                           &d.minutesLeft, &d.emulation,    &d.node};
  for (std::size_t i = 0; i < lines.size(); ++i) *fields[i] = std::move(lines[i]);
  return d;
}

void applyDoor32Sys(Console& c, const Door32Sys& d, const DropSettings& settings) {
  std::string alias = callerNameOf(d.alias), real = callerNameOf(d.realName);
  if (settings.realName) std::swap(alias, real);
  c.callerName = alias.empty() ? real : alias;
  c.boardName = upperText(dropFileText(settings.boardName.value_or(std::string(defaultBoardName))));
  c.callerCity = dropFileText(settings.city.value_or(std::string(defaultCity)));
  c.securityLevel = static_cast<uint16_t>(wholeNumber(d.securityLevel, UINT16_MAX));
  c.minutesLeft = minutesGiven(d.minutesLeft);
  c.emulation = std::max(signedNumber(d.emulation).value_or(-1), -1);
  // Only a plain 0 turns ANSI off: an unreadable emulation became -1 above and so counts as ANSI.
  c.ansiMode = c.emulation != 0;
  c.localMode = false;
  c.comPort = 0;
  c.commType = signedNumber(d.commType).value_or(0);
  c.lineHandle = std::max(signedNumber(d.handle).value_or(-1), -1);
  if (std::string node = nodeText(d.node); !node.empty()) c.node = node;
}

}  // namespace grodlin
