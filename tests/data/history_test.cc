/*
 * Checks how decided matches and champions are written to text files and shown back to the caller.
 * The tests set up a Scenario with its own folder and clock, type the keys in advance, run game
 * calls and compare files and screen text. Keys must be waiting before the call that pauses, one
 * for each pause. A result of -1 from run means that the call returned instead of ending the
 * program. The files keep CR LF line ends, while the captured text has bare LF.
 */
#include "data/history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/faulty_disk.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

// What pressAnyKey shows.
const std::string keyPause = "\nPress any key to continue\n";

// The search moves on by one character after a hit, so overlapping occurrences count as well: "aa"
// is found twice in "aaa".
int countOf(const std::string& text, std::string_view part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(MatchLog, OneLinePerDecidedMatchWithDateAndTime) {
  Scenario s;
  // Gives "03/15/92 at 14:05": month and minute are padded to two digits, the year is cut to its
  // last two, and the 30 seconds do not appear.
  s.clock.t = LocalTime{1992, 3, 15, 14, 5, 30, 0};
  appendMatchLog(s.game, true, "Alpha", "Beta");
  appendMatchLog(s.game, false, "Alpha", "Beta");
  EXPECT_EQ(s.file("pinfile.grb"),
            "03/15/92 at 14:05 - Alpha attacked and beat Beta\r\n"
            "03/15/92 at 14:05 - Alpha attacked Beta and lost\r\n");
  EXPECT_TRUE(s.text().empty());
}

// The match log and the champions' files are looked up, written and read on the disk the game
// is given, never beside it in the real folder: a first champion's file that only the real
// folder has is not the league's, and the real folder is left as it was.
TEST(MatchLog, TheLogsGoThroughTheGamesDiskAndNeverTheRealFolder) {
  PowerCutDisk disk;
  Scenario s;
  // The older log has an upper-case name, and the new line must be added to that file.
  disk.put(s.dir.path / "PINFILE.GRB", "an older match\r\n");
  s.writeFile("HALLFAME.TOP", "not this league's\r\n");
  s.game.disk = &disk;
  s.clock.t = LocalTime{1992, 3, 15, 14, 5, 30, 0};
  appendMatchLog(s.game, true, "Alpha", "Beta");
  // The space answers the pause after the first champion is recorded, the "a" the final pause of
  // the match results further down.
  s.type(" a");
  EXPECT_EQ(s.run([&] { recordChampion(s.game, "Alpha"); }), -1);
  EXPECT_EQ(disk.contents(s.dir.path / "PINFILE.GRB"),
            "an older match\r\n03/15/92 at 14:05 - Alpha attacked and beat Beta\r\n");
  // The name is centred on 80 columns, rounded down: (80 - 5) / 2 gives 37 spaces.
  EXPECT_EQ(disk.contents(s.dir.path / "hallfame.top"), std::string(37, ' ') + "Alpha\r\n");
  EXPECT_EQ(disk.contents(s.dir.path / "hallfame.gbl"), std::nullopt);
  EXPECT_FALSE(s.hasFile("pinfile.grb"));
  EXPECT_FALSE(s.hasFile("hallfame.gbl"));
  EXPECT_EQ(s.file("HALLFAME.TOP"), "not this league's\r\n");
  s.clearOutput();
  EXPECT_EQ(s.run([&] { showMatchResults(s.game); }), -1);
  EXPECT_NE(s.text().find("an older match\n03/15/92 at 14:05 - Alpha attacked and beat Beta\n"), std::string::npos);
}

// A log of n lines "match 1" to "match n".
void writeLog(Scenario& s, int n) {
  std::string log;
  for (int i = 1; i <= n; ++i) log += "match " + std::to_string(i) + "\r\n";
  s.writeFile("PINFILE.GRB", log);
}

TEST(MatchResults, FortyThreeLinesPageAsTwentyTwoThenTwentyOneThenTheFinalPause) {
  Scenario s;
  writeLog(s, 43);
  // One key for each of the three pauses. 22 + 21 lines fill the second page exactly at match 43,
  // so its pause is followed directly by the final one.
  s.type("abc");
  EXPECT_EQ(s.run([&] { showMatchResults(s.game); }), -1);
  EXPECT_TRUE(s.line.keys.empty());
  std::string text = s.text();
  EXPECT_TRUE(text.starts_with("\nHere's The THE TEST BOARD Grodlin Player Match results.\n\nmatch 1\n"));
  EXPECT_EQ(countOf(text, keyPause), 3);
  EXPECT_NE(text.find("match 22\n" + keyPause + "match 23\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("match 43\n" + keyPause + keyPause)) << text;
  EXPECT_EQ(s.line.clears, 2);
}

TEST(MatchResults, TwentyTwoLinesPauseOnceFullAndOnceAtTheEnd) {
  Scenario s;
  writeLog(s, 22);
  s.type("ab");
  EXPECT_EQ(s.run([&] { showMatchResults(s.game); }), -1);
  std::string text = s.text();
  EXPECT_EQ(countOf(text, keyPause), 2);
  EXPECT_TRUE(text.ends_with("match 22\n" + keyPause + keyPause));
}

TEST(MatchResults, NoLogYetSaysSo) {
  Scenario s;
  s.type("a");
  EXPECT_EQ(s.run([&] { showMatchResults(s.game); }), -1);
  // Looking at the results must not create the log, which the check on the file below confirms.
  EXPECT_EQ(s.text(), std::string(11, '\n') + "No one has fought another user yet\n\n" + keyPause);
  EXPECT_FALSE(s.hasFile("pinfile.grb"));
}

const std::string hallHeader =
    "\nGrodlin' Champions\nGreat Grodlin Managers whose Grodler has beaten \"Mighty Zarn\"\n" + std::string(61, '~') + "\n";

// Drops what earlier calls showed, so that the returned text is the hall of fame alone. The single
// key is for the pause at its end.
std::string hallOfFameSeen(Scenario& s) {
  s.clearOutput();
  s.type(" ");
  EXPECT_EQ(s.run([&] { showHallOfFame(s.game); }), -1);
  return s.text();
}

// With no hallfame.top yet, the champion goes into that file and is shown at once. The listing is
// read from hallfame.gbl alone, so it still says that none have.
TEST(HallOfFame, TheFirstChampionIsKeptApartAndTheListingStaysEmpty) {
  Scenario s;
  s.type(" ");
  EXPECT_EQ(s.run([&] { recordChampion(s.game, "Alpha"); }), -1);
  EXPECT_EQ(s.file("hallfame.top"), std::string(37, ' ') + "Alpha\r\n");
  EXPECT_FALSE(s.hasFile("hallfame.gbl"));
  EXPECT_EQ(s.text(), "Victory_Str = " + std::string(37, ' ') + "Alpha\n" + keyPause);
  EXPECT_EQ(hallOfFameSeen(s), hallHeader + "None have!\n" + keyPause);
}

TEST(HallOfFame, LaterChampionsAreListedCentredWithAnEmptyLine) {
  Scenario s;
  // Once this file exists, a champion is no longer the first: he goes to hallfame.gbl, with
  // nothing shown and no pause, so no key is typed for the two calls.
  s.writeFile("HALLFAME.TOP", std::string(37, ' ') + "Alpha\r\n");
  EXPECT_EQ(s.run([&] { recordChampion(s.game, "Beta Gamma"); }), -1);
  EXPECT_TRUE(s.text().empty());
  EXPECT_EQ(s.run([&] { recordChampion(s.game, "Delta"); }), -1);
  EXPECT_EQ(s.file("hallfame.gbl"), std::string(35, ' ') + "Beta Gamma\r\n\r\n" + std::string(37, ' ') + "Delta\r\n\r\n");
  EXPECT_EQ(s.file("hallfame.top"), std::string(37, ' ') + "Alpha\r\n");
  EXPECT_EQ(hallOfFameSeen(s), hallHeader + std::string(35, ' ') + "Beta Gamma\n\n" + std::string(37, ' ') +
                                   "Delta\n\n" + keyPause);
}

TEST(HallOfFame, AListingThatIsThereButCannotBeOpenedIsARunTimeError) {
  Scenario s;
  // A link to itself: the name is in the folder, but opening it fails.
  std::filesystem::create_symlink("hallfame.gbl", s.dir.path / "hallfame.gbl");
  s.type(" ");
  // A run-time error shows as a code above 1000. An unreadable listing must not pass for a missing
  // one, which would say "None have!".
  EXPECT_GT(s.run([&] { showHallOfFame(s.game); }), 1000);
  EXPECT_EQ(s.text().find("None have!"), std::string::npos);
}

}  // namespace
}  // namespace grodlin::testing
