// Runs the built game as a board would: in a folder of its own, with the caller on a
// pseudo-terminal (standard input and output) and the local screen on standard error, captured in
// a file. Tests read what the caller saw and answer prompts as they come.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace grodlin::testing {

struct Door {
  // Starts the game in dir with the given command-line parameters; with runAsUser (tests that
  // run as root), as that user and the group of the same number, or runAsGroup (that group
  // alone) when given.
  Door(const std::filesystem::path& dir, const std::vector<std::string>& args,
       const std::vector<std::string>& env = {}, int runAsUser = -1, int runAsGroup = -1);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // Waits until text appears in the caller's output after the last match; false after timeoutMs
  // or once the program has closed the line.
  bool expect(std::string_view text, int timeoutMs = 10000);
  // Types keys on the caller's terminal.
  void send(std::string_view keys);
  // Closes the caller's side, as a modem hanging up.
  void hangUp();
  // Sends the program a signal, as a board does (SIGTERM after a hang-up).
  void signal(int number);
  // Waits for the program to end and returns its exit code (-1 after timeoutMs, having killed it).
  int finish(int timeoutMs = 10000);

  std::string output;      // everything the caller received
  std::string localScreen() const;

 private:
  void readAvailable(int waitMs);
  pid_t pid_ = -1;
  int master_ = -1;
  std::size_t matched_ = 0;
  bool ended_ = false;
  std::filesystem::path screenFile_;
};

// One prompt of an entrance and the keys that answer it (no prompt: the keys are typed at once).
struct Step {
  std::string prompt;
  std::string keys;
};

// The prompts of an entrance from the title to the main menu, answered by a caller who wants
// nothing: the title pauses (a newcomer has one more, his welcome), three "no"s, the news
// pauses. With quit, then the menu's quit and its confirmation.
std::vector<Step> entranceSteps(bool newcomer, bool quit);
// The menu's quit, typed at the menu, and its confirmation.
std::vector<Step> quitSteps();
// Answers the steps in order; false at the first prompt that does not come.
bool play(Door& door, const std::vector<Step>& steps);

// A drop file for a remote caller on COM1 with ANSI.
std::string remoteDropFile(std::string_view first, std::string_view last, int level = 10, int minutes = 60);

}  // namespace grodlin::testing
