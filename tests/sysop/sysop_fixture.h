// A league folder for the sysop's tool: write a league, run the tool on it as from the shell,
// read back what it said and what it left on disk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/manager_file.h"
#include "support/harness.h"
#include "support/ranking.h"
#include "support/real_disk_files.h"
#include "sysop/tool.h"

namespace grodlin::testing {

struct SysopTest : ::testing::Test {
  TempDir dir;
  LocalTime now{2026, 12, 22, 10, 15, 30, 0};
  std::string out, err;

  // Runs the tool on the folder: "--dir DIR" and then args.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", dir.path.string()});
    std::ostringstream o, e;
    int code = sysop::runSysop(args, o, e, now);
    out = o.str();
    err = e.str();
    return code;
  }

  // A manager as a new caller starts him, on the given level and with the given money.
  static ManagerRecord manager(std::string name, int16_t level = 1, double pocket = 10) {
    ManagerRecord m = starterManager(std::move(name));
    m.contender = level;
    m.pocketMoney = pocket;
    return m;
  }

  // Writes the league as given (numbers and ranks put right unless ranked is false).
  void writeLeague(std::vector<ManagerRecord> league, bool ranked = true, std::string tail = "") {
    if (ranked) decodedRanking(league);
    std::string bytes;
    for (const ManagerRecord& m : league) {
      RecordBytes r = encodeManager(m);
      bytes.append(r.begin(), r.end());
    }
    writeFile(managerFileName, bytes + tail);
  }
  void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir.path / name, std::ios::binary) << bytes;
  }
  std::string readFile(const std::string& name) const {
    std::ifstream in(dir.path / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<ManagerRecord> league() const {
    std::vector<ManagerRecord> league;
    for (const RecordBytes& r : readLeague(dir.path).records) league.push_back(decodeManager(r));
    return league;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const ManagerRecord& m : league()) names.push_back(m.name);
    return names;
  }
};

}  // namespace grodlin::testing
