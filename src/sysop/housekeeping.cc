// The league's other files: a new league (reset), the update bulletin and the sysop's log.
#include <ostream>

#include "storage/files.h"
#include "storage/ranking.h"
#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

constexpr const char* bulletinFile = "bulletin.gbl";
// What a new league may also leave behind: the hall of fame, the match log and the bulletin.
constexpr const char* historyFiles[] = {"hallfame.gbl", "hallfame.top", "pinfile.grb", bulletinFile};

// Removes the file of that name (any letter case) from the league's folder; false when none.
bool removeFile(Tool& tool, std::string_view name) {
  if (!fileExists(tool.request.dir, name)) return false;
  tool.file = findFile(tool.request.dir, name);
  std::filesystem::remove(tool.file);
  tool.out << "removed " << tool.file.string() << "\n";
  return true;
}

}  // namespace

int resetCommand(Tool& tool) {
  tool.file = findFile(tool.request.dir, leagueFileName);
  if (!tool.request.yes) fail("reset empties the league; give --yes to do it");
  if (readImage(tool).exists) {
    std::string copy = changeAfterDatedCopy(tool, [](LeagueImage& image) {
      image.records.clear();
      image.tail.clear();
    });
    tool.out << tool.file.string() << ": a new league; the old one is kept in " << copy << "\n";
  } else {
    tool.out << tool.file.string() << ": there is no league yet\n";
  }
  if (tool.request.all)
    for (const char* name : historyFiles) removeFile(tool, name);
  return 0;
}

int bulletinCommand(Tool& tool) {
  tool.file = findFile(tool.request.dir, bulletinFile);
  if (tool.request.clear) {
    if (!removeFile(tool, bulletinFile)) tool.out << "there is no bulletin\n";
    return 0;
  }
  std::vector<std::string> lines;
  if (!readTextLines(tool.request.dir, bulletinFile, lines)) {
    tool.out << "there is no bulletin\n";
    return 0;
  }
  for (const std::string& line : lines) tool.out << shown(line) << "\n";
  return 0;
}

int logCommand(Tool& tool) {
  tool.file = findFile(tool.request.dir, sysopLogName);
  std::vector<std::string> lines;
  // The last part of the log only: it grows by two lines an entrance, for as long as the board runs.
  if (!readTextLines(tool.request.dir, sysopLogName, lines, 255, listedTextLimit, true)) fail("there is no log yet");
  std::size_t from = lines.size() - std::min(lines.size(), static_cast<std::size_t>(tool.request.tail));
  for (std::size_t i = from; i < lines.size(); ++i) tool.out << shown(lines[i]) << "\n";
  return 0;
}

}  // namespace grodlin::sysop
