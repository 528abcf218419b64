// grodlin-sysop: the sysop's league tool, run from the shell beside the door.
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "sysop/tool.h"

namespace {

// The machine's offset from UTC at the moment t, in minutes east, from the C library's local and
// universal forms of it.
int utcOffsetMinutes(std::time_t t) {
  std::tm local = *std::localtime(&t);
  std::tm utc = *std::gmtime(&t);
  int days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1) : local.tm_yday - utc.tm_yday;
  return (days * 24 + local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);  // the reports come in blocks; no need to share stdio's buffer
  std::vector<std::string> args(argv + 1, argv + argc);
  grodlin::SystemClock clock;
  grodlin::LocalTime now = clock.now();
  return grodlin::sysop::runSysop(args, std::cout, std::cerr, now, utcOffsetMinutes(std::time(nullptr)));
}
