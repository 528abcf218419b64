// Placeholder until the shops, the hospital, the club and the lottery are built.
#include "economy/economy.h"

namespace grodlin {

void contractShop(Game&) {}
void holdShop(Game&) {}
void hospital(Game&) {}
void managersClub(Game&) {}
void lottery(Game& g) { writeLine(g.console, 11, "The lottery is not open yet."); }

}  // namespace grodlin
