/*
 * Drives the bulletin menu with typed keys and checks both the screen text and the bytes of the
 * bulletin file. Writing takes four lines and a yes or no before the file is touched; viewing
 * shows the file, or a notice if there is none, and waits for a key. Typed keys are consumed in
 * order, so each string must hold a key for every pause and end with q to leave the menu. A run
 * result of -1 means the code returned normally.
 */
#include "data/bulletin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/harness.h"

namespace grodlin::testing {
namespace {

int countOf(const std::string& text, std::string_view part) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches count too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

int bulletinMenuWith(Scenario& s, std::string_view keys) {
  s.type(keys);
  return s.run([&] { bulletinMenu(s.game); });
}

TEST(Bulletin, WrittenOnYesReplacesTheWholeFile) {
  Scenario s;
  s.game.currentManager.name = "Alpha Beta";
  // The old text has more lines than the new one, so writing over it without replacing the whole
  // file would leave a tail. Its upper-case name must also be found.
  s.writeFile("BULLETIN.GBL", "An old bulletin\r\nwith more lines\r\nthan the new one\r\n\r\n\r\n\r\n\r\n\r\n");
  const std::string longLine(80, 'x');
  // The keys are w, four lines each ended by Enter, y to save and q to leave. The second line is
  // empty, and the third is 80 characters long, of which 75 are kept.
  EXPECT_EQ(bulletinMenuWith(s, "wHello, Grodlers!\r\r" + longLine + "\r  last  \ryq"), -1);
  EXPECT_EQ(s.file("bulletin.gbl"),
            "Grodlin Update by:  Alpha Beta\r\n\r\nHello, Grodlers!\r\n\r\n" + std::string(75, 'x') +
                "\r\n  last  \r\n");
  // The old file was replaced under its own spelling, and nothing else was left in the folder.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(s.dir.path)) {
    EXPECT_EQ(entry.path().filename(), "BULLETIN.GBL");
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  std::string text = s.text();
  EXPECT_NE(text.find("W\n\n\nEnter four lines:\n\n1:Hello, Grodlers!\n2:\n3:"), std::string::npos);
  EXPECT_NE(text.find("4:  last  \nIs this okay? (Y or N): Yes\n\nGrodlin Update saved.\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("Which (V,W,Q,?) : Q\n\n"));
}

TEST(Bulletin, AllEmptyLinesConfirmedSaveTheHeaderAndSixLines) {
  Scenario s;
  EXPECT_EQ(bulletinMenuWith(s, "w\r\r\r\ryq"), -1);
  // Six line ends: one for the header, one for the blank line below it and four for the empty
  // entries.
  EXPECT_EQ(s.file("bulletin.gbl"), "Grodlin Update by:  John Smith\r\n\r\n\r\n\r\n\r\n\r\n");
}

TEST(Bulletin, KeptByteForByteOnNo) {
  Scenario s;
  // The text ends in a 0x1A byte with no line end, so even a faithful-looking rewrite that tidied
  // the ending would fail.
  const std::string old = "Grodlin Update by:  Somebody\r\n\r\nkeep me\r\n\x1a";
  s.writeFile("bulletin.gbl", old);
  EXPECT_EQ(bulletinMenuWith(s, "wa\rb\rc\rd\rnq"), -1);
  EXPECT_EQ(s.file("bulletin.gbl"), old);
  EXPECT_NE(s.text().find("Is this okay? (Y or N): No\n\nNothing saved.\n"), std::string::npos);
}

TEST(Bulletin, ViewShowsTheFileAndWaitsForAKey) {
  Scenario s;
  s.writeFile("bulletin.gbl", "Grodlin Update by:  Alpha\r\n\r\nBeware the Axman!\r\n");
  EXPECT_EQ(bulletinMenuWith(s, "v q"), -1);
  std::string text = s.text();
  EXPECT_NE(text.find("Which (V,W,Q,?) : V\n\n\n\nGrodlin Update by:  Alpha\n\nBeware the Axman!\n\n"
                      "Press any key to continue\n"),
            std::string::npos);
  EXPECT_TRUE(s.line.keys.empty());
}

TEST(Bulletin, ViewWithoutABulletinShowsTheNoticeAndThePromptReturnsAlone) {
  Scenario s;
  EXPECT_EQ(bulletinMenuWith(s, "v ?q"), -1);
  std::string text = s.text();
  EXPECT_NE(text.find("\n\n\n\n\n\n\n\n\n\nThere is currently NO \"Grodlin update\" bulletin.\n\n\n"
                      "Press any key to continue\n"),
            std::string::npos);
  // The options list at the start and again on "?", but not after the view.
  EXPECT_EQ(countOf(text, "Options: \n [V] View Grodlin Update\n [W] Write Grodlin message\n [Q] Quit\n"), 2);
  // Once on entry, once after the view and once after the "?".
  EXPECT_EQ(countOf(text, "Which (V,W,Q,?) : "), 3);
  EXPECT_NE(text.find("Press any key to continue\n\n\nWhich"), std::string::npos);
  // Options twice, the bulletin screen and the clear after its key.
  EXPECT_EQ(s.line.clears, 4);
  EXPECT_FALSE(s.hasFile("bulletin.gbl"));
}

TEST(Bulletin, AFileThatCannotBeOpenedCountsAsNoBulletin) {
  Scenario s;
  s.writeFile("bulletin.gbl", "Grodlin Update by:  Alpha\r\n");
  std::filesystem::permissions(s.dir.path / "bulletin.gbl", std::filesystem::perms::none);
  // A user such as root can read the file whatever its permissions, and then the case cannot be
  // set up.
  if (std::ifstream(s.dir.path / "bulletin.gbl")) GTEST_SKIP() << "file permissions do not bind this user";
  s.type(" ");
  EXPECT_EQ(s.run([&] { showBulletin(s.game); }), -1);
  EXPECT_NE(s.text().find("There is currently NO \"Grodlin update\" bulletin.\n"), std::string::npos);
  EXPECT_EQ(s.text().find("ShowFile Error"), std::string::npos);
}

}  // namespace
}  // namespace grodlin::testing
