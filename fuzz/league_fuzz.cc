// Fuzzes the league file: any bytes as Grodlin.Dat, then an entrance's work on it over the test
// fakes -- counting, finding or creating the caller, re-ranking, the roster. The file may be
// refused with a run-time error; it must never crash the door, and a caller who got in must be
// on file under his number afterwards.
#include <cstdint>
#include <fstream>
#include <string>

#include "base/program_end.h"
#include "data/manager_file.h"
#include "data/status.h"
#include "fuzz_check.h"
#include "support/harness.h"

using namespace grodlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  testing::Scenario s;
  s.console.ansiMode = false;
  s.game.currentManager = ManagerRecord{};
  {
    std::ofstream out(s.dir.path / managerFileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  s.type(std::string(16, 'N'));
  try {
    countManagers(s.game);
    fuzzing::check(s.game.managerCount >= 0, "a count is never negative");
    findOrCreateManager(s.game);
    rerankManagers(s.game);
    ManagerRecord stored;
    readManager(s.game, s.game.currentManager.managerNumber, stored);
    fuzzing::check(stored.name == s.game.currentManager.name, "the caller is on file under his number");
    showRoster(s.game);
    fuzzing::check(fuzzing::onlyTheGamesControlBytes(s.bytes()), "the roster shows no control byte of the file");
  } catch (const ProgramEnd&) {
  } catch (const RunTimeError&) {
    // A file the door cannot use is refused with a DOS error number, in order.
  }
  return 0;
}
