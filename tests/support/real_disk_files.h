// The league folder's files reached through the real disk, for the tests that read and write a
// temporary folder as they set up a league or look at what a run left.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/disk.h"
#include "storage/files.h"
#include "storage/league_file.h"

namespace grodlin {

// These overloads share their names with the storage functions and differ by lacking the disk.
// Passing systemDisk() first selects the storage version, so the call does not recurse. They are
// inline so that several test sources can include this header.
inline std::filesystem::path findFile(const std::filesystem::path& dir, std::string_view name) {
  return findFile(systemDisk(), dir, name);
}
inline bool fileExists(const std::filesystem::path& dir, std::string_view name) {
  return fileExists(systemDisk(), dir, name);
}
inline bool appendTextLine(const std::filesystem::path& dir, std::string_view name, std::string_view line,
                           bool createIfMissing = true) {
  // createIfMissing is always passed on explicitly, so the default that counts is the one declared
  // here, whatever the storage function's own may be. The same holds for the other defaults below.
  return appendTextLine(systemDisk(), dir, name, line, createIfMissing);
}
inline void writeFileAtomically(const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
  writeFileAtomically(systemDisk(), dir, name, bytes);
}
inline void replaceTextFile(const std::filesystem::path& dir, std::string_view name, std::string_view contents) {
  replaceTextFile(systemDisk(), dir, name, contents);
}
inline bool opensForReading(const std::filesystem::path& dir, std::string_view name, bool unreadableIsMissing = false) {
  return opensForReading(systemDisk(), dir, name, unreadableIsMissing);
}
// Without a limit the reading is bounded by shownTextLimit, whereas readTextLines uses
// listedTextLimit; a test with a larger file must pass its own.
inline bool readTextFile(const std::filesystem::path& dir, std::string_view name, std::string& contents,
                         std::size_t limit = shownTextLimit, bool fromEnd = false) {
  return readTextFile(systemDisk(), dir, name, contents, limit, fromEnd);
}
// Takes the file's full path, not a folder and a name, and has no default limit, so each caller
// must choose one.
inline bool readFolderFile(const std::filesystem::path& file, std::string& bytes, std::size_t limit) {
  return readFolderFile(systemDisk(), file, bytes, limit);
}
inline bool readTextLines(const std::filesystem::path& dir, std::string_view name, std::vector<std::string>& lines,
                          std::size_t maxLine = 255, std::size_t limit = listedTextLimit, bool fromEnd = false) {
  return readTextLines(systemDisk(), dir, name, lines, maxLine, limit, fromEnd);
}

inline LeagueImage readLeague(const std::filesystem::path& dir) { return readLeague(systemDisk(), dir); }
// change receives the league image by reference and can edit it in place; its bool goes back to
// updateLeague, whose own result is returned unchanged.
inline bool updateLeague(const std::filesystem::path& dir, const std::function<bool(LeagueImage&)>& change) {
  return updateLeague(systemDisk(), dir, change);
}

}  // namespace grodlin
