// What the board's command line asks of the program before any call begins: the usage
// (--help, -h) and the version (--version). Anything else is the drop file's folder or file.
#pragma once

#include <string>
#include <vector>

namespace grodlin {

enum class CommandLineRequest { play, help, version };

// What the parameters (without the program's name) ask for: only the first parameter counts.
CommandLineRequest commandLineRequest(const std::vector<std::string>& args);

// The usage: the drop-file forms, every setting and every exit code.
std::string usageText();
// The program's name and version.
std::string versionText();

}  // namespace grodlin
