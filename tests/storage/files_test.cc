#include "storage/files.h"

#include <gtest/gtest.h>

#include "data/bulletin.h"
#include "support/harness.h"
#include "support/real_disk_files.h"

namespace grodlin::testing {
namespace {

TEST(Files, NamesAreMatchedWithoutRegardToCase) {
  Scenario s;
  s.writeFile("SYSOP.LOG", "x");
  EXPECT_EQ(findFile(s.dir.path, "Sysop.log"), s.dir.path / "SYSOP.LOG");
  // With no match on disk the name comes back as asked for, ready for a file to be created.
  EXPECT_EQ(findFile(s.dir.path, "pinfile.grb"), s.dir.path / "pinfile.grb");
  EXPECT_TRUE(fileExists(s.dir.path, "sysop.log"));
}

TEST(Files, OfSeveralSpellingsTheExactOneThenTheFirstInByteOrder) {
  Scenario s;
  for (const char* name : {"bulletin.gbL", "Bulletin.gbl", "BULLETIN.GBL"}) s.writeFile(name, name);
  EXPECT_EQ(findFile(s.dir.path, "Bulletin.gbl"), s.dir.path / "Bulletin.gbl");
  // No exact match here, so byte order decides: capitals sort before small letters, and "BU" comes
  // before "Bu" and "bu".
  EXPECT_EQ(findFile(s.dir.path, "bulletin.gbl"), s.dir.path / "BULLETIN.GBL");
  EXPECT_EQ(findFile(s.dir.path, "BULLETIN.gbl"), s.dir.path / "BULLETIN.GBL");
}

// With two spellings on disk, a new bulletin is saved to the file every reader then shows.
TEST(Files, TheBulletinShownIsTheBulletinSaved) {
  // Both of these sort before bulletin.gbl.
  for (const char* other : {"BULLETIN.GBL", "Bulletin.Gbl"}) {
    Scenario s;
    s.writeFile(other, "Grodlin Update by:  Old\r\n");
    s.writeFile("bulletin.gbl", "Grodlin Update by:  Older\r\n");
    s.type("new\r\r\r\rY ");
    ASSERT_EQ(s.run([&] { writeBulletin(s.game); }), -1);
    s.clearOutput();
    ASSERT_EQ(s.run([&] { showBulletin(s.game); }), -1);
    EXPECT_NE(s.text().find("Grodlin Update by:  John Smith\n\nnew\n"), std::string::npos) << other;
  }
}

TEST(Files, AppendingOverwritesADosEndOfFileMarkAndReadingStopsAtOne) {
  Scenario s;
  s.writeFile("pinfile.grb", "old line\r\n\x1a");
  appendTextLine(s.dir.path, "pinfile.grb", "new line");
  // Had the mark stayed, the new line would lie behind it, where readTextLines no longer looks.
  EXPECT_EQ(s.file("pinfile.grb"), "old line\r\nnew line\r\n");
  s.writeFile("other.txt", "one\r\n\x1a" "trailer\r\n");
  std::vector<std::string> lines;
  ASSERT_TRUE(readTextLines(s.dir.path, "other.txt", lines));
  EXPECT_EQ(lines, std::vector<std::string>{"one"});
}

TEST(Files, AppendCreatesOnlyWhenAsked) {
  Scenario s;
  EXPECT_FALSE(appendTextLine(s.dir.path, "Sysop.log", "x", false));
  EXPECT_FALSE(s.hasFile("Sysop.log"));
  EXPECT_TRUE(appendTextLine(s.dir.path, "Sysop.log", "a\r\nb"));
  // A line break inside the text is kept, and one is added at the end.
  EXPECT_EQ(s.file("Sysop.log"), "a\r\nb\r\n");
}

// A Sysop.log grown past what a 32-bit offset holds (a board's years of calls) still takes its
// lines and shows its last ones, on 32-bit boards too. The file is sparse: it takes no room.
TEST(Files, ALogPastFourGigabytesTakesAndShowsItsLines) {
  Scenario s;
  s.writeFile("Sysop.log", "");
  std::filesystem::resize_file(s.dir.path / "Sysop.log", (uint64_t{1} << 32) + 5);
  ASSERT_TRUE(appendTextLine(s.dir.path, "Sysop.log", "a call"));
  ASSERT_TRUE(appendTextLine(s.dir.path, "Sysop.log", "last call"));
  EXPECT_EQ(std::filesystem::file_size(s.dir.path / "Sysop.log"), (uint64_t{1} << 32) + 5 + 8 + 11);
  std::string tail;  // the first line read from part-way is a piece of one, left out
  ASSERT_TRUE(readTextFile(s.dir.path, "Sysop.log", tail, 16, true));
  EXPECT_EQ(tail, "last call\r\n");
}

TEST(Files, ReplacingIsWholeAndKeepsTheExistingSpelling) {
  Scenario s;
  s.writeFile("BULLETIN.GBL", "a much longer old bulletin\r\n");
  replaceTextFile(s.dir.path, "bulletin.gbl", "new\r\n");
  // The new text is shorter, so any remainder of the old one would show.
  EXPECT_EQ(s.file("BULLETIN.GBL"), "new\r\n");
  // One entry in the folder: neither a second spelling nor a temporary file remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir.path), {}), 1);
}

}  // namespace
}  // namespace grodlin::testing
