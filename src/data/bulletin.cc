// The update bulletin "bulletin.gbl": a header line naming the writer, an empty line and the four
// lines he typed, each ended by CR LF. A new bulletin replaces the old one whole.
#include "data/bulletin.h"

#include <array>
#include <string>

#include "storage/files.h"
#include "base/text.h"

namespace grodlin {
namespace {

constexpr const char* bulletinFileName = "bulletin.gbl";
constexpr int bulletinLineLength = 75;

using BulletinLines = std::array<std::string, 4>;

BulletinLines readBulletinLines(Console& c) {
  BulletinLines lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    writeText(c, 11, intToText(static_cast<int16_t>(i + 1)));
    writeText(c, 14, ":");
    setColour(c, 15);
    lines[i] = readLine(c, bulletinLineLength);
  }
  return lines;
}

// The whole file; it replaces the old one in one step, so a reader on another node sees either.
// The typed lines hold printable characters only; the name from the record is made so too.
void saveBulletin(Game& g, const BulletinLines& lines) {
  std::string contents = "Grodlin Update by:  " + withoutControlBytes(g.currentManager.name) + "\r\n\r\n";
  for (const std::string& line : lines) contents += line + "\r\n";
  replaceTextFile(*g.disk, g.dataDir, bulletinFileName, contents);
}

// True when the bulletin opens for reading; a file that is missing or that this user may not
// read counts as no bulletin at all. One that is not a regular file of its own (a link, a FIFO, a
// folder) ends the program naming it.
bool bulletinOpens(const Game& g) { return opensForReading(*g.disk, g.dataDir, bulletinFileName, true); }

void showOptions(Console& c) {
  clearScreen(c);
  writeLine(c, 9, "The Grodlin Update:");
  newLine(c);
  writeLine(c, 3, "Options: ");
  constexpr std::array<std::array<std::string_view, 2>, 3> options{{
      {"V", " View Grodlin Update"}, {"W", " Write Grodlin message"}, {"Q", " Quit"}}};
  for (const auto& option : options) {
    writeText(c, 11, " [");
    writeText(c, 9, option[0]);
    writeText(c, 11, "]");
    writeLine(c, 3, option[1]);
  }
}

char askOption(Console& c) {
  newLine(c);
  writeText(c, 3, "Which ");
  writeText(c, 9, "(");
  writeText(c, 11, "V,W,Q,?");
  writeText(c, 9, ")");
  writeText(c, 14, " : ");
  return pickKey(c, "QVW?");
}

}  // namespace

void showBulletin(Game& g) {
  Console& c = g.console;
  newLine(c);
  clearScreen(c);
  if (bulletinOpens(g)) {
    newLine(c);
    showFile(c, *g.disk, g.dataDir, bulletinFileName);
  } else {
    for (int i = 0; i < 10; ++i) newLine(c);
    writeCentredLine(c, 11, "There is currently NO \"Grodlin update\" bulletin.");
    newLine(c);
  }
  pressAnyKey(c);
  clearScreen(c);
}

void writeBulletin(Game& g) {
  Console& c = g.console;
  newLine(c);
  writeLine(c, 11, "Enter four lines:");
  newLine(c);
  BulletinLines lines = readBulletinLines(c);
  if (askYesOrNo(c, "Is this okay? ", confirmationColours)) {
    writeLine(c, 14, "Yes");
    newLine(c);
    saveBulletin(g, lines);
    writeLine(c, 11, "Grodlin Update saved.");
  } else {
    writeLine(c, 14, "No");
    newLine(c);
    writeLine(c, 11, "Nothing saved.");
  }
}

void bulletinMenu(Game& g) {
  Console& c = g.console;
  char command = '?';
  while (command != 'Q') {
    newLine(c);
    if (command == '?') showOptions(c);
    command = askOption(c);
    if (command == 'V') {
      writeLine(c, 14, "V");
      newLine(c);
      showBulletin(g);
    } else if (command == 'W') {
      writeLine(c, 14, "W");
      newLine(c);
      writeBulletin(g);
    }
  }
  writeLine(c, 14, "Q");
  newLine(c);
}

}  // namespace grodlin
