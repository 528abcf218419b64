// Placeholder until the hall of fame and the match log are built.
#include "data/history.h"

namespace grodlin {

void appendMatchLog(Game&, bool, std::string_view, std::string_view) {}
void recordChampion(Game&, std::string_view) {}
void showMatchResults(Game& g) { writeLine(g.console, 11, "No match results yet."); }
void showHallOfFame(Game& g) { writeLine(g.console, 11, "The hall of fame is not open yet."); }

}  // namespace grodlin
