// Placeholder until the bulletin is built.
#include "data/bulletin.h"

namespace grodlin {

void showBulletin(Game& g) { writeLine(g.console, 11, "There is no bulletin board yet."); }
void writeBulletin(Game&) {}
void bulletinMenu(Game&) {}

}  // namespace grodlin
