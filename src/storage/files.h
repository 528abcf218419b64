// Data files are named as on DOS, without regard to letter case: an existing GRODLIN.DAT or
// sysop.LOG is the file the game means; a new file gets the spelling the game uses.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace grodlin {

// The sysop's log, where the door notes every entrance and the tool every change.
inline constexpr const char* sysopLogName = "Sysop.log";

// The path of the file called name in dir, the one lookup every reader and writer of a data file
// uses: the exact spelling when it exists; otherwise, of the entries whose names match without
// regard to case, the first in byte order ("BULLETIN.GBL" before "Bulletin.gbl"); dir / name
// when there is none.
std::filesystem::path findFile(const std::filesystem::path& dir, std::string_view name);

// True when a file of that name (any case) exists in dir.
bool fileExists(const std::filesystem::path& dir, std::string_view name);

// Appends one line and CR LF to a text file, creating it when createIfMissing; one write call, so
// that lines appended by several nodes never interleave. False when the file does not exist and
// may not be created. Any other failure ends the program through the run-time error path.
bool appendTextLine(const std::filesystem::path& dir, std::string_view name, std::string_view line,
                    bool createIfMissing = true);

// The name of a new copy of the file name, written beside it before it is renamed over it:
// hidden, and this process's own (".NAME.PID.new").
std::string temporaryName(std::string_view name);

// Replaces a text file whole and atomically (a new file renamed over the old), so that a reader
// on another node sees the old contents or the new, never half of them.
void replaceTextFile(const std::filesystem::path& dir, std::string_view name, std::string_view contents);

// Reads a whole text file into lines (CR LF or LF ends, each line cut to maxLine characters).
// False when the file cannot be opened.
bool readTextLines(const std::filesystem::path& dir, std::string_view name, std::vector<std::string>& lines,
                   std::size_t maxLine = 255);

}  // namespace grodlin
