// The inter-board league in the game: its configuration read at the start of an entrance, and the
// inter-board standings screen: a list of the league's boards, then the managers of the board the
// caller names, each paged as the match log is.
//
// The other boards' standings are read from the boards' file one packet at a time, as far as the
// screen needs: the list reads each packet's heading only, a board's page reads that board's
// packet alone. However many boards the league has and however large they are, the door holds at
// most one board's managers at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/game.h"
#include "interboard/state.h"

namespace grodlin {

// Reads the league folder's inter-board configuration into g.interboard. A bad file is told to
// the sysop (and Sysop.log) with the file, the key and the reason, and the local league plays alone.
void loadInterboardLeague(Game& g);

// One board of the league as the list shows it.
struct BoardEntry {
  int board = 0;
  bool own = false;   // this board, whose managers come from the league file
  LocalTime date;     // another board's: the date of its last standings
  uint32_t managers = 0;
};

// This board first, then every member whose standings are on file, by board number.
std::vector<BoardEntry> leagueBoards(Game& g);

// One board's managers: this board's from the league file as it is now, another member's from
// its last standings on file. None for a number that is neither this board nor a member with
// standings on file.
std::optional<interboard::BoardStandings> boardStandings(Game& g, int board);

// The list of boards, paged; it changes nothing and does not wait for a key after its last page.
void showBoardList(Game& g, const std::vector<BoardEntry>& boards);
// One board's managers under its heading, paged the same way.
void showBoard(Game& g, const interboard::BoardStandings& board);

// The whole standings screen: the list, the question for a board, and that board's managers.
// Returns the board shown, or none after "Aborted." when the caller named no board of the list.
std::optional<interboard::BoardStandings> showBoardStandings(Game& g);

}  // namespace grodlin
