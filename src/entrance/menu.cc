// Placeholder until the main menu is built: one line, then the entrance goes on.
#include "entrance/menu.h"

namespace grodlin {

void commandLoop(Game& g) { writeLine(g.console, 11, "The main menu is not open yet."); }
void showMenu(Game& g) { writeLine(g.console, 11, "The menu is not open yet."); }
void showInstructions(Game& g) { writeLine(g.console, 11, "The instructions are not written yet."); }
void depositAll(Game&) {}
void withdrawAll(Game&) {}

}  // namespace grodlin
