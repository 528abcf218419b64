// The files of the league's folder, other than the league itself: one way to open them, one
// way to write one whole, the text files' appends and bounded reads, and the modes and owners
// a new or rewritten file takes.
//
// Data files are named as on DOS, without regard to letter case: an existing GRODLIN.DAT or
// sysop.LOG is the file the game means; a new file gets the spelling the game uses.
//
// Every file is opened through the disk (storage/disk.h): relative to its folder, never through
// a link, never blocking on a FIFO, only when it is a regular file of its own. A file that is
// refused, or that fails in any way other than being missing where a caller allows that, ends the
// program through the run-time error path, naming the file and the reason.
#pragma once


#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/disk.h"

namespace grodlin {

// The sysop's log, where the door notes every entrance.
inline constexpr const char* sysopLogName = "Sysop.log";

// How much of a text file is read: what a screen or the file's own use can show, never the whole
// of a file that someone made huge.
inline constexpr std::size_t shownTextLimit = 64 * 1024;     // a screen shown whole (bulletin, hall of fame)
inline constexpr std::size_t listedTextLimit = 1024 * 1024;  // a list shown page by page (match log, Sysop.log)

// The path of the file called name in dir, the one lookup every reader and writer of a data file
// uses: the exact spelling when there is such a name (even a link); otherwise, of the entries whose
// names match without regard to case, the first in byte order ("BULLETIN.GBL" before
// "Bulletin.gbl"); dir / name when there is none. The names are the disk's own (its status and
// its listing of dir), so that a caller given a disk looks at that disk and no other.
std::filesystem::path findFile(Disk& disk, const std::filesystem::path& dir, std::string_view name);

// True when there is an entry of that name (any case) in dir on disk, whatever it is.
bool fileExists(Disk& disk, const std::filesystem::path& dir, std::string_view name);

// Opens file through disk with flags (O_CREAT makes it with mode 0666, less the umask). Returns
// the descriptor, or -1 when it is missing and missingIsAnswer; every other failure ends the
// program naming the file, as a write when writing.
int openFolderFile(Disk& disk, const std::filesystem::path& file, int flags, bool writing, bool missingIsAnswer);

// Gives a file just made in dir its mode, owner and group. Replacing old (the status of the file
// it replaces), it keeps old's mode and, where this user may set them, old's owner and group.
// A file that replaces none takes the league file's mode where there is a league in dir (else it
// keeps 0666 less the umask, as made) and, where this user may set it, the league's group; run as
// root, it is handed to the folder's owner and group, so that the nodes' users can go on using it.
// A mode that cannot be set ends the program naming file.
void giveOwnership(Disk& disk, int fd, const std::filesystem::path& file, const FileStatus* old);

// Appends one line and CR LF to a text file, creating it when createIfMissing; one write call, so
// that lines appended by several nodes never interleave. False when the file does not exist and
// may not be created. Any other failure ends the program through the run-time error path.
bool appendTextLine(Disk& disk, const std::filesystem::path& dir, std::string_view name, std::string_view line,
                    bool createIfMissing = true);
// The same, the file made when missing, and the line flushed (and a new file's name) before it
// returns: for lines that go with a change, which must outlive a power cut as the change does.
void appendTextLineDurably(Disk& disk, const std::filesystem::path& dir, std::string_view name, std::string_view line);

// The name of a new copy of the file name, written beside it before it is renamed over it:
// hidden, and not to be guessed by another user of the folder (".NAME.<random>.new").
std::string temporaryName(std::string_view name);

// Writes bytes as the file name in dir (replacing one of that name), atomically and durably: a
// new file under a temporary name made exclusively, given its mode and owners (giveOwnership),
// written, flushed and renamed over the old, then the folder flushed. A reader sees the old
// contents or the new, never half of them; after a failure the old file is as it was and nothing
// part-written is left behind. For the bulletin, the dated copies and the tool's outputs.
void writeFileAtomically(Disk& disk, const std::filesystem::path& dir, std::string_view name, std::string_view bytes);
// The text files' name for the same.
inline void replaceTextFile(Disk& disk, const std::filesystem::path& dir, std::string_view name,
                            std::string_view contents) {
  writeFileAtomically(disk, dir, name, contents);
}

// True when the text file opens for reading, false when there is none (or, with
// unreadableIsMissing, when this user may not read it). A file that is refused, or that fails
// otherwise, ends the program naming it.
bool opensForReading(Disk& disk, const std::filesystem::path& dir, std::string_view name,
                     bool unreadableIsMissing = false);

// Reads at most limit bytes of a text file (its first ones, or with fromEnd its last ones), up to
// its first end-of-file mark (^Z). False when there is no such file.
bool readTextFile(Disk& disk, const std::filesystem::path& dir, std::string_view name, std::string& contents,
                  std::size_t limit = shownTextLimit, bool fromEnd = false);

// Reads at most limit bytes of the file (a path in the league's folder or another folder), as they
// are, through the one opener. False when there is no such file; a refused one, or a failure,
// ends the program naming it.
bool readFolderFile(Disk& disk, const std::filesystem::path& file, std::string& bytes, std::size_t limit);
// Makes the folder where it is missing (and its missing parents), never through a link at its own
// name: true when dir is a folder now; false, with errno set, when it cannot be made or is
// something else (ENOTDIR: a link, a file or a FIFO stands at its name).
bool makeFolders(Disk& disk, const std::filesystem::path& dir);
// Reads a text file into lines as readTextFile reads it (CR LF or LF ends, each line cut to
// maxLine characters). False when there is no such file.
bool readTextLines(Disk& disk, const std::filesystem::path& dir, std::string_view name,
                   std::vector<std::string>& lines, std::size_t maxLine = 255, std::size_t limit = listedTextLimit,
                   bool fromEnd = false);

// The lines of text (as readTextLines cuts them).
std::vector<std::string> splitTextLines(std::string_view text, std::size_t maxLine);

}  // namespace grodlin
