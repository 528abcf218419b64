// The tool's command line and exit codes, its failures, and the league's other files: reset,
// restore, the bulletin and the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "sysop/sysop_fixture.h"

namespace grodlin::testing {
namespace {

using CommandLine = SysopTest;

// The names of the files in the league's folder.
std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no set order, so they are sorted to make the result
  // the same on each run.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(CommandLine, UsageErrorsEndWithTwoAndAShortMessage) {
  // With a league in place, the 2 below can only come from the command line; a folder without a
  // league ends these commands with 1.
  writeLeague({manager("John Smith")});
  const std::vector<std::vector<std::string>> usage = {
      {},
      {"frob"},
      {"list", "--bogus"},
      {"list", "--json", "--csv"},
      {"show"},
      {"set", "1"},
      {"set", "1", "cheatsLeft"},
      {"log", "--tail", "x"},
      {"log", "--tail", "-1"},
      {"log", "--tail", "100001"},
      {"--wait", "-1", "list"},
      {"list", "extra"},
      {"reset"},
      {"restore", "Grodlin.Dat.20261222-101530"},
      {"help", "frob"},
      {"frob\x1b[2J"},
  };
  for (const auto& args : usage) {
    // The first case has no arguments at all, so args[0] may be read only after the check for
    // empty.
    std::string said = args.empty() ? "" : args[0] + " " + (args.size() > 1 ? args[1] : "");
    EXPECT_EQ(run(args), 2) << said;
    EXPECT_TRUE(err.starts_with("grodlin-sysop: ")) << err;
    EXPECT_LT(err.size(), 200u) << err;  // no 300-digit range
    // A raw escape byte echoed from the arguments would act on the sysop's terminal, here by
    // clearing the screen, so no message may hold one.
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_TRUE(out.empty()) << said;
  }
  // The byte is to be spelled out: the expected text holds a backslash, x, 1 and b as four
  // printable characters.
  run({"frob\x1b[2J"});
  EXPECT_NE(err.find("unknown command 'frob\\x1b[2J'"), std::string::npos) << err;
  // The -1 has to be taken as the value of --tail and refused for its range, not as an option of
  // its own. Both ends of the range are allowed, which makes 100001 in the list above the first
  // number too large.
  run({"log", "--tail", "-1"});
  EXPECT_NE(err.find("0 to 100000"), std::string::npos) << err;
  // What is wrong, and where to read more: the command's own help once the command is known.
  const std::pair<std::vector<std::string>, std::vector<std::string>> said[] = {
      {{"log", "--tail", "abc"}, {"'abc' is not a whole number from 0 to 100000", "Run 'grodlin-sysop help log'"}},
      {{"--wait", "soon", "list"}, {"'soon' is not a whole number from 0 to 3600", "help list'"}},
      {{"set", "1"}, {"Run 'grodlin-sysop help set' for its options."}},
      {{"set", "1", "cheatsLeft"}, {"give FIELD=VALUE", "Run 'grodlin-sysop help set'"}},
      {{"frob"}, {"unknown command 'frob'", "Run 'grodlin-sysop help' for the commands."}},
  };
  // Each run refills err, so the words are looked for in that command's message alone. The --wait
  // case has its bad value before the command, and the hint must still name list.
  for (const auto& [args, words] : said) {
    EXPECT_EQ(run(args), 2) << args[0];
    for (const std::string& w : words) EXPECT_NE(err.find(w), std::string::npos) << w << "\n" << err;
  }
}

TEST_F(CommandLine, HelpForTheProgramAndEveryCommandAndTheVersion) {
  const char* const commands[] = {"list",  "show",    "set",    "delete",   "check", "repair",
                                  "reset", "restore", "scores", "bulletin", "log",   "help"};
  for (const std::vector<std::string>& asked : {std::vector<std::string>{"--help"}, {"help"}}) {
    ASSERT_EQ(run(asked), 0);
    for (const char* c : commands) EXPECT_NE(out.find(c), std::string::npos) << c;
    EXPECT_NE(out.find("-d,--dir DIR"), std::string::npos) << out;
    EXPECT_NE(out.find("--wait SECONDS"), std::string::npos) << out;
    EXPECT_EQ(out.find("TEXT"), std::string::npos) << out;
  }
  for (const char* c : commands) {
    EXPECT_EQ(run({c, "--help"}), 0) << c;
    EXPECT_NE(out.find(std::string("grodlin-sysop ") + c), std::string::npos) << out;
    EXPECT_EQ(out.find("TEXT"), std::string::npos) << out;
    // The comma operator runs the tool first and then yields out, so viaHelp is a copy of what
    // this run printed.
    std::string viaHelp = (run({"help", c}), out);
    EXPECT_NE(viaHelp.find(std::string("grodlin-sysop ") + c), std::string::npos) << viaHelp;
  }
  ASSERT_EQ(run({"set", "--help"}), 0);
  for (const char* field :
       {"pocketMoney=whole dollars, 0..2^53", "contender=1..3276", "grodler=", "lastPlayDate=MM/DD/YY", "renumbered"})
    EXPECT_NE(out.find(field), std::string::npos) << field << "\n" << out;
  ASSERT_EQ(run({"scores", "--help"}), 0);
  EXPECT_NE(out.find("--html FILE"), std::string::npos) << out;
  ASSERT_EQ(run({"--version"}), 0);
  // The whole output is compared, so a new version number has to be entered here too.
  EXPECT_EQ(out, "grodlin-sysop 1.5\n");
}

TEST_F(CommandLine, TheFolderIsGivenByDashDOrDir) {
  writeLeague({manager("John Smith")});
  std::ostringstream o, e;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-d", dir.path.string(), "check"}, {"--dir=" + dir.path.string(), "check"}}) {
    // The tool is called directly because run() puts its own --dir in front, and here the folder
    // must arrive in the two other spellings.
    ASSERT_EQ(sysop::runSysop(args, o, e, now), 0) << e.str();
    EXPECT_NE(o.str().find("clean, 1 manager"), std::string::npos) << o.str();
  }
}

TEST_F(CommandLine, AFailureOfTheFileLayerNamesTheFile) {
  // The exit code for a failure at work is 1, as against 2 for a command line that is wrong.
  std::filesystem::create_directory(dir.path / managerFileName);  // not a file the layer can read
  EXPECT_EQ(run({"list"}), 1);
  EXPECT_EQ(err, "grodlin-sysop: " + (dir.path / managerFileName).string() + " is a folder (error 12)\n");
  // run() reads dir.path at each call, so lengthening the path points the tool at a folder that
  // does not exist. parent_path() takes the step back, which has to happen before writeFile can
  // use the real folder again.
  dir.path /= "gone";
  EXPECT_EQ(run({"list"}), 1);
  EXPECT_NE(err.find("gone: no such folder"), std::string::npos) << err;
  dir.path = dir.path.parent_path();
  writeFile("a file", "");
  dir.path /= "a file";
  EXPECT_EQ(run({"list"}), 1);
  EXPECT_NE(err.find("a file: not a folder"), std::string::npos) << err;
  dir.path = dir.path.parent_path();
  // The folder made at the start still has the league file's name, and no file could be opened for
  // writing under it. It is empty, so a plain remove is enough.
  std::filesystem::remove(dir.path / managerFileName);
  writeLeague({manager("John Smith")});
  // The league is sound by now, so the failure comes from the page's folder, and the message names
  // that folder, not the page.
  EXPECT_EQ(run({"scores", "--html", (dir.path / "nowhere" / "page.html").string()}), 1);
  EXPECT_NE(err.find("nowhere: no such folder"), std::string::npos) << err;
}

// Commands that would change a league are held to the same rule: they stop with 1 before leaving
// anything behind, a lock file included.
TEST_F(CommandLine, AReadOnlyCommandInAFolderWithoutALeagueCreatesNothing) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                               {"show", "1"},
                                               {"check"},
                                               {"check", "--json"},
                                               {"repair"},
                                               {"set", "1", "cheatsLeft=1"},
                                               {"delete", "1"}}) {
    EXPECT_EQ(run(args), 1) << args[0];
    EXPECT_NE(err.find("Grodlin.Dat: there is no league here"), std::string::npos) << err;
    EXPECT_TRUE(out.empty()) << out;
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(filesIn(dir.path).empty()) << args[0] << ": " << filesIn(dir.path).front();
  }
  // For scores a missing league is no failure. The standings are found in out, so the "-" stands
  // for standard output here.
  ASSERT_EQ(run({"scores", "--text", "-"}), 0) << err;  // the empty standings, still nothing created
  EXPECT_NE(out.find("No managers yet."), std::string::npos) << out;
  EXPECT_TRUE(filesIn(dir.path).empty());
}

TEST_F(CommandLine, ResetKeepsACopyOnceAndLeavesTheHistoryUnlessAll) {
  writeLeague({manager("John Smith")});
  // The bytes are kept now because two later checks need them: that a refused reset changed
  // nothing, and that the dated copy is exact.
  const std::string before = readFile(managerFileName);
  for (const char* name : {"HALLFAME.GBL", "hallfame.top", "pinfile.grb", "bulletin.gbl", "Sysop.log"})
    writeFile(name, "x\r\n");

  EXPECT_EQ(run({"reset"}), 2);
  EXPECT_NE(err.find("--yes"), std::string::npos);
  EXPECT_EQ(readFile(managerFileName), before);

  ASSERT_EQ(run({"reset", "--yes"}), 0) << err;
  EXPECT_EQ(readFile(managerFileName), "");
  // The copy's name comes from the fixture's fixed clock: 2026-12-22 at 10:15:30 gives
  // 20261222-101530.
  EXPECT_EQ(readFile("Grodlin.Dat.20261222-101530"), before);
  EXPECT_TRUE(std::filesystem::exists(dir.path / "HALLFAME.GBL"));

  // The clock has not moved, so a second copy would find its name taken. The league is already
  // empty, so none is made and the first copy is not overwritten with nothing.
  ASSERT_EQ(run({"reset", "--yes", "--all"}), 0) << err;
  EXPECT_NE(out.find("already empty; no copy kept"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir.path / "Grodlin.Dat.20261222-101530-2"));
  for (const char* name : {"HALLFAME.GBL", "hallfame.top", "pinfile.grb", "bulletin.gbl"})
    EXPECT_FALSE(std::filesystem::exists(dir.path / name)) << name;
  // Even --all spares the log.
  EXPECT_TRUE(std::filesystem::exists(dir.path / "Sysop.log"));
  EXPECT_EQ(readFile("Grodlin.Dat.20261222-101530"), before);  // the earlier copy stands
}

TEST_F(CommandLine, RestorePutsADatedCopyBackAndKeepsTheLeagueItReplaces) {
  // The extra "tail" after the two records shows that restore brings back the file byte for byte,
  // while its message still counts 2 managers.
  writeLeague({manager("John Smith"), manager("Sally Mae")}, true, "tail");
  const std::string old = readFile(managerFileName);
  ASSERT_EQ(run({"delete", "Sally Mae"}), 0) << err;
  // The date is earlier than the fixture's clock, so this copy cannot collide with the one restore
  // makes under 20261222-101530.
  writeFile("Grodlin.Dat.20261201-080000", old);
  // This local hides the fixture's clock of the same name inside the test only; run() still passes
  // the clock to the tool.
  const std::string now = readFile(managerFileName);

  ASSERT_EQ(run({"restore", "Grodlin.Dat.20261201-080000", "--yes"}), 0) << err;
  EXPECT_EQ(readFile(managerFileName), old);
  EXPECT_EQ(readFile("Grodlin.Dat.20261222-101530"), now);
  EXPECT_NE(out.find("restored from"), std::string::npos) << out;
  EXPECT_NE(out.find("(2 managers)"), std::string::npos) << out;
  EXPECT_NE(out.find("kept in Grodlin.Dat.20261222-101530"), std::string::npos) << out;

  // Again: nothing to do, no copy.
  ASSERT_EQ(run({"restore", "Grodlin.Dat.20261201-080000", "--yes"}), 0) << err;
  EXPECT_NE(out.find("nothing changed"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir.path / "Grodlin.Dat.20261222-101530-2"));

  // Not a file, no such file, too large to be a league: refused, the league untouched.
  std::filesystem::create_directory(dir.path / "folder");
  std::filesystem::create_symlink(dir.path / "Grodlin.Dat.20261201-080000", dir.path / "link");
  // This has to come after the two restores that need the copy whole. It stretches the file to the
  // length of 32768 records, and the link made above leads to the same file.
  std::filesystem::resize_file(dir.path / "Grodlin.Dat.20261201-080000", 32768 * managerRecordSize);
  for (const char* copy : {"folder", "missing", "link", "Grodlin.Dat.20261201-080000"}) {
    EXPECT_EQ(run({"restore", copy, "--yes"}), 1) << copy;
    EXPECT_NE(err.find(copy), std::string::npos) << err;
    EXPECT_EQ(readFile(managerFileName), old) << copy;
  }
}

// A node that holds the league's lock: the tool says it waits, and gives up after --wait seconds
// with the league busy (33), naming the lock file; a change made meanwhile is not made.
TEST_F(CommandLine, ALockHeldLongerThanTheWaitIsTheLeagueBusy) {
  writeLeague({manager("John Smith")});
  // The lock is taken in the test's own process, where the tool runs too. An F_OFD_SETLK lock
  // belongs to this opening of the file, so it blocks the tool's separate opening; an ordinary
  // F_SETLK lock belongs to the process and would not stand in its way.
  int held = ::open((dir.path / "Grodlin.Lck").c_str(), O_RDWR | O_CREAT, 0666);
  // Zeroed fields give a start of 0 and a length of 0, which means up to the end of the file
  // however long it grows. Locks of this kind also require l_pid to be 0.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &whole), 0);
  EXPECT_EQ(run({"--wait", "1", "set", "John Smith", "pocketMoney=500"}), 1);
  EXPECT_NE(err.find("waiting for the league's lock (Grodlin.Lck)"), std::string::npos) << err;
  // The first and last places found differ only if the name occurs at least twice; with no match
  // both are npos and the check fails.
  EXPECT_NE(err.find("Grodlin.Lck"), err.rfind("Grodlin.Lck")) << err;  // and again in the failure
  EXPECT_NE(err.find("busy"), std::string::npos) << err;
  ::close(held);
  // Closing the descriptor has let the lock go. The manager began with 10 dollars, so a 500 here
  // would be the change that was given up.
  ASSERT_EQ(run({"show", "John Smith", "--json"}), 0);
  EXPECT_EQ(out.find("500"), std::string::npos) << out;
}

TEST_F(CommandLine, TheBulletinIsShownAndCleared) {
  // Having no bulletin is an ordinary answer with exit code 0, unlike a missing log, which ends
  // with 1.
  EXPECT_EQ(run({"bulletin"}), 0);
  EXPECT_EQ(out, "there is no bulletin\n");
  writeFile("BULLETIN.GBL", "Grodlin Update by:  John Smith\r\n\r\nHi \x1b[5mthere\r\n");
  ASSERT_EQ(run({"bulletin"}), 0);
  // Line ends become plain newlines and the escape byte is dropped, which leaves "[5m" as harmless
  // text. Error messages spell the byte out instead.
  EXPECT_EQ(out, "Grodlin Update by:  John Smith\n\nHi [5mthere\n");
  ASSERT_EQ(run({"bulletin", "--clear"}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "BULLETIN.GBL"));
}

TEST_F(CommandLine, TheLogShowsItsLastLines) {
  EXPECT_EQ(run({"log"}), 1);
  EXPECT_NE(err.find("Sysop.log: there is no log yet"), std::string::npos) << err;
  std::string log;
  for (int i = 1; i <= 30; ++i)
    log += "On 12/22/26 at 10:" + std::to_string(10 + i) + " Caller " + std::to_string(i) + " Grodled.\r\n";
  // The file is written in capitals though the tool's message says Sysop.log, so the name must be
  // matched without regard to case. Line i has the minute 10 + i, which puts callers 29 and 30 at
  // 10:39 and 10:40.
  writeFile("SYSOP.LOG", log);
  ASSERT_EQ(run({"log", "--tail", "2"}), 0);
  EXPECT_EQ(out, "On 12/22/26 at 10:39 Caller 29 Grodled.\nOn 12/22/26 at 10:40 Caller 30 Grodled.\n");
  // Without --tail the last 20 lines are shown.
  ASSERT_EQ(run({"log"}), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20);
  ASSERT_EQ(run({"log", "--tail", "0"}), 0);
  EXPECT_EQ(out, "");
  // Asking for more lines than there are gives all 30 and is no error.
  ASSERT_EQ(run({"log", "--tail", "100"}), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 30);
  // A last line without its end, and a log far larger than one read.
  writeFile("SYSOP.LOG", std::string(200000, 'x') + "\r\nlast one");
  ASSERT_EQ(run({"log", "--tail", "1"}), 0);
  EXPECT_EQ(out, "last one\n");
  ASSERT_EQ(run({"log", "--tail", "2"}), 0);
  // The long line has 200000 characters and a newline, and "last one" with the newline added to it
  // has 9, so 200010 in all.
  EXPECT_EQ(out.size(), 200000u + 1 + 9);
}

}  // namespace
}  // namespace grodlin::testing
