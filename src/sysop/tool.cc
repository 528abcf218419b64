// The command line of grodlin-sysop (one static table of commands, parsed with CLI11), the
// messages of its failures, and the league operations every command shares.
#include "sysop/tool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <ostream>

#include "base/program_end.h"
#include "storage/files.h"
#include "sysop/roster.h"

namespace grodlin::sysop {
namespace {

// One row of the command table. runSysop calls options for each row before parsing, so these
// functions may only declare; run is called for the one command that was given. All rows bind
// their options to the same Request, which lets several commands share a field such as json or
// manager.
struct Command {
  const char* name;
  const char* help;
  void (*options)(CLI::App& sub, Request& r);
  int (*run)(Tool& tool);
};

// Fills the options slot of a command without options of its own, since runSysop calls that
// pointer without testing it for null.
void noOptions(CLI::App&, Request&) {}

void listOptions(CLI::App& sub, Request& r) {
  auto* json = sub.add_flag("--json", r.json, "an array of objects, one per manager");
  // Giving both --csv and --json is thus a parse error that ends with exit code 2, before any
  // command runs.
  sub.add_flag("--csv", r.csv, "a header line, then a row per manager")->excludes(json);
}

void managerOption(CLI::App& sub, Request& r) {
  // Bound as text because a number and a name are both accepted; telling them apart is left to the
  // command. The empty type name keeps CLI11's own type word out of the help.
  sub.add_option("MANAGER", r.manager,
                 "the manager's number (his place in the standings, which a re-ranking changes) or his name "
                 "(letter case ignored; \\xHH for a byte the terminal cannot show)")
      ->required()
      ->type_name("");
}

void showOptions(CLI::App& sub, Request& r) {
  managerOption(sub, r);
  sub.add_flag("--json", r.json, "one object with every field");
}

// The fields set takes, with what each may hold, for its help.
std::string settableFields() {
  // The count and money lines are built from the field tables, so a changed min or max shows up in
  // the help by itself. The lines further down are written by hand and have to be kept in step
  // with what set accepts.
  std::string text = "Fields:\n";
  for (const CountField& f : countFields)
    if (f.settable)
      text += "  " + std::string(f.name) + "=" + std::to_string(f.min) + ".." + std::to_string(f.max) + "\n";
  for (const MoneyField& f : moneyFields) text += "  " + std::string(f.name) + "=whole dollars, 0..2^53\n";
  text +=
      "  name=1 to 25 characters, not another manager's\n"
      "  lastPinnedBy=0 to 25 characters\n"
      "  lastPlayDate=MM/DD/YY\n"
      "  grodler=a name from the catalogue, or 1..15 (contractIndex)\n"
      "  hold=a name from the catalogue, or 1..15 (holdIndex)\n"
      "A new contender level re-ranks the league: managers are renumbered by their standing, so\n"
      "name managers by name in scripts.";
  return text;
}

void setOptions(CLI::App& sub, Request& r) {
  // MANAGER has to be declared first: CLI11 fills positional arguments in order of declaration,
  // and the vector takes the words that follow. "set 3 name=Bob lastPinnedBy=Ann" gives manager
  // "3" and two assignments.
  managerOption(sub, r);
  sub.add_option("FIELD=VALUE", r.assignments, "the fields to change, under their names as 'show' gives them")
      ->required()
      ->type_name("");
  sub.footer(settableFields());
}

void resetOptions(CLI::App& sub, Request& r) {
  // Not marked as required, so the parser lets reset through without it and the confirmation is a
  // matter for resetCommand.
  sub.add_flag("--yes", r.yes, "really start a new league");
  sub.add_flag("--all", r.all, "also remove the hall of fame, the match log and the bulletin");
}

void restoreOptions(CLI::App& sub, Request& r) {
  sub.add_option("COPY", r.copy,
                 "the copy: a name in the league's folder (a dated copy, Grodlin.Dat.YYYYMMDD-HHMMSS) or a path")
      ->required()
      ->type_name("");
  sub.add_flag("--yes", r.yes, "really put the copy in place of the league");
}

void scoresOptions(CLI::App& sub, Request& r) {
  sub.add_option("--text", r.textFile, "write the plain-text standings (code page 437) to FILE ('-': standard output)")
      ->type_name("FILE");
  sub.add_option("--ansi", r.ansiFile, "write the standings in colour (ANSI, code page 437) to FILE")
      ->type_name("FILE");
  sub.add_option("--html", r.htmlFile, "write the standings as a web page to FILE")->type_name("FILE");
  sub.add_option("--board", r.board, "the board's name on the standings (default: $GRODLIN_BOARD_NAME)")
      ->type_name("NAME");
}

void checkOptions(CLI::App& sub, Request& r) { sub.add_flag("--json", r.json, "the problems as a JSON object"); }

void bulletinOptions(CLI::App& sub, Request& r) { sub.add_flag("--clear", r.clear, "remove the bulletin"); }

// A count typed on the command line: digits only, from min to max; else a message that says so.
CLI::Validator wholeNumberIn(int min, int max) {
  return CLI::Validator(
      [min, max](std::string& value) -> std::string {
        std::string range = " from " + std::to_string(min) + " to " + std::to_string(max);
        int n = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (value.empty() || ec == std::errc::invalid_argument || end != value.data() + value.size() ||
            value.front() == '-' || value.front() == '+')
          return "'" + echoed(value) + "' is not a whole number" + range;
        if (ec != std::errc() || n < min || n > max) return echoed(value) + " is not" + range;
        return "";
      },
      "");
}

void logOptions(CLI::App& sub, Request& r) {
  sub.add_option("--tail", r.tail, "how many lines, 0 to 100000 (default 20)")
      ->type_name("N")
      ->check(wholeNumberIn(0, 100000));
}

void helpOptions(CLI::App& sub, Request& r) {
  // Optional: without it topic stays empty, which helpOf takes as a request for the program's
  // help.
  sub.add_option("COMMAND", r.topic, "the command to explain")->type_name("");
}

// One entry per command; a new command is one more line here and its function.
constexpr Command commands[] = {
    {"list", "every manager by number: a table, JSON or CSV", listOptions, listCommand},
    {"show", "one manager, every field", showOptions, showCommand},
    {"set", "change fields of a manager (a new level re-ranks and renumbers the league)", setOptions, setCommand},
    {"delete", "remove a manager; the rest are renumbered and re-ranked", managerOption, deleteCommand},
    {"check", "report every problem the game could trip over (exit 1 when there is one)", checkOptions, checkCommand},
    {"repair", "fix what check reports, after keeping a dated copy of the league", noOptions, repairCommand},
    {"reset", "start a new league, keeping a dated copy of the old one", resetOptions, resetCommand},
    {"restore", "put a dated copy back in place of the league, keeping a dated copy of it", restoreOptions,
     restoreCommand},
    {"scores", "the standings as bulletins for the board: text, ANSI, HTML", scoresOptions, scoresCommand},
    {"bulletin", "show the update bulletin, or remove it", bulletinOptions, bulletinCommand},
    {"log", "the last lines of Sysop.log", logOptions, logCommand},
    {"help", "help for the program, or for one command", helpOptions, helpCommand},
    {"league", "the inter-board league: export, import, status, keygen", leagueOptions, leagueCommand},
};

// The caller appends the number, so a code without words of its own still tells something: 99
// would read "error (error 99)".
std::string dosErrorText(int number) {
  switch (number) {
    case dosFileNotFound:
      return "file not found";
    case dosPathNotFound:
      return "path not found";
    case dosTooManyOpenFiles:
      return "too many open files";
    case dosAccessDenied:
      return "access denied";
    case dosFileRefused:
      return "not a regular file of its own";
    case dosLockViolation:
      return "the league is busy";
    case dosDiskReadError:
      return "disk read error";
    case dosDiskWriteError:
      return "disk write error";
    case dosFileNotOpen:
      return "file not open";
    default:
      return "error";
  }
}

// Puts what the tool was working on before the message, as in "grodlin-sysop: ./Grodlin.Dat:
// manager 3 (John Smith): ...". An empty part is left out, so tool.file and tool.manager must be
// set before the step that can fail, and cleared when they no longer apply.
void report(Tool& tool, const std::string& message) {
  tool.err << toolName << ": ";
  if (!tool.file.empty()) tool.err << tool.file.string() << ": ";
  if (!tool.manager.empty()) tool.err << tool.manager << ": ";
  tool.err << message << "\n";
}

// The message, and where to read more: the command's own help when the command is known.
void usageReport(std::ostream& err, const std::string& message, const std::string& command = "") {
  err << toolName << ": " << message << "\n";
  if (command.empty() || command == "help")
    err << "Run '" << toolName << " help' for the commands.\n";
  else
    err << "Run '" << toolName << " help " << command << "' for its options.\n";
}

// Runs one command, turning every failure into its message and exit code 1 (2 for a usage error).
int execute(const Command& command, Tool& tool) {
  try {
    std::error_code ec;
    std::filesystem::file_status dir = std::filesystem::status(tool.request.dir, ec);
    if (!std::filesystem::is_directory(dir)) {
      tool.file = tool.request.dir;
      fail(std::filesystem::exists(dir) ? "not a folder" : "no such folder");
    }
    int code = command.run(tool);
    tool.out.flush();
    if (!tool.out) {
      tool.file.clear();
      tool.manager.clear();
      fail("cannot write to standard output");
    }
    return code;
  } catch (const UsageError& u) {
    usageReport(tool.err, u.message, command.name);
    return 2;
  } catch (const Failure& f) {
    report(tool, f.message);
  } catch (const RunTimeError& e) {
    std::string number = " (error " + std::to_string(e.errorNumber) + ")";
    if (e.changeMade) number += "; the change was made, but whether it outlives a power cut is in doubt";
    if (!e.file.empty()) {
      // The file the error concerns, in the folder it was looked for in: "./Grodlin.Lck is a
      // symbolic link (error 12)".
      std::filesystem::path file = e.file;
      if (file.is_relative()) file = tool.file.parent_path() / file;
      tool.err << toolName << ": " << file.string() << " " << e.reason << number << "\n";
    } else {
      report(tool, dosErrorText(e.errorNumber) + number);
    }
  } catch (const std::filesystem::filesystem_error& e) {
    if (tool.file.empty()) tool.file = e.path1();
    report(tool, e.code().message());
  }
  return 1;
}

// The program's options whose value may be the next word. A new one has to be added here too, or
// usageProblem would take its value for the command. The form --wait=5 needs no entry, being one
// word that starts with a dash.
bool takesValue(const std::string& arg) { return arg == "--dir" || arg == "-d" || arg == "--wait"; }

// The command word of the command line: its first word that is neither an option of the program
// nor an option's value; "" when there is none.
std::string commandWord(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (takesValue(args[i])) {
      ++i;
      continue;
    }
    if (args[i] == "--") return i + 1 < args.size() ? args[i + 1] : "";
    if (!args[i].starts_with("-")) return args[i];
  }
  return "";
}

const Command* commandNamed(const std::string& name) {
  for (const Command& c : commands)
    if (name == c.name) return &c;
  return nullptr;
}

// What is wrong with the command line: an unknown command said as such, else CLI11's words.
std::string usageProblem(const std::vector<std::string>& args, const CLI::ParseError& e) {
  std::string word = commandWord(args);
  if (!word.empty() && !commandNamed(word)) return "unknown command '" + echoed(word) + "'";
  return e.what();
}

std::string helpOf(const CLI::App& app, const std::string& topic) {
  // App::help would answer for the command being run (help itself); the formatter answers for the program.
  if (topic.empty()) return app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
  // The filter that accepts everything is needed: without an argument get_subcommands returns just
  // those found on the command line, which here would be help itself.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    if (sub->get_name() == topic)
      return app.get_formatter()->make_help(sub, app.get_name() + " " + topic, CLI::AppFormatMode::Normal);
  usageError("unknown command '" + echoed(topic) + "'");
}

}  // namespace

// Failure and UsageError have no base class, so a handler for std::exception does not catch them.
// execute turns them into exit codes 1 and 2; changeLeague also holds a Failure back until the
// lock is released.
void fail(std::string message) { throw Failure{std::move(message)}; }
void usageError(std::string message) { throw UsageError{std::move(message)}; }

int runSysop(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const LocalTime& now,
             int utcOffsetMinutes) {
  Tool tool{out, err, now, utcOffsetMinutes, {}, {}, {}, {}};
  // The word that the tool waits for the lock goes to this run's err, which ends with the run.
  struct ForgetTheWaitWord {
    ~ForgetTheWaitWord() { systemDisk().lockWait.onFirstWait = nullptr; }
  } forget;
  CLI::App app{
      "Looks after the league of the Grodlin' door: lists, edits, checks and repairs it while "
      "callers play.",
      toolName};
  app.set_version_flag("--version", std::string(toolVersion));
  app.add_option("-d,--dir", tool.request.dir, "the league's folder (default: the current one)")->type_name("DIR");
  app.add_option("--wait", tool.request.wait,
                 "how long to wait for the league's lock while the door holds it, 0 to 3600 (default 30)")
      ->type_name("SECONDS")
      ->check(wholeNumberIn(0, 3600));
  app.require_subcommand(1);
  app.fallthrough();
  // A run needs only its own command: the others are added only where the program's help may
  // show them (help, no command, an unknown one), since each costs start-up time.
  std::string word = commandWord(args);
  const Command* only = word == "help" ? nullptr : commandNamed(word);
  bool versionOnly = word.empty() && std::find(args.begin(), args.end(), "--version") != args.end();
  for (const Command& c : commands)
    if ((!only || only == &c) && !versionOnly) c.options(*app.add_subcommand(c.name, c.help), tool.request);
  tool.helpFor = [&app](const std::string& topic) { return helpOf(app, topic); };

  std::vector<const char*> argv{toolName};
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);
    usageReport(err, usageProblem(args, e), only ? word : "");
    return 2;
  }
  for (const Command& c : commands)
    if ((!only || only == &c) && app.got_subcommand(c.name)) return execute(c, tool);
  return 2;
}

std::string guidePath(const std::string& name) { return std::string(GRODLIN_DOC_DIR) + "/" + name; }

int helpCommand(Tool& tool) {
  tool.out << tool.helpFor(tool.request.topic);
  return 0;
}

// The lock wait: tool.request.wait is what the sysop allows (--wait SECONDS). The disk's lock-wait
// policy is given that limit here, with word on standard error that the tool is waiting; this is
// the one place the tool hands the disk to the league file layer.
Disk& leagueDisk(Tool& tool) {
  Disk& disk = systemDisk();
  disk.lockWait.limitSeconds = tool.request.wait;
  std::ostream& err = tool.err;
  // Copied for the callback, which outlives this call and so may not refer to a local variable.
  int wait = tool.request.wait;
  disk.lockWait.onFirstWait = [&err, wait] {
    err << "grodlin-sysop: waiting for the league's lock (Grodlin.Lck): a node is using it; giving up after "
        << wait << " s\n" << std::flush;
  };
  return disk;
}

void requireLeague(Tool& tool) {
  tool.file = findFile(leagueDisk(tool), tool.request.dir, leagueFileName);
  if (!fileExists(leagueDisk(tool), tool.request.dir, leagueFileName)) fail("there is no league here");
}

std::vector<RecordBytes> readRecords(LeagueSession& session, std::string& tail) {
  // Read in place, a block at a time: no block is copied a second time.
  constexpr uint64_t perBlock = (1 << 16) / managerRecordSize;
  std::vector<RecordBytes> records(session.records());
  for (uint64_t first = 0; first < records.size(); first += perBlock) {
    uint64_t n = std::min<uint64_t>(perBlock, records.size() - first);
    session.read(first * managerRecordSize, records[first].data(), n * managerRecordSize);
  }
  tail.assign(session.size() - records.size() * managerRecordSize, '\0');
  if (!tail.empty())
    session.read(records.size() * managerRecordSize, reinterpret_cast<uint8_t*>(tail.data()), tail.size());
  return records;
}

LeagueImage readImage(Tool& tool, bool mayBeMissing) {
  tool.file = findFile(leagueDisk(tool), tool.request.dir, leagueFileName);
  if (!fileExists(leagueDisk(tool), tool.request.dir, leagueFileName)) {
    if (mayBeMissing) return {};
    fail("there is no league here");
  }
  LeagueSession session(leagueDisk(tool), tool.request.dir, false);
  LeagueImage image;
  image.exists = session.exists();
  if (image.exists) image.records = readRecords(session, image.tail);
  return image;
}

bool changeLeague(Tool& tool, const std::function<bool(LeagueImage&)>& change) {
  tool.file = findFile(leagueDisk(tool), tool.request.dir, leagueFileName);
  // A league file past the limit is damage the change would read whole: refused before the lock.
  FileStatus st {};
  if (leagueDisk(tool).statusOf(tool.file, st) == 0) refuseOversizedLeague(static_cast<uint64_t>(st.size), tool.file);
  std::optional<Failure> failed;
  bool changed = updateLeague(leagueDisk(tool), tool.request.dir, [&](LeagueImage& image) {
    try {
      return change(image);
    } catch (const Failure& f) {
      failed = f;
      return false;
    }
  });
  if (failed) throw *failed;
  return changed;
}

namespace {

// Attempt 0 gives the plain stamp, attempt 1 ends in -2 and attempt 2 in -3. The time is that of
// the run, so the stamp stays the same while a free name is sought.
std::string datedName(const Tool& tool, int attempt) {
  char stamp[32];
  const LocalTime& t = tool.now;
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string name = std::string(leagueFileName) + "." + stamp;
  return attempt == 0 ? name : name + "-" + std::to_string(attempt + 1);
}

}  // namespace

std::string keepDatedCopy(Tool& tool, const std::vector<RecordBytes>& records, const std::string& tail) {
  std::string name;
  Disk& disk = leagueDisk(tool);
  for (int attempt = 0; name.empty() || fileExists(disk, tool.request.dir, name); ++attempt)
    name = datedName(tool, attempt);
  std::string_view whole;
  if (!records.empty())
    whole = std::string_view(reinterpret_cast<const char*>(records.front().data()), records.size() * managerRecordSize);
  std::string withTail;
  if (!tail.empty()) {
    withTail.reserve(whole.size() + tail.size());
    withTail.append(whole).append(tail);
    whole = withTail;
  }
  writeFileAtomically(disk, tool.request.dir, name, whole);
  return name;
}

std::string changeAfterDatedCopy(Tool& tool, const std::function<bool(const LeagueImage&)>& worth,
                                 const std::function<void(LeagueImage&)>& change) {
  // The copy is written under the lock, so that it holds exactly the league the change starts from.
  std::string name;
  changeLeague(tool, [&](LeagueImage& image) {
    if (!worth(image)) return false;
    name = keepDatedCopy(tool, image.records, image.tail);
    change(image);
    return true;
  });
  return name;
}

}  // namespace grodlin::sysop
