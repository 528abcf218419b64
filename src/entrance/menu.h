// The main menu: the command loop, the menu screen, the instructions and the money commands.
#pragma once

#include "data/game.h"

namespace grodlin {

void commandLoop(Game& g);
void showMenu(Game& g);
void showInstructions(Game& g);
void depositAll(Game& g);
void withdrawAll(Game& g);

}  // namespace grodlin
