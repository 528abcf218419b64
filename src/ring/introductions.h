// The ring announcer's introductions before a ranked or grudge match: the caller's grodler in
// the near corner, then the opponent in the corner to the left.
#pragma once

#include <string_view>

#include "data/game.h"

namespace grodlin {

// The caller's grodler, from "Introooooooducing......" to his name; hereIs is the text before
// the name, said with a pause of pauseMs before it. Ends with pressAnyKey and clearScreen.
void introduceCallersGrodler(Game& g, std::string_view hereIs, int pauseMs);
// The opponent's corner: the colour of his trunks and his weight.
void introduceOpponentsCorner(Game& g, std::string_view trunks);

}  // namespace grodlin
