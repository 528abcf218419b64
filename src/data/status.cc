// The status screen of one manager, the roster of the manager file, and the paid look at another
// manager's status.
#include "data/status.h"

#include <string>
#include <string_view>

#include "base/text.h"
#include "data/manager_file.h"

namespace grodlin {
namespace {

// The name of a catalogue entry; an index outside the table reads as the starting entry.
std::string_view entryName(const Catalogue& catalogue, int16_t index) {
  if (index < firstGoods || index > rankedOpponentSlot) index = firstGoods;
  return catalogue[static_cast<std::size_t>(index)].name;
}

// Label (colour 3, 31 characters) and separator (colour 14) of a status line.
void writeLabel(Console& c, std::string_view label, std::string_view separator) {
  writeText(c, 3, label);
  writeText(c, 14, separator);
}

void statusLine(Console& c, std::string_view label, std::string_view separator, std::string_view value) {
  writeLabel(c, label, separator);
  writeLine(c, 11, value);
}

// A line whose value came from the record: a name written by whatever program wrote the file.
void statusNameLine(Console& c, std::string_view label, std::string_view name) {
  writeLabel(c, label, ":  ");
  writeOutsideLine(c, 11, name);
}

void statusLine(Console& c, std::string_view label, int16_t value) {
  statusLine(c, label, ":  ", intToText(value));
}

// The blinking hit points, then the full count of the level in brackets.
void hitPointsLine(Console& c, const ManagerRecord& r) {
  writeLabel(c, "Hit points remaining(total)    ", ":  ");
  writeStyledText(c, 0, 9, true, intToText(r.hitPoints));
  writeText(c, 14, " (");
  writeText(c, 3, intToText(wrap16(r.contender * 10L)));
  writeLine(c, 14, ")");
}

// The number right-aligned in three characters (wider numbers stand as they are).
std::string rightAligned3(int16_t n) {
  std::string text = intToText(n);
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  return text;
}

void rosterLine(Console& c, int16_t position, const ManagerRecord& r) {
  writeText(c, 3, "Rank");
  writeText(c, 15, ":");
  writeText(c, 11, rightAligned3(r.rank));
  writeText(c, 3, "  Contender #");
  writeText(c, 15, ":");
  writeText(c, 11, rightAligned3(r.contender));
  writeText(c, 3, "  Manager #");
  writeText(c, 11, rightAligned3(position));
  writeText(c, 3, "  Manager Name");
  writeText(c, 15, ": ");
  writeOutsideLine(c, 3, r.name);
}

// The manager number to examine; a negative answer is asked again, anything not a number is 0.
int16_t askManagerNumber(Console& c) {
  for (;;) {
    writeText(c, 11, "Enter number of Manager to examine ");
    writeText(c, 3, ": ");
    int16_t number = textToInt(readLine(c, 3));
    if (number >= 0) return number;
  }
}

bool confirmFee(Console& c, double fee) {
  newLine(c);
  writeText(c, 3, "Are you aware of the fact that it'll cost you $");
  writeText(c, 11, moneyText(fee));
  writeText(c, 14, " [");
  writeText(c, 10, "Y");
  writeText(c, 3, "/");
  writeText(c, 12, "N");
  writeText(c, 14, "] ");
  writeText(c, 15, ": ");
  return pickKey(c, "YN") == 'Y';
}

}  // namespace

void showStatus(Game& g, const ManagerRecord& r) {
  Console& c = g.console;
  clearScreen(c);
  statusNameLine(c, "Manager' name                  ", r.name);
  statusLine(c, "Manager #                      ", r.managerNumber);
  statusLine(c, "Contender #                    ", r.contender);
  statusLine(c, "Rank                           ", ":  #", intToText(r.rank));
  statusLine(c, "Grodler's Name                 ", ":  ", entryName(g.contractCatalogue, r.contractIndex));
  statusLine(c, "Finishing Hold                 ", ":  ", entryName(g.holdCatalogue, r.holdIndex));
  statusLine(c, "Fight(s) left                  ", r.fightsLeft);
  statusLine(c, "Money in pocket                ", ":  $", moneyWithThousands(r.pocketMoney));
  statusLine(c, "Money in locker                ", ":  $", moneyWithThousands(r.lockerMoney));
  statusLine(c, "# of plays left today          ", wrap16(r.playsLeft - 1L));
  statusLine(c, "Manager Cheats left            ", r.cheatsLeft);
  statusLine(c, "Referee distractions left      ", r.distractionsLeft);
  statusLine(c, "Opponents Left until next level", r.opponentsLeft);
  statusLine(c, "User Fights Left today         ", r.userFightsLeft);
  hitPointsLine(c, r);
  statusNameLine(c, "Last Manager pinned by         ", r.lastPinnedBy);
}

void showRoster(Game& g) {
  Console& c = g.console;
  clearScreen(c);
  writeText(c, 11, std::string(30, ' ') + "-->> ");
  writeText(c, 14, " Grodlin ");
  writeLine(c, 11, " <<--");
  writeCentredLine(c, 15, "Roster of Active Managers");
  newLine(c);
  // The count in memory is as old as the last look at the file: another node may have added
  // managers since, deleted some, or a championship there deleted the file. The roster is the
  // league as one read under the lock finds it, shown after the lock is let go.
  LeagueImage league = readLeague(*g.disk, g.dataDir);
  g.managerCount = held(league.records.size());
  for (int i = 1; i <= g.managerCount; ++i)
    rosterLine(c, static_cast<int16_t>(i), decodeManager(league.records[static_cast<std::size_t>(i - 1)]));
}

void examineManager(Game& g) {
  Console& c = g.console;
  double fee = g.currentManager.contender * 10.0;
  if (g.currentManager.pocketMoney < fee) {
    writeLine(c, 11, "You can't afford to do that!");
    return;
  }
  clearScreen(c);
  showRoster(g);
  newLine(c);
  int16_t number = askManagerNumber(c);
  // The record is read as soon as its number is given, from the file as it is then, and not
  // after the wait for the caller's yes: by then another node may have moved or deleted it.
  countManagers(g);
  if (number == 0 || number > g.managerCount) {
    writeLine(c, 11, "Aborted.");
    return;
  }
  ManagerRecord examined;
  readManager(g, number, examined);
  if (!confirmFee(c, fee)) return;
  writeLine(c, 14, "Yes");
  newLine(c);
  // A copy with the allowances of his next entrance; it is never written back.
  resetForEntrance(examined);
  clearScreen(c);
  showStatus(g, examined);
  g.currentManager.pocketMoney -= fee;
}

}  // namespace grodlin
