// The three kinds of match built on the bout engine: ranked, grudge and the championship. Each
// prepares opponentRecord, runs fightBout and settles money, levels and records from its outcome.
// A lost ranked or grudge bout, and a won championship, end the entrance through leaveArena.
#pragma once

#include "data/game.h"

namespace grodlin {

// Ranked match (ranked.cc): the caller picks a ranking r from 1 to fightsLeft; the opponent has
// strength r in contract and hold (entry 16 of both catalogues), 5 x r hit points and a prize of
// 60 x r. A win takes r level points; the record is written after a win or a loss.
void fightRankedMatch(Game& g);
// Announces the pin and pays opponentRecord's pocketMoney as the prize.
void rankedWin(Game& g);
// One level up: contender + 1, contender x 10 level points, one more cheat and distraction, and
// the league re-ranked (which stores currentManager).
void advanceLevel(Game& g);

// Grudge match (grudge.cc) against another manager's stored grodler, read into opponentRecord.
void fightGrudgeMatch(Game& g);
// The settlement of a decided grudge bout: both records written before anything re-ranks, then
// a line in the match log.
void grudgeWin(Game& g);
void grudgeLoss(Game& g);
// The money, levels and goods of a decided grudge bout, in memory: what grudgeWin and grudgeLoss
// do before they write the records. The inter-board match settles the caller's side with them.
void settleGrudgeWin(Game& g);
void settleGrudgeLoss(Game& g);
// The blue corner's introduction of opponentRecord's grodler.
void introduceGrudgeOpponent(Game& g);
// One of five win lines naming opponentRecord, cut to 50 characters.
void showGrudgeWinLine(Game& g);

// The inter-board match (interboard.cc): the caller's grodler against the copy of a manager of
// another board from that board's last standings, refreshed for an entrance. The caller's side
// is settled at once as a grudge match settles it; the other side is queued as a result for the
// home board. It counts against the entrance's grudge matches.
void fightOtherBoard(Game& g);

// The championship (championship.cc) against "Mighty Zarn", called by the main menu while the
// caller's level is above 30. Returns after a loss or a run away (back to level 30, stored); a
// win ends the league and the program.
void fightChampionship(Game& g);

}  // namespace grodlin
