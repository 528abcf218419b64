// What the drop files need of the system: the file's bytes, read without waiting, whether a
// folder can be entered, and what the path the board passes names. The forms are
// posix_drop_folder.cc and windows_drop_folder.cc; on Windows a path is what boards pass
// (C:\BBS\NODE1\DOOR32.SYS, backslashes, a drive letter). A drop file lies in the board's node
// folder, outside the league's, so it is read here and not through the league's disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace grodlin {

// The file's bytes, up to limit; false when it cannot be opened or read. A pipe or device given
// as the drop file is never waited on.
bool readDropFileBytes(const std::filesystem::path& path, std::string& bytes, std::size_t limit);

// True when the folder is there and may be entered (searched).
bool folderCanBeEntered(const std::string& folder);

// What the path the board passes names, following links (a node folder is often one): nothing,
// a folder, or something else (a file, a pipe, a device).
enum class GivenPath { missing, folder, other };
GivenPath givenPathKind(const std::filesystem::path& path);

}  // namespace grodlin
