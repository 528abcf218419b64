// The command line of grodlin-sysop (one static table of commands, parsed with CLI11), the
// messages of its failures, and the league operations every command shares.
#include "sysop/tool.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <ostream>

#include "storage/files.h"
#include "base/program_end.h"
#include "storage/ranking.h"
#include "sysop/roster.h"

namespace grodlin::sysop {
namespace {

struct Command {
  const char* name;
  const char* help;
  void (*options)(CLI::App& sub, Request& r);
  int (*run)(Tool& tool);
};

void noOptions(CLI::App&, Request&) {}

void listOptions(CLI::App& sub, Request& r) {
  auto* json = sub.add_flag("--json", r.json, "an array of objects, one per manager");
  sub.add_flag("--csv", r.csv, "a header line, then a row per manager")->excludes(json);
}

void managerOption(CLI::App& sub, Request& r) {
  sub.add_option("MANAGER", r.manager, "the manager's number, or his name (letter case ignored)")->required();
}

void showOptions(CLI::App& sub, Request& r) {
  managerOption(sub, r);
  sub.add_flag("--json", r.json, "one object with every field");
}

void setOptions(CLI::App& sub, Request& r) {
  managerOption(sub, r);
  sub.add_option("FIELD=VALUE", r.assignments, "the fields to change, under their names as 'show' gives them")
      ->required();
}

void resetOptions(CLI::App& sub, Request& r) {
  sub.add_flag("--yes", r.yes, "really start a new league");
  sub.add_flag("--all", r.all, "also remove the hall of fame, the match log and the bulletin");
}

void scoresOptions(CLI::App& sub, Request& r) {
  sub.add_option("--text", r.textFile, "write the plain-text standings (code page 437) to FILE");
  sub.add_option("--ansi", r.ansiFile, "write the standings in colour (ANSI, code page 437) to FILE");
  sub.add_option("--html", r.htmlFile, "write the standings as a web page to FILE");
}

void bulletinOptions(CLI::App& sub, Request& r) { sub.add_flag("--clear", r.clear, "remove the bulletin"); }

void logOptions(CLI::App& sub, Request& r) {
  sub.add_option("--tail", r.tail, "how many lines (default 20)")->check(CLI::NonNegativeNumber);
}

constexpr Command commands[] = {
    {"list", "every manager by number: a table, JSON or CSV", listOptions, listCommand},
    {"show", "one manager, every field", showOptions, showCommand},
    {"set", "change fields of a manager (a changed level re-ranks the league)", setOptions, setCommand},
    {"delete", "remove a manager; the rest are renumbered and re-ranked", managerOption, deleteCommand},
    {"check", "report every problem the game could trip over (exit 1 when there is one)", noOptions, checkCommand},
    {"repair", "fix what check reports, after keeping a dated copy of the league", noOptions, repairCommand},
    {"reset", "start a new league, keeping a dated copy of the old one", resetOptions, resetCommand},
    {"scores", "the standings as bulletins for the board: text, ANSI, HTML", scoresOptions, scoresCommand},
    {"bulletin", "show the update bulletin, or remove it", bulletinOptions, bulletinCommand},
    {"log", "the last lines of Sysop.log", logOptions, logCommand},
};

std::string dosErrorText(int number) {
  switch (number) {
    case dosFileNotFound: return "file not found";
    case dosPathNotFound: return "path not found";
    case dosTooManyOpenFiles: return "too many open files";
    case dosAccessDenied: return "access denied";
    case dosDiskReadError: return "disk read error";
    case dosDiskWriteError: return "disk write error";
    case dosFileNotOpen: return "file not open";
    default: return "error";
  }
}

void report(Tool& tool, const std::string& message) {
  tool.err << toolName << ": ";
  if (!tool.file.empty()) tool.err << tool.file.string() << ": ";
  if (!tool.manager.empty()) tool.err << tool.manager << ": ";
  tool.err << message << "\n";
}

// Runs one command, turning every failure into its message and exit code 1.
int execute(const Command& command, Tool& tool) {
  try {
    if (!std::filesystem::is_directory(tool.request.dir)) {
      tool.file = tool.request.dir;
      fail("no such folder");
    }
    return command.run(tool);
  } catch (const Failure& f) {
    report(tool, f.message);
  } catch (const RunTimeError& e) {
    std::string doubt = e.changeMade ? "; the change was made, but whether it outlives a power cut is in doubt" : "";
    report(tool, dosErrorText(e.errorNumber) + " (error " + std::to_string(e.errorNumber) + ")" + doubt);
  } catch (const std::filesystem::filesystem_error& e) {
    if (tool.file.empty()) tool.file = e.path1();
    report(tool, e.code().message());
  }
  return 1;
}

// What is wrong with the command line: an unknown command said as such, else CLI11's words.
std::string usageProblem(const std::vector<std::string>& args, const CLI::ParseError& e) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dir") {
      ++i;
      continue;
    }
    if (args[i].starts_with("-")) continue;
    for (const Command& c : commands)
      if (args[i] == c.name) return e.what();
    return "unknown command '" + args[i] + "'";
  }
  return e.what();
}

}  // namespace

void fail(std::string message) { throw Failure{std::move(message)}; }

int runSysop(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const LocalTime& now) {
  Tool tool{out, err, now, {}, {}, {}};
  CLI::App app{
      "Looks after the league of the Grodlin' door: lists, edits, checks and repairs it while "
      "callers play.",
      toolName};
  app.set_version_flag("--version", std::string(toolVersion));
  app.add_option("--dir", tool.request.dir, "the league's folder (default: the current one)");
  app.require_subcommand(1);
  app.fallthrough();
  for (const Command& c : commands) c.options(*app.add_subcommand(c.name, c.help), tool.request);

  std::vector<const char*> argv{toolName};
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);
    err << toolName << ": " << usageProblem(args, e) << "\n"
        << "Run '" << toolName << " --help' for the commands.\n";
    return 2;
  }
  for (const Command& c : commands)
    if (app.got_subcommand(c.name)) return execute(c, tool);
  return 2;
}

LeagueImage readImage(Tool& tool) {
  tool.file = findFile(tool.request.dir, leagueFileName);
  return readLeague(tool.request.dir);
}

bool changeLeague(Tool& tool, const std::function<bool(LeagueImage&)>& change) {
  tool.file = findFile(tool.request.dir, leagueFileName);
  std::optional<Failure> failed;
  bool changed = updateLeague(tool.request.dir, [&](LeagueImage& image) {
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

std::string imageBytes(const LeagueImage& image) {
  std::string bytes;
  bytes.reserve(image.records.size() * managerRecordSize + image.tail.size());
  for (const RecordBytes& r : image.records) bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
  return bytes + image.tail;
}

namespace {

std::string datedName(const Tool& tool, int attempt) {
  char stamp[32];
  const LocalTime& t = tool.now;
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string name = std::string(leagueFileName) + "." + stamp;
  return attempt == 0 ? name : name + "-" + std::to_string(attempt + 1);
}

}  // namespace

std::string changeAfterDatedCopy(Tool& tool, const std::function<void(LeagueImage&)>& change) {
  // The copy is written outside the lock; the change then goes ahead only on the very bytes copied.
  for (int tries = 0; tries < 20; ++tries) {
    std::string before = imageBytes(readImage(tool));
    std::string name;
    for (int attempt = 0; name.empty() || fileExists(tool.request.dir, name); ++attempt)
      name = datedName(tool, attempt);
    tool.file = tool.request.dir / name;
    writeFileAtomically(tool.request.dir, name, before);
    bool done = changeLeague(tool, [&](LeagueImage& image) {
      if (imageBytes(image) != before) return false;
      change(image);
      return true;
    });
    if (done) return name;
    std::filesystem::remove(tool.request.dir / name);  // a copy of a league that is no more
  }
  fail("the league keeps changing; try again");
}

std::string managerLabel(int number, const std::string& name) {
  return "manager " + std::to_string(number) + " (" + shown(name) + ")";
}

}  // namespace grodlin::sysop
