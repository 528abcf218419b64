// What the tool shows: the list as a table, JSON and CSV, one manager, and the standings as board
// bulletins and a web page.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "sysop/sysop_fixture.h"

namespace grodlin::testing {
namespace {

using Reports = SysopTest;

// The order matters: the tests compare it with the JSON keys, the CSV header and the lines of
// show, position by position. A field added to or moved in the output must change here too.
const char* const fieldNames[] = {
    "name",        "managerNumber",    "rank",         "playsLeft",  "contractIndex", "holdIndex",      "contender",
    "hitPoints",   "distractionsLeft", "cheatsLeft",   "fightsLeft", "opponentsLeft", "userFightsLeft", "pocketMoney",
    "lockerMoney", "lastPlayDate",     "lastPinnedBy", "grodler",    "hold"};

// Splits text at end and drops that character, so a final newline adds no empty last line. A '\r'
// before the newline stays on the line, which lets the tests check for CRLF endings and makes such
// a row one byte longer than what it shows.
std::vector<std::string> lines(const std::string& text, char end = '\n') {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l, end);) out.push_back(l);
  return out;
}

TEST_F(Reports, ListAsATableJsonAndCsv) {
  ManagerRecord rich = manager("Sally \"Mad\" Mae, Jr\\", 5, 1234567.25);
  rich.contractIndex = 15;
  rich.lockerMoney = 0.5;
  // Bytes above 127 are code page 437: 0x82 is é and 0xff a no-break space. The third name adds an
  // escape character, so the table must show both of its odd bytes as \x escapes, while JSON drops
  // the escape character and gives the space as U+00A0.
  writeLeague({rich, manager("John Sm\x82th", 1), manager("Ev\x1bil\xff", 1)});

  ASSERT_EQ(run({"list"}), 0) << err;
  std::vector<std::string> table = lines(out);
  ASSERT_EQ(table.size(), 4u) << out;
  // The size is in bytes, and é takes two in UTF-8, so this is at least as strict as a limit of 80
  // columns.
  for (const std::string& row : table) EXPECT_LE(row.size(), 80u) << row;
  EXPECT_NE(table[1].find("1,234,567"), std::string::npos);
  EXPECT_NE(table[2].find("John Sm\xc3\xa9th"), std::string::npos);           // UTF-8 on the terminal
  EXPECT_NE(table[3].find("Ev\\x1bil\\xff"), std::string::npos) << table[3];  // what cannot show, escaped
  EXPECT_EQ(err, "3 managers\n");                                             // the count apart from the table

  ASSERT_EQ(run({"list", "--json"}), 0) << err;
  // The ordered type keeps the keys as they were written; plain nlohmann::json sorts them, and the
  // comparison with fieldNames would then fail whatever order the tool used.
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(out);
  ASSERT_EQ(json.size(), 3u);
  std::vector<std::string> keys;
  for (auto& [key, value] : json[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, std::vector<std::string>(std::begin(fieldNames), std::end(fieldNames)));
  EXPECT_EQ(json[0]["name"], "Sally \"Mad\" Mae, Jr\\");
  EXPECT_EQ(json[0]["pocketMoney"], 1234567);  // as the game shows it, whole dollars
  // The 0.5 set above rounds up to 1, while 1234567.25 rounds down to 1234567.
  EXPECT_EQ(json[0]["lockerMoney"], 1);
  EXPECT_EQ(json[0]["grodler"], "Man Mountain Zarn");
  EXPECT_EQ(json[1]["managerNumber"], 2);
  EXPECT_EQ(json[1]["name"], "John Sm\xc3\xa9th");
  EXPECT_EQ(json[2]["name"], "Evil\xc2\xa0");
  writeLeague({});
  ASSERT_EQ(run({"list", "--json"}), 0) << err;
  EXPECT_EQ(nlohmann::json::parse(out), nlohmann::json::array());
}

TEST_F(Reports, CsvCellsAreQuotedAndNeverAFormula) {
  // A spreadsheet may run a cell that starts with =, +, - or @ as a formula, so such a name gets
  // an apostrophe in front. Quotes are added just where the cell needs them: =HYPERLINK("x") has
  // its inner quotes doubled and is wrapped in quotes, while +1 becomes a bare '+1.
  writeLeague({manager("Sally \"Mad\" Mae, Jr"), manager("=HYPERLINK(\"x\")"), manager("+1"), manager("-2"),
               manager("@SUM(A1)"), manager("Plain")});
  ASSERT_EQ(run({"list", "--csv"}), 0) << err;
  std::vector<std::string> rows = lines(out);
  ASSERT_EQ(rows.size(), 7u);
  std::string header;
  for (const char* f : fieldNames) header += std::string(header.empty() ? "" : ",") + f;
  EXPECT_EQ(rows[0], header + "\r");
  const char* const firstCells[] = {
      "\"Sally \"\"Mad\"\" Mae, Jr\",", "\"'=HYPERLINK(\"\"x\"\")\",", "'+1,", "'-2,", "'@SUM(A1),", "Plain,"};
  for (std::size_t i = 0; i < std::size(firstCells); ++i)
    EXPECT_TRUE(rows[i + 1].starts_with(firstCells[i])) << rows[i + 1];
  EXPECT_NE(rows[1].find(",10,0,"), std::string::npos) << rows[1];  // money in whole dollars
}

TEST_F(Reports, ShowGivesEveryFieldByNumberOrName) {
  writeLeague({manager("Sally Mae", 5), manager("John Smith", 3, 42.5)});
  ASSERT_EQ(run({"show", "john SMITH"}), 0) << err;
  std::vector<std::string> shownLines = lines(out);
  ASSERT_EQ(shownLines.size(), std::size(fieldNames));
  for (std::size_t i = 0; i < shownLines.size(); ++i) EXPECT_TRUE(shownLines[i].starts_with(fieldNames[i])) << out;
  // Names are padded to 17 columns, one more than the longest, distractionsLeft. The 42.5 shows as
  // 43, so a half rounds up even where rounding to the nearest even number would give 42.
  EXPECT_NE(out.find("pocketMoney      43\n"), std::string::npos) << out;
  ASSERT_EQ(run({"show", "2", "--json"}), 0) << err;
  EXPECT_EQ(nlohmann::json::parse(out)["contender"], 3);
}

TEST_F(Reports, CheckAsJson) {
  // The inner quotes keep the second name different from the first even when case is ignored, so
  // no doubled name adds to the two problems expected below. They also have to come through JSON
  // escaping unchanged.
  writeLeague({manager("Sally Mae", 5), manager("SALLY \"MAE\"", 3)}, true, "xy");
  std::string bytes = readFile(managerFileName);
  // Records are 99 bytes long, so the second starts at byte 99, and its managerNumber is at offset
  // 26, low byte first. Changing the low byte turns 2 into 9.
  bytes[99 + 26] = 9;  // a number that is not the position
  writeFile(managerFileName, bytes);
  EXPECT_EQ(run({"check", "--json"}), 1);
  nlohmann::json report = nlohmann::json::parse(out);
  EXPECT_EQ(report["managers"], 2);
  EXPECT_EQ(report["clean"], false);
  ASSERT_EQ(report["problems"].size(), 2u) << out;
  EXPECT_EQ(report["problems"][0]["manager"], 2);
  EXPECT_EQ(report["problems"][0]["name"], "SALLY \"MAE\"");
  EXPECT_EQ(report["problems"][0]["problem"], "managerNumber 9 is not its position 2");
  // The second problem is the stray "xy" at the end of the file, which belongs to no manager, so
  // the field is null and not a made-up number.
  EXPECT_TRUE(report["problems"][1]["manager"].is_null());
  writeLeague({manager("Sally Mae", 5)});
  EXPECT_EQ(run({"check", "--json"}), 0);
  report = nlohmann::json::parse(out);
  EXPECT_EQ(report["clean"], true);
  EXPECT_TRUE(report["problems"].empty());
}

// A league with a doubled name, a name carrying an escape sequence and markup, a fortune too
// large for a column and a manager in debt.
struct Scores : SysopTest {
  void SetUp() override {
    ManagerRecord tycoon = manager("Midas", 2, 1e30);
    ManagerRecord debtor = manager("O'Brien & Sons", 1, -250);
    // The records are out of level order on purpose, so a listing in file order fails. By level
    // they run 9, 4, 2 and then three at 1, two of which share a name apart from case.
    writeLeague({manager("John Smith", 1), manager("Evil\x1b[2J<script>", 4), manager("JOHN SMITH", 1), tycoon,
                 manager("Bartholomew Quincy-Smythe", 9, 2500000), debtor});
  }
};

TEST_F(Scores, TheTextBulletinIsPlainFitsAndListsEachManagerOnceInOrder) {
  ASSERT_EQ(run({"scores", "--text", (dir.path / "scores.txt").string(), "--board", "The Pit BBS"}), 0) << err;
  std::string text = readFile("scores.txt");
  // The cast is needed where char is signed: a byte above 127 would otherwise be negative and fail
  // the comparison with 32.
  for (char ch : text) EXPECT_TRUE(ch == '\r' || ch == '\n' || static_cast<unsigned char>(ch) >= 32) << int(ch);
  std::vector<std::string> rows = lines(text);
  for (const std::string& r : rows) {
    EXPECT_TRUE(r.ends_with('\r'));
    // 80 columns and the '\r' that lines leaves on the row.
    EXPECT_LE(r.size(), 81u) << r;
  }
  std::size_t bart = text.find("Bartholomew"), evil = text.find("Evil[2J<script>"), midas = text.find("Midas"),
              john = text.find("John Smith");
  EXPECT_TRUE(bart < evil && evil < midas && midas < john) << text;
  // Both John Smiths are at level 1, and the one that comes first in the file is kept.
  EXPECT_EQ(text.find("JOHN SMITH"), std::string::npos);
  EXPECT_NE(text.find("$1.000e+30"), std::string::npos) << text;  // a sum past what the column holds
  EXPECT_NE(text.find("$2,500,000"), std::string::npos) << text;
  EXPECT_NE(text.find("-$250"), std::string::npos) << text;
  // Levels 9, 4, 2 and 1 give ranks 1, 2, 3 and 4; the dropped JOHN SMITH takes no place of its
  // own.
  EXPECT_NE(text.find("    4  John Smith"), std::string::npos) << text;  // dense ranks over the shown list
  EXPECT_NE(text.find("on The Pit BBS"), std::string::npos) << text;
  EXPECT_NE(text.find("December 22, 2026"), std::string::npos) << text;
}

TEST_F(Scores, TheAnsiBulletinHasColoursAndTheSameRows) {
  ASSERT_EQ(run({"scores", "--ansi", (dir.path / "scores.ans").string()}), 0) << err;
  std::string ansi = readFile("scores.ans");
  EXPECT_NE(ansi.find("\x1b[1;33m"), std::string::npos);
  EXPECT_NE(ansi.find("\xc4\xc4\xc4"), std::string::npos);              // box lines in code page 437
  EXPECT_EQ(ansi.find("\x1b[2J"), std::string::npos);                   // nothing of the name's own sequence
  // The red sequence stands before the padding, so the whole right-aligned column is coloured and
  // the search has to include the spaces.
  EXPECT_NE(ansi.find("\x1b[1;31m            -$250"), std::string::npos);  // a debt is not the colour of gain
  for (const std::string& r : lines(ansi)) {
    std::string visible;
    // Colour sequences take up no columns, so each is skipped from its escape character to the
    // closing 'm', and the loop's own step then moves past the 'm'. What is left is one byte per
    // column in code page 437, so its size is the width on screen.
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i] == '\x1b')
        i = r.find('m', i);
      else if (r[i] != '\r')
        visible += r[i];
    }
    EXPECT_LE(visible.size(), 80u) << visible;
  }
}

// The page as a browser reads it: tests/sysop/check_page.py parses it with Python's HTML parser.
int checkPage(const std::filesystem::path& page, const std::string& board, const std::vector<std::string>& names) {
  std::vector<std::string> args{"/usr/bin/python3", GRODLIN_SOURCE_DIR "/tests/sysop/check_page.py", page.string(),
                                board};
  args.insert(args.end(), names.begin(), names.end());
  // These pointers lead into the strings of args, which must therefore stay alive and unchanged
  // until execv; the null pointer ends the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    // Reached just when execv fails. _exit leaves without running the exit handlers or flushing
    // the output buffers that the child copied from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Scores, TheWebPageIsOneFileABrowserShowsAsMeant) {
  ASSERT_EQ(run({"scores", "--html", (dir.path / "scores.html").string(), "--board", "Bob's <Pit> & Co"}), 0) << err;
  // The names and the board are given as a reader sees them, not as HTML, because the parser turns
  // entities such as &lt; back into characters. John Smith is listed once, as in the bulletins.
  EXPECT_EQ(checkPage(dir.path / "scores.html", "Bob's <Pit> & Co",
                      {"Bartholomew Quincy-Smythe", "Evil[2J<script>", "Midas", "John Smith", "O'Brien & Sons"}),
            0);
  std::string html = readFile("scores.html");
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("Evil[2J&lt;script&gt;"), std::string::npos);

  // Without --board the name comes from this variable. It is removed again after the run because
  // the environment is shared by the whole test process.
  setenv("GRODLIN_BOARD_NAME", "Night Owl", 1);
  ASSERT_EQ(run({"scores", "--html", "-"}), 0) << err;
  unsetenv("GRODLIN_BOARD_NAME");
  // With "-" the page went to standard output, and the script needs a path, so the captured text
  // is saved first.
  writeFile("out.html", out);
  EXPECT_EQ(checkPage(dir.path / "out.html", "Night Owl",
                      {"Bartholomew Quincy-Smythe", "Evil[2J<script>", "Midas", "John Smith", "O'Brien & Sons"}),
            0);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "-"));
}

// The most money a field holds is whole dollars in every form; the page's chart has a bar for
// each level from the lowest to the highest, a level without managers a gap; every date carries
// its offset from UTC.
TEST_F(Scores, WholeDollarsABarForEveryLevelAndTheTimeZone) {
  writeLeague({manager("Croesus", 12, 9007199254740992.0), manager("John Smith", 1), manager("Sally Mae", 4)});
  std::ostringstream o, e;
  // Called directly and not through run so that the offset from UTC can be given: the last
  // argument is in minutes, and 60 shows as +01:00.
  ASSERT_EQ(sysop::runSysop({"--dir", dir.path.string(), "scores", "--text", "-", "--ansi", "-", "--html", "-"}, o, e,
                            now, 60),
            0)
      << e.str();
  std::string all = o.str();
  // All three forms share one stream and the page comes last, so everything before its doctype is
  // the text bulletin followed by the ANSI one.
  std::size_t page = all.find("<!DOCTYPE html>");
  ASSERT_NE(page, std::string::npos);
  std::string text = all.substr(0, page), html = all.substr(page);
  EXPECT_EQ(text.find("e+15"), std::string::npos) << text;
  std::vector<std::string> rows = lines(text);
  // With commas this sum takes 22 characters, so the bulletins leave them out and keep every
  // digit, while the page below has room for them.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const std::string& l) { return l.find("$9007199254740992") != std::string::npos; }),
            2)
      << text;  // the text and the ANSI rows
  EXPECT_NE(text.find("as of December 22, 2026, 10:15 UTC+01:00"), std::string::npos) << text;
  EXPECT_NE(html.find("$9,007,199,254,740,992"), std::string::npos);
  EXPECT_NE(html.find("<time datetime=\"2026-12-22T10:15+01:00\">December 22, 2026, 10:15 UTC+01:00</time>"),
            std::string::npos)
      << html;
  auto count = [&html](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
  };
  // The managers are at levels 1, 4 and 12: twelve titles but three rectangles, as the other nine
  // levels keep a title and draw nothing.
  EXPECT_EQ(count("<title>Level "), 12u) << html;  // levels 1 to 12, one bar each
  EXPECT_EQ(count("<rect"), 3u) << html;           // drawn where there are managers
  EXPECT_NE(html.find("<title>Level 2: 0 managers</title>"), std::string::npos) << html;
  EXPECT_NE(html.find("<title>Level 12: 1 manager</title>"), std::string::npos) << html;
}

TEST_F(Scores, WithoutAFileTheStandingsGoToTheTerminal) {
  ASSERT_EQ(run({"scores"}), 0) << err;
  EXPECT_NE(out.find("Bartholomew"), std::string::npos);
  // The plain form is meant for a terminal and ends its lines with '\n' alone; asking for --text,
  // even to "-", gives the bulletin with its CRLF endings.
  EXPECT_EQ(out.find('\r'), std::string::npos);
  ASSERT_EQ(run({"scores", "--text", "-", "--ansi", "-"}), 0) << err;
  EXPECT_NE(out.find("\r\n"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;33m"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "-"));
}

}  // namespace
}  // namespace grodlin::testing
