// The settings a sysop gives the line in the environment, read and checked once at start:
//   GRODLIN_LINE     fd:N (an inherited descriptor) or the path of a serial device; overrides what
//                    the drop file says about the caller's line.
//   GRODLIN_TELNET   auto (default) | on | off | negotiate: how a socket line speaks telnet.
//   GRODLIN_CHARSET  cp437 | utf8: the caller's character set; unset, the telnet terminal type may
//                    choose it.
//   GRODLIN_MIRROR   auto (default) | always | never: the game mirrored beside a remote caller.
// A value that cannot be used is a problem named with the setting, the value and the reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grodlin {

// Where the caller is in remote mode, as GRODLIN_LINE says.
struct LineSetting {
  enum Kind { standardStreams, descriptor, device };
  Kind kind = standardStreams;
  int fd = -1;       // descriptor: the inherited descriptor (-1 when the setting is malformed)
  std::string path;  // device: the serial device
};

// Unset or empty: standard streams; "fd:N": descriptor N; anything else: a device path.
LineSetting parseLineSetting(const char* value);

// auto: on a TCP socket telnet is taken up at the other end's first well-formed telnet command
// (then 255 is doubled), and a 255 before any is a key (telnet.h, TelnetWatch); on: telnet both
// ways from the start on any line; off: bytes as they are; negotiate: as on, and the door asks for
// character mode with its own echo and for the terminal type.
enum class TelnetMode { automatic, on, off, negotiate };
enum class CallerCharset { cp437, utf8 };
// Beside a remote caller: always mirrors the game on standard error; auto (the default) and never
// leave standard error to the door's own log lines. Local play is the same in all three.
enum class MirrorMode { automatic, always, never };

struct LineSettings {
  LineSetting line;
  TelnetMode telnet = TelnetMode::automatic;
  std::optional<CallerCharset> charset;  // unset: code page 437 unless the terminal type says UTF-8
  MirrorMode mirror = MirrorMode::automatic;
  std::string problem;  // the first setting that cannot be used; empty when all can
};

// The four settings from their values (nullptr or empty: not set). Values are read without regard
// to case.
LineSettings readLineSettings(const char* line, const char* telnet, const char* charset, const char* mirror);
LineSettings lineSettingsFromEnvironment();

// True when a telnet TERMINAL-TYPE names a terminal that shows UTF-8: the name says UTF-8, or it is
// one of the terminal emulators of today's desktops (xterm and its kin), which run in UTF-8.
// BBS terminals (ANSI, ANSI-BBS, SyncTERM, VT100, PC-ANSI...) speak code page 437.
bool terminalTypeIsUtf8(std::string_view terminalType);

}  // namespace grodlin
