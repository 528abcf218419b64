// The scenario harness: a Game over the fakes, in a fresh folder, with a script of keys, and
// ways to read what the caller saw and the files left behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_end.h"
#include "data/game.h"
#include "support/fakes.h"

namespace grodlin::testing {

// A fresh temporary folder, removed with everything in it at the end.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Writes a file of the folder whole, as bytes; reads one whole (empty when it is not there).
  void write(std::string_view name, std::string_view contents) const;
  std::string read(std::string_view name) const;
  std::filesystem::path path;
};

// The starting record of a new manager of the given name and number (as on his first entrance).
ManagerRecord starterManager(std::string name, int16_t number = 1);

// A league as the manager file holds it, and back: the whole records of bytes, decoded.
std::string leagueBytes(const std::vector<ManagerRecord>& league);
std::vector<ManagerRecord> leagueRecords(const std::string& bytes);

struct Scenario {
  // An ANSI caller on a remote line with two hours left, the clock at 21:30 on 5 March 2001, the
  // catalogues loaded, and a new manager "John Smith" in currentManager (not on file).
  Scenario();

  FakeClock clock;
  FakeLine line{clock};
  FakeDice dice;
  Console console{line, clock};
  TempDir dir;
  Game game{console, dice};

  // Keys the caller will type, as raw bytes ("12\r").
  void type(std::string_view keys) { line.keys += keys; }

  // Runs a procedure of the game; returns the exit code when it ended the program, the error
  // number of a run-time error plus 1000, or -1 when it returned. changeMade tells whether the
  // last run-time error said that its change stands.
  template <class F>
  int run(F&& procedure) {
    changeMade = false;
    try {
      procedure();
    } catch (const ProgramEnd& end) {
      return end.code;
    } catch (const RunTimeError& error) {
      changeMade = error.changeMade;
      return 1000 + error.errorNumber;
    }
    return -1;
  }
  bool changeMade = false;

  // What the caller saw as plain text: colour and cursor sequences and CRs removed.
  std::string text() const { return plainText(line.caller); }
  // Exact bytes sent to the caller.
  const std::string& bytes() const { return line.caller; }
  // Forgets what was sent so far.
  void clearOutput() {
    line.caller.clear();
    line.screen.clear();
  }
  // Contents of a data file (empty when missing), and whether it exists.
  std::string file(std::string_view name) const;
  bool hasFile(std::string_view name) const;
  void writeFile(std::string_view name, std::string_view contents) const;

  static std::string plainText(std::string_view bytes);
};

}  // namespace grodlin::testing
