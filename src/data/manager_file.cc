// Placeholder until the manager file is built.
#include "data/manager_file.h"

namespace grodlin {

void countManagers(Game& g) { g.managerCount = 0; }
void readManager(Game&, int16_t, ManagerRecord&) {}
void writeManager(Game&, ManagerRecord&) {}
void findOrCreateManager(Game& g) { g.currentManager.name = g.console.callerName.substr(0, 25); }
void initNewManager(Game&, int16_t) {}
void resetForEntrance(ManagerRecord&) {}
void rerankManagers(Game&) {}
void restartManager(Game&) {}
void deleteManagerFile(Game&) {}

}  // namespace grodlin
