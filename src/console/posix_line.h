// The real line: the caller on standard input/output, an inherited descriptor (GRODLIN_LINE=fd:N)
// or a serial device (GRODLIN_LINE=/dev/...), and the local screen.
#pragma once

#include <memory>

#include "console/line.h"

namespace grodlin {

// The line this process was started with, as the environment names it.
std::unique_ptr<Line> makeSystemLine();

// Puts back every terminal that was switched to raw mode. Safe to call more than once.
void restoreTerminals();

}  // namespace grodlin
