// The program the board runs for one call.
#include <cstdlib>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/dice.h"
#include "console/posix_line.h"
#include "console/program_end.h"
#include "entrance/entrance.h"

int main(int argc, char** argv) {
  using namespace grodlin;
  SystemClock clock;
  std::unique_ptr<Line> line = makeSystemLine();
  RandomDice dice;
  Console console(*line, clock);
  Game game(console, dice);
  if (const char* name = std::getenv("GRODLIN_PRIVILEGED_NAME")) game.privilegedName = name;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int code = 0;
  try {
    runEntrance(game, args);
  } catch (const ProgramEnd& end) {
    code = end.code;
  } catch (const RunTimeError& error) {
    code = error.errorNumber;
  }
  line->flush();
  restoreTerminals();
  return code;
}
