// The line of the platform the program was built for (posix_line.cc, windows_line.cc): what
// main asks of it, and nothing that names a descriptor or a handle.
#pragma once

#include <memory>

#include "console/line.h"

namespace grodlin {

// Standard input, output or error that the board left closed is opened on /dev/null, so that no
// file the door opens later takes its number (and gets what was meant for a screen or a log).
void keepStandardDescriptors();

// The line this process was started with, as the environment names it.
std::unique_ptr<Line> makeSystemLine();

// The last step of the program: sends what is left (a line that fails now is given up quietly)
// and puts the terminals back.
void finishLine(Line& line) noexcept;

}  // namespace grodlin
