// grodlin-sysop: the sysop's league tool, run from the shell beside the door.
#include <iostream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/platform.h"
#include "sysop/tool.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);  // the reports come in blocks; no need to share stdio's buffer
  std::vector<std::string> args(argv + 1, argv + argc);
  grodlin::SystemClock clock;
  grodlin::LocalTime now = clock.now();
  return grodlin::sysop::runSysop(args, std::cout, std::cerr, now, grodlin::platform::utcOffsetMinutes());
}
