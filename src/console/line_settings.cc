/*
 * Turns the texts of four GRODLIN_ environment variables into one LineSettings, and judges from a
 * terminal type's name whether it speaks UTF-8. Words are looked up in small tables and the line
 * setting is parsed by hand. A value that fits nothing does not stop the reading: it is described
 * in problem, and the remaining settings are still read.
 */
#include "console/line_settings.h"

#include <array>

#include "base/platform.h"

namespace grodlin {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

std::string problemOf(const char* name, const char* value, std::string_view reason) {
  return std::string(name) + "=" + value + ": " + std::string(reason);
}

// Picks the value's choice from the table; false when the value is none of them.
template <typename T, std::size_t N>
bool choose(const char* value, const std::array<std::pair<const char*, T>, N>& table, T& out) {
  std::string wanted = lowerCase(value);
  for (const auto& [name, choice] : table)
    if (wanted == name) {
      out = choice;
      return true;
    }
  return false;
}

// An empty variable counts as unset, so it selects the default and reports no problem.
bool isSet(const char* value) { return value != nullptr && *value != 0; }

// choose lower-cases only the value it is given, so the names in these tables must be lower case
// or they never match.
constexpr std::array<std::pair<const char*, TelnetMode>, 4> telnetModes{{
    {"auto", TelnetMode::automatic}, {"on", TelnetMode::on}, {"off", TelnetMode::off},
    {"negotiate", TelnetMode::negotiate}}};
constexpr std::array<std::pair<const char*, CallerCharset>, 4> charsets{{
    {"cp437", CallerCharset::cp437}, {"437", CallerCharset::cp437}, {"utf8", CallerCharset::utf8},
    {"utf-8", CallerCharset::utf8}}};
constexpr std::array<std::pair<const char*, MirrorMode>, 3> mirrorModes{{
    {"auto", MirrorMode::automatic}, {"always", MirrorMode::always}, {"never", MirrorMode::never}}};

}  // namespace

LineSetting parseLineSetting(const char* value) {
  LineSetting s;
  if (!isSet(value)) return s;
  std::string_view text(value);
  // The "fd:" prefix is matched in lower case only; any other text is taken whole as a device
  // path.
  if (!text.starts_with("fd:")) {
    s.kind = LineSetting::device;
    s.path = text;
    return s;
  }
  s.kind = LineSetting::descriptor;
  text.remove_prefix(3);
  // Six digits at most keep the number at 999999 or less, so the sum below cannot overflow an int.
  // A sign or blank ends the parse before fd is assigned.
  if (text.empty() || text.size() > 6) return s;
  int fd = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return s;
    fd = fd * 10 + (ch - '0');
  }
  s.fd = fd;
  return s;
}

LineSettings readLineSettings(const char* line, const char* telnet, const char* charset, const char* mirror) {
  LineSettings s;
  s.line = parseLineSetting(line);
  auto note = [&](const char* name, const char* value, std::string_view reason) {
    // Only the first problem is kept, in the order line, telnet, charset, mirror: with both telnet
    // and mirror wrong, the telnet one is reported.
    if (s.problem.empty()) s.problem = problemOf(name, value, reason);
  };
  if (s.line.kind == LineSetting::descriptor && s.line.fd < 0)
    note("GRODLIN_LINE", line, "not a descriptor number (fd:N) or a device path");
  if (isSet(telnet) && !choose(telnet, telnetModes, s.telnet))
    note("GRODLIN_TELNET", telnet, "not one of auto, on, off, negotiate");
  // choose writes its result only on a match, so a rejected word leaves s.charset as it was.
  CallerCharset chosen{};
  if (isSet(charset)) {
    if (choose(charset, charsets, chosen))
      s.charset = chosen;
    else
      note("GRODLIN_CHARSET", charset, "not one of cp437, utf8");
  }
  if (isSet(mirror) && !choose(mirror, mirrorModes, s.mirror))
    note("GRODLIN_MIRROR", mirror, "not one of auto, always, never");
  return s;
}

LineSettings lineSettingsFromEnvironment() {
  auto line = platform::environment("GRODLIN_LINE"), telnet = platform::environment("GRODLIN_TELNET");
  auto charset = platform::environment("GRODLIN_CHARSET"), mirror = platform::environment("GRODLIN_MIRROR");
  // Takes the optional by reference because the pointer reaches into its string: a copy would be
  // gone before readLineSettings ran.
  auto text = [](const std::optional<std::string>& v) { return v ? v->c_str() : nullptr; };
  return readLineSettings(text(line), text(telnet), text(charset), text(mirror));
}

bool terminalTypeIsUtf8(std::string_view terminalType) {
  std::string type = lowerCase(terminalType);
  if (type.find("utf-8") != std::string::npos || type.find("utf8") != std::string::npos) return true;
  // The name up to the first "-", "+" or "." is compared whole: "xterm-256color" gives "xterm" and
  // matches, while "vt100" has no separator, stays whole and does not.
  std::string family = type.substr(0, type.find_first_of("-+."));
  constexpr std::array<const char*, 17> utf8Families = {
      "xterm", "rxvt", "urxvt", "screen", "tmux", "putty", "konsole", "gnome", "vte", "alacritty",
      "kitty", "foot", "st", "wezterm", "iterm", "iterm2", "contour"};
  for (const char* f : utf8Families)
    if (family == f) return true;
  return false;
}

}  // namespace grodlin
