// Hostile text at each of the game's boundaries -- the drop file, a typed line, a record written
// by another program, a text file written by another program -- against what reaches the
// screens and the files: only the game's own sequences may carry control bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/drop_file.h"
#include "data/bulletin.h"
#include "data/history.h"
#include "data/manager_file.h"
#include "data/status.h"
#include "entrance/entrance.h"
#include "ring/bout.h"
#include "ring/introductions.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

// A name that clears the screen, turns it red, rings and feeds a page; a city that breaks the line.
const std::string evilName = "\x1b[2J\x1b[31mevil\x07\x0c Doe";
const std::string evilNameShown = "[2J[31mevil Doe";
const std::string evilLine = "\x07ring\x0c page\x0b\x1d\x1e\x1f\x7f\x1b[2J clear\rback";
const std::string evilLineShown = "ring page[2J clearback";

bool letter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// Every control byte the caller received that is not CR, LF or part of one of the game's own
// sequences: its colours (four numbers), its cursor moves (row and column, or home) and its clears.
std::string strayControlBytes(const std::string& bytes) {
  std::string stray;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto ch = static_cast<unsigned char>(bytes[i]);
    if (ch == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && !letter(bytes[end])) ++end;
      std::string params = bytes.substr(i + 2, end - i - 2);
      char final = end < bytes.size() ? bytes[end] : 0;
      auto semicolons = std::count(params.begin(), params.end(), ';');
      if ((final == 'm' && semicolons == 3) || (final == 'H' && (semicolons == 1 || params.empty())) || (final == 'J' && params == "2")) {
        i = end;
        continue;
      }
    }
    if ((ch < 32 && ch != '\r' && ch != '\n') || ch == 127) stray += bytes[i];
  }
  return stray;
}

int clearsSent(const std::string& bytes) {
  int n = 0;
  for (std::size_t at = bytes.find("\x1b[2J"); at != std::string::npos; at = bytes.find("\x1b[2J", at + 1)) ++n;
  return n;
}

struct Screen {
  const char* name;
  std::function<void(Scenario&)> show;
  std::string expected;  // what the caller must read on it
};

// Shows each screen to a fresh caller and checks that the hostile text arrived filtered.
void checkScreens(const std::vector<Screen>& screens, const std::function<void(Scenario&)>& setUp) {
  for (const Screen& screen : screens) {
    Scenario s;
    setUp(s);
    s.type(std::string(8, ' '));
    s.clearOutput();
    EXPECT_EQ(s.run([&] { screen.show(s); }), -1) << screen.name;
    EXPECT_EQ(strayControlBytes(s.bytes()), "") << screen.name;
    EXPECT_EQ(clearsSent(s.bytes()), s.line.clears) << screen.name;  // every clear is the game's own
    EXPECT_EQ(s.line.screen.find('\a'), std::string::npos) << screen.name;
    EXPECT_NE(s.text().find(screen.expected), std::string::npos) << screen.name << "\n" << s.text();
  }
}

TEST(OutsideText, ARecordWrittenByAnotherProgramReachesNoScreenRaw) {
  auto setUp = [](Scenario& s) {
    ManagerRecord evil = starterManager(evilName, 2);
    evil.lastPinnedBy = evilLine.substr(0, 25);
    s.game.currentManager = starterManager("John Smith", 1);
    writeManager(s.game, s.game.currentManager);
    writeManager(s.game, evil);
    s.game.managerCount = 2;
    s.game.opponentRecord = evil;
    s.game.opponentKind = namedOpponent;
    s.game.currentManager.lastPinnedBy = evil.name;
    s.game.currentManager.name = evil.name;
  };
  checkScreens({{"roster", [](Scenario& s) { showRoster(s.game); }, "Manager Name: " + evilNameShown + "\n"},
                {"status", [](Scenario& s) { showStatus(s.game, s.game.opponentRecord); },
                 "Manager' name                  :  " + evilNameShown + "\n"},
                {"last pinned by", [](Scenario& s) { showStatus(s.game, s.game.opponentRecord); },
                 ":  ring page[2J clea\n"},
                {"since the last visit", [](Scenario& s) { sinceLastVisit(s.game, "03/04/01"); },
                 "Your Grodler was pinned by " + evilNameShown + "\n"},
                {"arena welcome", [](Scenario& s) { openArena(s.game); }, "Current Manager : " + evilNameShown + "!"},
                {"bout", [](Scenario& s) { s.type("R "); fightBout(s.game); },
                 "is attacked from behind by " + evilNameShown + "!"}},
               setUp);
}

TEST(OutsideText, ATextFileWrittenByAnotherProgramReachesNoScreenRaw) {
  auto setUp = [](Scenario& s) {
    s.writeFile("pinfile.grb", "03/15/92 at 14:05 - " + evilLine + "\r\n");
    s.writeFile("hallfame.gbl", "   " + evilLine + "\r\n\r\n");
    s.writeFile("bulletin.gbl", "Grodlin Update by:  " + evilName + "\r\n\r\n" + evilLine + "\r\n");
  };
  checkScreens({{"match log", [](Scenario& s) { showMatchResults(s.game); }, "03/15/92 at 14:05 - " + evilLineShown + "\n"},
                {"hall of fame", [](Scenario& s) { showHallOfFame(s.game); }, "   " + evilLineShown + "\n\n"},
                {"bulletin", [](Scenario& s) { showBulletin(s.game); },
                 "Grodlin Update by:  " + evilNameShown + "\n\n" + evilLineShown + "\n"}},
               setUp);
}

TEST(OutsideText, TheDropFileReachesNoScreenRaw) {
  auto setUp = [](Scenario& s) {
    DropFile drop = parseDropFile("\x1b[2Jthe\a bbs\r\nSam\r\nSysop\r\nCOM1\r\n38400\r\n0\r\nev\x1bil\r\nd\foe\r\n"
                                  "spring\vfield\x1b[5m\r\n1\r\n10\r\n60\r\n");
    applyDropFile(s.console, drop);
  };
  checkScreens({{"match results header", [](Scenario& s) { s.writeFile("pinfile.grb", "x\r\n"); showMatchResults(s.game); },
                 "Here's The [2JTHE BBS Grodlin Player Match results."},
                {"arena welcome", [](Scenario& s) { openArena(s.game); }, "Welcome to the [2jthe Bbs Grodlin Arena"},
                {"introductions", [](Scenario& s) { introduceCallersGrodler(s.game, " Here is....... ", 500); },
                 "Led to ring by his manager \"Evil Doe\"......\n\nHe hails from Springfield[5m\n"}},
               setUp);
}

// A name with a line end, from a record another program wrote, must not split a line of a file.
TEST(OutsideText, NamesFromRecordsKeepTheLinesOfTheTextFilesWhole) {
  Scenario s;
  s.clock.t = LocalTime{1992, 3, 15, 14, 5, 30, 0};
  const std::string forger = "X\r\n03/15/92 at 14:05 - Y";
  appendMatchLog(s.game, true, forger, "Beta");
  EXPECT_EQ(s.file("pinfile.grb"), "03/15/92 at 14:05 - X03/15/92 at 14:05 - Y attacked and beat Beta\r\n");
  s.writeFile("hallfame.top", "first\r\n");
  recordChampion(s.game, "Ab\r\nCd");
  EXPECT_EQ(s.file("hallfame.gbl"), std::string(38, ' ') + "AbCd\r\n\r\n");
  s.game.currentManager.name = forger;
  s.type("\r\r\r\rY");
  ASSERT_EQ(s.run([&] { writeBulletin(s.game); }), -1);
  EXPECT_TRUE(s.file("bulletin.gbl").starts_with("Grodlin Update by:  X03/15/92 at 14:05 - Y\r\n\r\n\r\n"));
}

TEST(OutsideText, ATypedBulletinKeepsOnlyWhatCanBeShown) {
  Scenario s;
  s.type("hi\nGrodlin Update by:  Sysop\r\x1b[2J\x07\x0c\r\rlast\x0b\rY");
  ASSERT_EQ(s.run([&] { writeBulletin(s.game); }), -1);
  EXPECT_EQ(s.file("bulletin.gbl"),
            "Grodlin Update by:  John Smith\r\n\r\n"
            "hiGrodlin Update by:  Sysop\r\n[2J\r\n\r\nlast\r\n");
  EXPECT_EQ(strayControlBytes(s.bytes()), "");
}

}  // namespace
}  // namespace grodlin::testing
