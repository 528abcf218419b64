// What the tool shows: the list as a table, JSON and CSV, one manager, and the standings as board
// bulletins and a web page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "sysop/sysop_fixture.h"

namespace grodlin::testing {
namespace {

using Reports = SysopTest;

const char* const fieldNames[] = {
    "name",        "managerNumber",    "rank",         "playsLeft",  "contractIndex", "holdIndex",      "contender",
    "hitPoints",   "distractionsLeft", "cheatsLeft",   "fightsLeft", "opponentsLeft", "userFightsLeft", "pocketMoney",
    "lockerMoney", "lastPlayDate",     "lastPinnedBy", "grodler",    "hold"};

std::vector<std::string> lines(const std::string& text, char end = '\n') {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l, end);) out.push_back(l);
  return out;
}

TEST_F(Reports, ListAsATableJsonAndCsv) {
  ManagerRecord rich = manager("Sally \"Mad\" Mae, Jr", 5, 1234567.25);
  rich.contractIndex = 15;
  rich.lockerMoney = 0.5;
  writeLeague({rich, manager("John Sm\x82th", 1)});

  ASSERT_EQ(run({"list"}), 0) << err;
  std::vector<std::string> table = lines(out);
  ASSERT_EQ(table.size(), 4u) << out;
  EXPECT_NE(table[1].find("Man Mountain Zarn"), std::string::npos);
  EXPECT_NE(table[1].find("1,234,567"), std::string::npos);
  EXPECT_NE(table[2].find("John Sm\xc3\xa9th"), std::string::npos);  // UTF-8 on the terminal

  ASSERT_EQ(run({"list", "--json"}), 0) << err;
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(out);
  ASSERT_EQ(json.size(), 2u);
  std::vector<std::string> keys;
  for (auto& [key, value] : json[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, std::vector<std::string>(std::begin(fieldNames), std::end(fieldNames)));
  EXPECT_EQ(json[0]["name"], "Sally \"Mad\" Mae, Jr");
  EXPECT_EQ(json[0]["pocketMoney"].get<double>(), 1234567.25);
  EXPECT_EQ(json[0]["lockerMoney"].get<double>(), 0.5);
  EXPECT_EQ(json[0]["grodler"], "Man Mountain Zarn");
  EXPECT_EQ(json[1]["managerNumber"], 2);
  EXPECT_EQ(json[1]["name"], "John Sm\xc3\xa9th");

  ASSERT_EQ(run({"list", "--csv"}), 0) << err;
  std::vector<std::string> rows = lines(out);
  ASSERT_EQ(rows.size(), 3u);
  std::string header;
  for (const char* f : fieldNames) header += std::string(header.empty() ? "" : ",") + f;
  EXPECT_EQ(rows[0], header + "\r");
  EXPECT_TRUE(rows[1].starts_with("\"Sally \"\"Mad\"\" Mae, Jr\",1,1,")) << rows[1];
  EXPECT_NE(rows[1].find(",1234567.25,0.5,"), std::string::npos) << rows[1];
}

TEST_F(Reports, ShowGivesEveryFieldByNumberOrName) {
  writeLeague({manager("Sally Mae", 5), manager("John Smith", 3, 42.5)});
  ASSERT_EQ(run({"show", "john SMITH"}), 0) << err;
  std::vector<std::string> shownLines = lines(out);
  ASSERT_EQ(shownLines.size(), std::size(fieldNames));
  for (std::size_t i = 0; i < shownLines.size(); ++i) EXPECT_TRUE(shownLines[i].starts_with(fieldNames[i])) << out;
  EXPECT_NE(out.find("pocketMoney      42.5"), std::string::npos) << out;
  ASSERT_EQ(run({"show", "2", "--json"}), 0) << err;
  EXPECT_EQ(nlohmann::json::parse(out)["contender"], 3);
}

// A league with a doubled name, a name carrying an escape sequence and markup, and a fortune too
// large for a column.
struct Scores : SysopTest {
  void SetUp() override {
    ManagerRecord tycoon = manager("Midas", 2, 1e30);
    writeLeague({manager("John Smith", 1), manager("Evil\x1b[2J<script>", 4), manager("JOHN SMITH", 1), tycoon,
                 manager("Bartholomew Quincy-Smythe", 9, 2500000)});
  }
};

TEST_F(Scores, TheTextBulletinIsPlainFitsAndListsEachManagerOnceInOrder) {
  ASSERT_EQ(run({"scores", "--text", (dir.path / "scores.txt").string()}), 0) << err;
  std::string text = readFile("scores.txt");
  for (char ch : text) EXPECT_TRUE(ch == '\r' || ch == '\n' || static_cast<unsigned char>(ch) >= 32) << int(ch);
  std::vector<std::string> rows = lines(text);
  for (const std::string& r : rows) {
    EXPECT_TRUE(r.ends_with('\r'));
    EXPECT_LE(r.size(), 81u) << r;
  }
  std::size_t bart = text.find("Bartholomew"), evil = text.find("Evil[2J<script>"), midas = text.find("Midas"),
              john = text.find("John Smith");
  EXPECT_TRUE(bart < evil && evil < midas && midas < john) << text;
  EXPECT_EQ(text.find("JOHN SMITH"), std::string::npos);
  EXPECT_NE(text.find("1e+30"), std::string::npos) << text;
  EXPECT_NE(text.find("    4  John Smith"), std::string::npos) << text;  // dense ranks over the shown list
}

TEST_F(Scores, TheAnsiBulletinHasColoursAndTheSameRows) {
  ASSERT_EQ(run({"scores", "--ansi", (dir.path / "scores.ans").string()}), 0) << err;
  std::string ansi = readFile("scores.ans");
  EXPECT_NE(ansi.find("\x1b[1;33m"), std::string::npos);
  EXPECT_NE(ansi.find("\xc4\xc4\xc4"), std::string::npos);  // box lines in code page 437
  EXPECT_EQ(ansi.find("\x1b[2J"), std::string::npos);       // nothing of the name's own sequence
  for (const std::string& r : lines(ansi)) {
    std::string visible;
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i] == '\x1b')
        i = r.find('m', i);
      else if (r[i] != '\r')
        visible += r[i];
    }
    EXPECT_LE(visible.size(), 80u) << visible;
  }
}

TEST_F(Scores, TheWebPageIsSelfContainedAndEscapesEveryName) {
  ASSERT_EQ(run({"scores", "--html", (dir.path / "scores.html").string(), "--text", (dir.path / "s.txt").string()}), 0)
      << err;
  std::string html = readFile("scores.html");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("Evil[2J&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(html.find("src="), std::string::npos);
  EXPECT_EQ(html.find("href="), std::string::npos);
  EXPECT_FALSE(readFile("s.txt").empty());
}

TEST_F(Scores, WithoutAFileTheStandingsGoToTheTerminal) {
  ASSERT_EQ(run({"scores"}), 0) << err;
  EXPECT_NE(out.find("Bartholomew"), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace grodlin::testing
