/*
 * Turns the outcome of a finished run into report text and writes it on the local screen: a
 * run-time error gives its number, address and what is known of the file, while an ordinary end
 * gives its halt code and, where the table has one, the reason.
 */
#include "entrance/exit_report.h"

#include <array>

namespace grodlin {
namespace {

// Indexed by exit code, so the order must not change: code 1 gives "Carrier Lost!" and code 8
// "Configuration error".
constexpr std::array<const char*, 9> reasons = {
    "Normal Exit",            "Carrier Lost!",          "Time Limit Exceeded",         "User inactivity timeout",
    "Exitinfo.bbs not found", "Dorinfo?.Def not found", "Directory read/change error", "Output to caller stalled",
    "Configuration error",
};

std::string reportLine(const std::string& text) { return "\x0f" + text + "\r\n"; }

}  // namespace

std::string exitReportText(const ProgramOutcome& outcome) {
  std::string report = reportLine(" Program terminated");
  if (outcome.runTimeError) {
    report += reportLine(" Run-time error occurred");
    report += reportLine(" Exitcode = " + std::to_string(outcome.exitCode));
    report += reportLine(" Address of error:");
    report += reportLine("   Segment: " + std::to_string(outcome.segment));
    report += reportLine("   Offset:  " + std::to_string(outcome.offset));
    if (!outcome.file.empty()) report += reportLine(" File: " + outcome.file + " " + outcome.reason);
    if (outcome.changeMade) report += reportLine(" The league's change was made; the disk did not confirm it is kept");
    if (outcome.leagueStored) report += reportLine(" The league's change was made and is kept; only this line is lost");
    return report;
  }
  report += reportLine(" Halt code = " + std::to_string(outcome.exitCode));
  // A code outside 0 to 8 gets no reason line. The lower bound matters because the cast would turn
  // a negative code into a huge index.
  if (outcome.exitCode >= 0 && outcome.exitCode < static_cast<int>(reasons.size()))
    report += reportLine(std::string(" ") + reasons[static_cast<std::size_t>(outcome.exitCode)]);
  return report;
}

void exitReport(Console& c, const ProgramOutcome& outcome) {
  c.line.screenEnd();
  writeLocal(c, exitReportText(outcome));
}

}  // namespace grodlin
