// The real line on Windows (windows_line.cc), for the program through makeSystemLine
// (system_line.h) and for the tests under Wine, which shorten its bounds.
#pragma once

#include <memory>

#include "console/line.h"
#include "console/line_settings.h"

namespace grodlin {

struct WindowsLineOptions {
  LineSettings settings;
  // How long the caller's line may take nothing before the program ends with exit code 7.
  int stallMs = 30000;
};

std::unique_ptr<Line> makeWindowsLine(WindowsLineOptions options);

}  // namespace grodlin
