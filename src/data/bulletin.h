// The update bulletin "bulletin.gbl": shown at every entrance, written from the main menu.
#pragma once

#include "data/game.h"

namespace grodlin {

void showBulletin(Game& g);
void writeBulletin(Game& g);
void bulletinMenu(Game& g);

}  // namespace grodlin
