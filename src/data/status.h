// Read-only views of the manager file: the status screen, the roster, and the paid examination.
#pragma once

#include "data/game.h"

namespace grodlin {

void showStatus(Game& g, const ManagerRecord& record);
void showRoster(Game& g);
void examineManager(Game& g);

}  // namespace grodlin
