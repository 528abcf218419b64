// The local screen: the sysop's side of the call.
//
// - In local mode it is the game itself (standard output). A screen that takes nothing within the
//   bounded wait ends the program with exit code 7, as the caller's line does; one that is gone
//   (a closed terminal or pipe) is a hang-up.
// - Beside a remote caller it mirrors the game on standard error only when GRODLIN_MIRROR=always
//   says so. A mirror that stops taking output is dropped and the caller plays on; a screen that
//   fails ends the program with a run-time error.
// - As the board's log (standard error) it gets only the door's own messages, as plain lines, each
//   in one write, so that a board that logs line by line keeps them whole; a log that takes
//   nothing is dropped.
// - A terminal with a UTF-8 locale gets code page 437 translated to UTF-8; a clear also homes the
//   cursor, which a form feed and ESC[2J do not do on a modern terminal.
// - After a hang-up signal every write to it is done within a short grace, or given up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grodlin {

// True when the locale settings (LC_ALL, then LC_CTYPE, then LANG; the first that is set and not
// empty) name UTF-8.
bool localeIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// The door's own message as the plain lines a log keeps: no control bytes, no surrounding blanks,
// no empty lines, each line ended by LF.
std::string plainLines(std::string_view text);

struct LocalScreen {
  enum class Role { game, mirror, messages };
  enum class State { fine, gone };

  // Takes fd as the screen (-1: none); its form is found out unless given.
  void attach(int fd, std::optional<bool> isTerminal, std::optional<bool> utf8);
  void setRole(Role role, long stallMs);

  // The game's bytes (dropped when the screen only takes messages).
  void show(std::string_view bytes);
  // The door's own message, as plain lines (LF ended; CR LF on a terminal, which the door may
  // have put in raw mode).
  void message(std::string_view text);
  // Puts a terminal that showed the game back in its own colours (collected until the flush);
  // one that showed nothing is left alone.
  void resetAttributes();
  // Told right after a clear code was shown.
  void cleared();
  // Sends what was collected. gone: the player's own terminal (local mode) went away.
  State flush();

  int fd() const { return fd_; }
  bool isTerminal() const { return terminal_; }
  bool isUtf8() const { return utf8_; }
  Role role() const { return role_; }
  long writes = 0;

 private:
  State send(std::string_view bytes);

  int fd_ = -1;
  bool terminal_ = false;
  bool utf8_ = false;
  bool blocking_ = true;
  bool broken_ = false;
  bool shown_ = false;  // the game has shown something here
  Role role_ = Role::game;
  long stallMs_ = 30000;
  std::string buffer_;
};

}  // namespace grodlin
