/*
 * Builds the world a scenario test runs in and turns what a run leaves behind back into values a
 * test can compare. A Scenario's members are constructed first, folder included, and its
 * constructor then fills the console and points the game at that folder. Manager records pass
 * through the game's own codec in both directions, so league bytes and decoded records can be
 * swapped freely. Screen output is reduced to text by a small scanner that drops escape sequences.
 */
#include "support/harness.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "storage/files.h"
#include "base/program_end.h"

namespace grodlin::testing {

// create_directory returns false when the folder already exists, so a name that is taken leads to
// another draw instead of a shared folder. Any other failure throws and ends the loop.
TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path = base / ("grodlin-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path)) break;
  }
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing; an exception leaving a destructor
  // would end the whole test program.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void TempDir::write(std::string_view name, std::string_view contents) const {
  std::ofstream(path / std::string(name), std::ios::binary) << contents;
}

std::string TempDir::read(std::string_view name) const {
  std::ifstream in(path / std::string(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ManagerRecord starterManager(std::string name, int16_t number) {
  ManagerRecord m;
  m.name = std::move(name);
  m.managerNumber = number;
  m.rank = 1;
  m.playsLeft = 3;
  m.contractIndex = 1;
  m.holdIndex = 1;
  m.contender = 1;
  m.hitPoints = 10;
  m.distractionsLeft = 3;
  m.cheatsLeft = 3;
  m.fightsLeft = 10;
  m.opponentsLeft = 10;
  m.userFightsLeft = 3;
  m.pocketMoney = 10;
  m.lockerMoney = 0;
  // The same day as the Scenario's clock, 5 March 2001, written MM/DD/YY.
  m.lastPlayDate = "03/05/01";
  m.lastPinnedBy = "No one";
  return m;
}

Scenario::Scenario() {
  console.ansiMode = true;
  console.localMode = false;
  console.minutesLeft = 120;
  console.securityLevel = 10;
  console.callerName = "John Smith";
  console.boardName = "THE TEST BOARD";
  console.callerCity = "Springfield";
  console.currentColours = Colours{0, 15, false};
  // Minutes since midnight: at 21:30 this is 21 * 60 + 30 = 1290. It is read from the fake clock
  // so that the two agree at the start.
  console.lastClockValue = clock.t.hour * 60 + clock.t.minute;
  game.dataDir = dir.path;
  game.contractCatalogue = contractGoods;
  game.holdCatalogue = holdGoods;
  game.currentManager = starterManager("John Smith");
}

std::string leagueBytes(const std::vector<ManagerRecord>& league) {
  std::string bytes;
  for (const ManagerRecord& m : league) {
    RecordBytes one = encodeManager(m);
    bytes.append(one.begin(), one.end());
  }
  return bytes;
}

std::vector<ManagerRecord> leagueRecords(const std::string& bytes) {
  std::vector<ManagerRecord> league;
  RecordBytes one;
  // Only whole records are decoded; a shorter tail is dropped. With 99-byte records, 200 bytes
  // give two, and the last 2 bytes are ignored.
  for (std::size_t at = 0; at + managerRecordSize <= bytes.size(); at += managerRecordSize) {
    std::copy_n(bytes.begin() + static_cast<long>(at), managerRecordSize, one.begin());
    league.push_back(decodeManager(one));
  }
  return league;
}

std::string Scenario::file(std::string_view name) const {
  // The name goes through findFile, while writeFile below uses it exactly as given.
  std::ifstream in(findFile(systemDisk(), dir.path, name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Scenario::hasFile(std::string_view name) const { return fileExists(systemDisk(), dir.path, name); }

void Scenario::writeFile(std::string_view name, std::string_view contents) const {
  std::ofstream out(dir.path / std::string(name), std::ios::binary);
  out << contents;
}

std::string Scenario::plainText(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char ch = bytes[i];
    if (ch == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // Skips ESC and the bracket, then stops on the first letter, which the loop's own ++i steps
      // over: "\x1b[1;31mHi\r" gives "Hi". A sequence cut short swallows the rest of the text, and
      // an ESC without a bracket is kept.
      i += 2;
      while (i < bytes.size() && !((bytes[i] >= 'A' && bytes[i] <= 'Z') || (bytes[i] >= 'a' && bytes[i] <= 'z'))) ++i;
      continue;
    }
    if (ch == '\r') continue;
    out += ch;
  }
  return out;
}

}  // namespace grodlin::testing
