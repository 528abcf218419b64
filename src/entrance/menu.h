// The main menu: the command loop, the menu screen, the instructions and the money commands.
#pragma once

#include "entrance/game.h"

namespace grodlin {

void commandLoop(Game& g);
void showMenu(Game& g);
void showInstructions(Game& g);
void depositAll(Game& g);
void withdrawAll(Game& g);
// The minutes left and, when few remain, the blinking warning (the prompt and every bout turn).
void showTimeRemaining(Console& c);

}  // namespace grodlin
