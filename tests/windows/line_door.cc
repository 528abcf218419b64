// A door for the stand-in board built on the door's own Windows line (console/system_line.h):
// it opens the caller's line from the DOOR32.SYS the board wrote (comm type 2, the inherited
// socket handle) and plays the stand-in board's little game through the line's calls alone:
// "MENU" out (with two of code page 437's blocks), then timed key waits (comm type 0: on the
// console, in local mode); "Q" answers "BYE" and ends with 0 (4 when no wait had timed out
// first), a hang-up ends with 1, ten seconds without a key with 3, a line that will not open
// with 8, and a write the caller never takes with the line's own 7.
//
//   grodlin_line_door PATH\DOOR32.SYS
#include <cstdio>
#include <memory>

#include "base/clock.h"
#include "base/program_end.h"
#include "console/system_line.h"

namespace {

bool readDropFile(const char* path, int& commType, long long& handle) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  bool read = std::fscanf(file, "%d %lld", &commType, &handle) == 2;
  std::fclose(file);
  return read;
}

// To the caller and the local screen, as the console layer writes.
void say(grodlin::Line& line, const char* text) {
  line.toCaller(text);
  line.toScreen(text);
}

int play(grodlin::Line& line) {
  say(line, "MENU \xb0\xdb\r\n");
  int timeouts = 0;
  long idleMs = 0;
  for (;;) {
    grodlin::KeyWait wait = line.waitForKey(100);
    if (wait.kind == grodlin::KeyWait::hungUp) return grodlin::exitCarrierLost;
    if (wait.kind == grodlin::KeyWait::timedOut) {
      ++timeouts;
      if ((idleMs += 100) > 10000) return 3;
      continue;
    }
    idleMs = 0;
    if (wait.ch == 'Q' || wait.ch == 'q') {
      say(line, "BYE\r\n");
      line.flush();
      return timeouts > 0 ? 0 : 4;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int commType = -1;
  long long handle = -1;
  if (argc != 2 || !readDropFile(argv[1], commType, handle)) return 8;
  std::unique_ptr<grodlin::Line> line = grodlin::makeSystemLine();
  if (!line->open(grodlin::LineRequest{commType == 0, 0, commType, static_cast<int>(handle), 1})) {
    std::fprintf(stderr, "line door: %s\n", line->problem().c_str());
    return 8;
  }
  int code = 0;
  try {
    code = play(*line);
  } catch (const grodlin::ProgramEnd& end) {
    code = end.code;
  }
  grodlin::finishLine(*line);
  return code;
}
