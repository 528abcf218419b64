// Fuzzes the drop file: any bytes as a DORINFO, a DOOR32.SYS and a DOOR.SYS, applied to the
// console's door values, and as DORINFO1.DEF read from a folder as the door does, then the
// caller's name and town shown on a screen.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/drop_file.h"
#include "base/program_end.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "support/fakes.h"
#include "support/harness.h"

using namespace grodlin;

namespace {

bool hasControlBytes(const std::string& text) { return withoutControlBytes(text) != text; }

void checkDoorValues(const Console& c) {
  fuzzing::check(c.callerName.size() <= 35, "the caller's name holds at most 35 characters");
  fuzzing::check(c.comPort >= 0 && c.comPort <= 3, "the port is COM1 to COM4");
  fuzzing::check(!hasControlBytes(c.callerName) && !hasControlBytes(c.callerCity) && !hasControlBytes(c.boardName),
                 "texts from a drop file carry no control bytes");
}

// The names a board wrote reach the screen without control bytes.
void showNames(Console& c) {
  c.ansiMode = false;
  c.localMode = false;
  auto& line = static_cast<testing::FakeLine&>(c.line);
  line.caller.clear();
  writeOutsideLine(c, 15, properCase(c.callerName));
  writeOutsideLine(c, 14, c.callerCity);
  writeOutsideLine(c, 11, c.boardName);
  fuzzing::check(fuzzing::onlyTheGamesControlBytes(line.caller), "names are shown without control bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  testing::FakeClock clock;
  testing::FakeLine line{clock};
  Console parsed{line, clock};
  parsed.lastClockValue = clock.t.hour * 60 + clock.t.minute;
  applyDropFile(parsed, parseDropFile(bytes));
  checkDoorValues(parsed);
  for (DropKind kind : {DropKind::dorinfo, DropKind::door32, DropKind::doorSys}) {
    Console other{line, clock};
    applyDropFileBytes(other, kind, bytes, {});
    checkDoorValues(other);
  }
  fuzzing::check(portNumber(parseDropFile(bytes).comPort) <= 3, "a port number is -1 to 3");

  // The same bytes read from a folder, as the door reads them at start.
  static testing::TempDir dir;
  {
    std::ofstream out(dir.path / "DORINFO1.DEF", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Console read{line, clock};
  read.lastClockValue = parsed.lastClockValue;
  try {
    readDropFile(read, {dir.path.string(), "1"}, {});
    checkDoorValues(read);
    read.minutesLeft = 60;
    showNames(read);
  } catch (const ProgramEnd&) {
    // A drop file the door refuses ends the program in order.
  }
  return 0;
}
