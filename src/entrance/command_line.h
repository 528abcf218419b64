// What the board's command line asks of the program before any call begins: the usage
// (--help, -h) and the version (--version). Otherwise it names the drop file's folder or file and
// the node: at most two parameters, none of them an option ("--" before a name that starts with
// "-"); anything else is a usage error.
#pragma once

#include <string>
#include <vector>

namespace grodlin {

enum class CommandLineRequest { play, help, version, usageError };

// What the parameters (without the program's name) ask for: the usage or the version when the
// first parameter asks for it. A usage error leaves problem saying what is wrong ("unknown option
// --bogus").
CommandLineRequest commandLineRequest(const std::vector<std::string>& args, std::string& problem);
// The parameters for a call: those given, without a leading "--".
std::vector<std::string> callParameters(const std::vector<std::string>& args);

// The usage: the drop-file forms, every setting and every exit code.
std::string usageText();
// The program's name and version.
std::string versionText();

}  // namespace grodlin
