// grodlin-sysop: the sysop's league tool, run from the shell beside the door.
#include <iostream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "sysop/tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  grodlin::SystemClock clock;
  return grodlin::sysop::runSysop(args, std::cout, std::cerr, clock.now());
}
