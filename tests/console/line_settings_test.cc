// The line's settings from the environment: every value a sysop may write, and the message for one
// that cannot be used.
#include "console/line_settings.h"

#include <gtest/gtest.h>

namespace grodlin::testing {
namespace {

TEST(LineSettings, ValuesAreReadWithoutRegardToCase) {
  LineSettings s = readLineSettings("fd:7", "Negotiate", "UTF8", "never");
  EXPECT_EQ(s.problem, "");
  EXPECT_EQ(s.line.fd, 7);
  EXPECT_EQ(s.telnet, TelnetMode::negotiate);
  EXPECT_EQ(s.charset, CallerCharset::utf8);
  EXPECT_EQ(s.mirror, MirrorMode::never);
  // Null and empty both count as unset and raise no problem. The charset then stays without a
  // value instead of taking a default, so unset can be told apart from a chosen cp437.
  LineSettings unset = readLineSettings(nullptr, "", nullptr, "");
  EXPECT_EQ(unset.problem, "");
  EXPECT_EQ(unset.telnet, TelnetMode::automatic);
  EXPECT_FALSE(unset.charset.has_value());
  EXPECT_EQ(unset.mirror, MirrorMode::automatic);
}

TEST(LineSettings, AValueThatCannotBeUsedIsNamedWithTheReason) {
  struct Case {
    const char *line, *telnet, *charset, *mirror, *problem;
  };
  // A null leaves its setting unset, so the first four rows each blame a single value. The last
  // row has two bad values and expects only the line's message; its double colon is the end of the
  // value "fd:" followed by the separator.
  const Case cases[] = {
      {"fd:x", nullptr, nullptr, nullptr, "GRODLIN_LINE=fd:x: not a descriptor number (fd:N) or a device path"},
      {nullptr, "yes", nullptr, nullptr, "GRODLIN_TELNET=yes: not one of auto, on, off, negotiate"},
      {nullptr, nullptr, "latin1", nullptr, "GRODLIN_CHARSET=latin1: not one of cp437, utf8"},
      {nullptr, nullptr, nullptr, "sometimes", "GRODLIN_MIRROR=sometimes: not one of auto, always, never"},
      {"fd:", "bad", nullptr, nullptr, "GRODLIN_LINE=fd:: not a descriptor number (fd:N) or a device path"},
  };
  for (const Case& c : cases) EXPECT_EQ(readLineSettings(c.line, c.telnet, c.charset, c.mirror).problem, c.problem);
}

TEST(LineSettings, TerminalTypesOfUtf8Terminals) {
  // A UTF-8 suffix is enough by itself: vt100-utf8 passes here, while plain vt100 fails below.
  for (const char* type : {"xterm", "XTERM-256COLOR", "xterm-kitty", "rxvt-unicode", "screen.xterm-256color",
                           "tmux-256color", "putty", "alacritty", "vt100-utf8", "ansi-utf-8"})
    EXPECT_TRUE(terminalTypeIsUtf8(type)) << type;
  // xterminal guards against a bare prefix match, since it starts with xterm but is another name.
  // An empty type is not UTF-8 either.
  for (const char* type : {"ANSI", "ansi-bbs", "syncterm", "SyncTERM", "vt100", "pcansi", "", "linux", "xterminal"})
    EXPECT_FALSE(terminalTypeIsUtf8(type)) << type;
}

}  // namespace
}  // namespace grodlin::testing
