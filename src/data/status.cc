// Placeholder until the status screens are built.
#include "data/status.h"

namespace grodlin {

void showStatus(Game& g, const ManagerRecord& record) { writeLine(g.console, 11, "Status of " + record.name); }
void showRoster(Game& g) { writeLine(g.console, 11, "The roster is not open yet."); }
void examineManager(Game&) {}

}  // namespace grodlin
