/*
 * Exercises the file helpers in the directory of each test's own Scenario: lookup in any letter
 * case, appending and reading CR LF lines around a 0x1A end mark, and replacing a whole file.
 */
#include "console/files.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace grodlin::testing {
namespace {

TEST(Files, NamesAreMatchedWithoutRegardToCase) {
  Scenario s;
  s.writeFile("SYSOP.LOG", "x");
  EXPECT_EQ(findFile(s.dir.path, "Sysop.log"), s.dir.path / "SYSOP.LOG");
  // With no match on disk, the path keeps the spelling asked for.
  EXPECT_EQ(findFile(s.dir.path, "pinfile.grb"), s.dir.path / "pinfile.grb");
  EXPECT_TRUE(fileExists(s.dir.path, "sysop.log"));
}

TEST(Files, AppendingOverwritesADosEndOfFileMarkAndReadingStopsAtOne) {
  Scenario s;
  s.writeFile("pinfile.grb", "old line\r\n\x1a");
  appendTextLine(s.dir.path, "pinfile.grb", "new line");
  // Had the mark stayed, the new line would lie behind it, where readTextLines stops.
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
  EXPECT_EQ(s.file("Sysop.log"), "a\r\nb\r\n");
}

TEST(Files, ReplacingIsWholeAndKeepsTheExistingSpelling) {
  Scenario s;
  s.writeFile("BULLETIN.GBL", "a much longer old bulletin\r\n");
  replaceTextFile(s.dir.path, "bulletin.gbl", "new\r\n");
  EXPECT_EQ(s.file("BULLETIN.GBL"), "new\r\n");
  // One entry means no second spelling and no temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir.path), {}), 1);
}

}  // namespace
}  // namespace grodlin::testing
