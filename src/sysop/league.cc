// The inter-board league's commands: 'league export', 'league import', 'league status' and
// 'league keygen', over the configuration file of the league folder. The board's timed event or
// cron runs export and import; the door never waits for the network.
#include <CLI/CLI.hpp>
#include <ostream>

#include "interboard/config.h"
#include "interboard/exchange.h"
#include "storage/disk.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

// Reads the configuration afresh for each command. An absent file and one that raises ConfigError
// both end in fail, so a caller that gets a Config back can use it unchecked.
interboard::Config configOf(Tool& tool) {
  try {
    std::optional<interboard::Config> config = interboard::loadConfig(systemDisk(), tool.request.dir);
    if (!config) {
      // Set before fail, which does not return; the dereference below relies on that.
      tool.file = tool.request.dir / interboard::configFileName;
      fail("no inter-board league here (see " + guidePath("interboard.md") + ")");
    }
    return *config;
  } catch (const interboard::ConfigError& e) {
    fail(e.message());
  }
}

// Prints every line of the report, failed or not, and turns the outcome into the exit status: 1
// for a failure, else 0.
int reported(Tool& tool, const interboard::ExchangeReport& report) {
  for (const std::string& line : report.lines) tool.out << line << "\n";
  return report.failed ? 1 : 0;
}

int exportStep(Tool& tool) {
  interboard::Config config = configOf(tool);
  interboard::SecretKey key;
  std::string problem;
  // The key is read before any packet is made, so an unreadable one stops the export with nothing
  // written.
  if (!interboard::readSecretKey(systemDisk(), config, key, problem)) fail(problem);
  return reported(tool, interboard::exportPackets(systemDisk(), config, key, tool.request.dir, tool.now));
}

int importStep(Tool& tool) {
  interboard::Config config = configOf(tool);
  return reported(tool, interboard::importPackets(systemDisk(), config, tool.request.dir, tool.now));
}

// Returns 0 even when the text tells of refused packets.
int statusStep(Tool& tool) {
  tool.out << interboard::statusText(systemDisk(), configOf(tool), tool.request.dir, tool.now);
  return 0;
}

int keygenStep(Tool& tool) {
  interboard::Config config = configOf(tool);
  // Covers createKeyPair alone, as configOf turns its own ConfigError into a failure.
  try {
    std::string publicKey = interboard::createKeyPair(systemDisk(), config);
    tool.out << "The signing key is in " << config.secretKeyFile.string() << " (keep it to yourself).\n"
             << "Give the other boards this board's public_key:\n" << publicKey << "\n";
  } catch (const interboard::ConfigError& e) {
    fail(e.message());
  }
  return 0;
}

struct Step {
  const char* name;
  const char* help;
  int (*run)(Tool&);
};

// Both the option parser and leagueCommand walk this table, so a new row adds a command to both.
// Its static storage keeps the &step held by each callback valid after leagueOptions returns.
constexpr Step steps[] = {
    {"export", "write this board's standings and results into the mailer's outbound", exportStep},
    {"import", "check and apply every packet of the secure inbound, once", importStep},
    {"status", "the member boards, the last packet from each, anything refused", statusStep},
    {"keygen", "make this board's signing key and show its public key", keygenStep},
};

}  // namespace

// Parsing only notes the chosen name in r, which must outlive the parse; leagueCommand runs the
// step later, once there is a Tool.
void leagueOptions(CLI::App& sub, Request& r) {
  sub.require_subcommand(1);
  for (const Step& step : steps)
    sub.add_subcommand(step.name, step.help)->callback([&r, &step] { r.leagueStep = step.name; });
}

int leagueCommand(Tool& tool) {
  for (const Step& step : steps)
    if (tool.request.leagueStep == step.name) return step.run(tool);
  // Reached only when leagueStep matches no row, as when it is empty.
  fail("no such league command");
}

}  // namespace grodlin::sysop
