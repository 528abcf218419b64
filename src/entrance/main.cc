// The program the board runs for one call.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/platform.h"
#include "base/cp437.h"
#include "console/dice.h"
#include "console/system_line.h"
#include "base/program_end.h"
#include "entrance/command_line.h"
#include "entrance/entrance.h"
#include "entrance/exit_report.h"

namespace {

// Answers --help and --version on standard output, and a usage error on standard error with exit
// code 8; true when the parameters asked for one of them.
bool answeredRequest(const std::vector<std::string>& args, int& code) {
  std::string problem;
  grodlin::CommandLineRequest request = grodlin::commandLineRequest(args, problem);
  if (request == grodlin::CommandLineRequest::play) return false;
  code = grodlin::exitNormal;
  if (request == grodlin::CommandLineRequest::usageError) {
    std::string text = "grodlin: " + problem + " (grodlin --help tells the usage)\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    code = grodlin::exitConfigurationError;
    return true;
  }
  std::string text = request == grodlin::CommandLineRequest::help ? grodlin::usageText() : grodlin::versionText();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace grodlin;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (int code = 0; answeredRequest(args, code)) return code;  // nothing else runs: no line, no file
  keepStandardDescriptors();
  SystemClock clock;
  std::unique_ptr<Line> line = makeSystemLine();
  RandomDice dice;
  Console console(*line, clock);
  Game game(console, dice);
  if (auto name = platform::environment("GRODLIN_PRIVILEGED_NAME")) game.privilegedName = utf8ToCp437(*name);
  ProgramOutcome outcome;
  try {
    watchTheLineWhileWaiting(game);
    runEntrance(game, callParameters(args));
  } catch (const ProgramEnd& end) {
    outcome.exitCode = end.code;
  } catch (const RunTimeError& error) {
    outcome = ProgramOutcome{error.errorNumber, true, error.segment, error.offset,
                             error.file, error.reason, error.changeMade, error.leagueStored};
  } catch (const std::bad_alloc&) {
    outcome = ProgramOutcome{203, true, 0, 0};  // heap overflow
  } catch (const std::exception&) {
    outcome = ProgramOutcome{217, true, 0, 0};  // any other fault
  }
  if (outcome.exitCode == exitCarrierLost && !outcome.runTimeError) logHangUp(game);
  exitReport(console, outcome);
  finishLine(*line);  // the last output (a line that fails now is given up) and the terminals back
  return outcome.exitCode;
}
