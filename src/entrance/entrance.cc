// Placeholder: a small demo of the console layer until the entrance is built.
#include "entrance/entrance.h"

#include "console/drop_file.h"
#include "console/program_end.h"
#include "console/text.h"

namespace grodlin {

void runEntrance(Game& g, const std::vector<std::string>& args) {
  Console& c = g.console;
  char node = args.size() == 2 && !args[1].empty() ? args[1][0] : '1';
  readDropFile(c, node, args.empty() ? "" : args[0]);
  if (!startSerial(c)) endProgram(exitNormal);
  clearScreen(c);
  writeCentredLine(c, 15, "Welcome to");
  writeCentredLine(c, 14, "Version 1.5");
  writeText(c, 3, "Caller ");
  writeLine(c, 11, c.callerName);
  std::string name = readLine(c, 20);
  writeLine(c, 11, "You typed " + name);
  pressAnyKey(c);
  leaveArena(g);
}

void leaveArena(Game& g) {
  stopSerial(g.console);
  endProgram(exitNormal);
}

void showTitle(Game&) {}
void countEntrance(Game&) {}
void openArena(Game&) {}
void sinceLastVisit(Game&, const std::string&) {}
bool askYesOrNo(Game&, std::string_view) { return false; }

}  // namespace grodlin
