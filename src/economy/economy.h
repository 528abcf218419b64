// Where money is spent and won: the shops, the hospital, the Manager's Club and the lottery.
#pragma once

#include "entrance/game.h"

namespace grodlin {

void contractShop(Game& g);
void holdShop(Game& g);
void hospital(Game& g);
void managersClub(Game& g);
void lottery(Game& g);

}  // namespace grodlin
