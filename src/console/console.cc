#include "console/console.h"

#include <algorithm>
#include <iterator>

#include "storage/files.h"
#include "base/program_end.h"
#include "base/text.h"

namespace grodlin {
namespace {

constexpr char bel = 7;
constexpr char formFeed = 12;
constexpr std::string_view ansiClearAndHome = "\x1b[2J\x1b[H";

// PC colour numbers 0 to 7 as ANSI colour digits.
constexpr char ansiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

constexpr int screenRows = 25;
constexpr int screenColumns = 80;

// The end of a cursor-position or erase sequence: its final letter moves the tracked cursor.
void applySequence(Console& c, std::string_view sequence) {
  if (sequence.size() < 3 || sequence[1] != '[') return;
  char final = sequence.back();
  std::string_view params = sequence.substr(2, sequence.size() - 3);
  if (final == 'J' && params == "2") {  // a BBS terminal homes the cursor on a clear
    c.cursorRow = 1;
    c.cursorColumn = 0;
  } else if (final == 'H' || final == 'f') {
    std::size_t semicolon = params.find(';');
    auto number = [](std::string_view digits) {
      int n = 0;
      for (char ch : digits.substr(0, 4))
        if (ch >= '0' && ch <= '9') n = n * 10 + (ch - '0');
      return std::max(1, n);
    };
    c.cursorRow = std::min(screenRows, number(params.substr(0, semicolon)));
    c.cursorColumn = semicolon == std::string_view::npos
                         ? 0
                         : std::min(screenColumns, number(params.substr(semicolon + 1))) - 1;
  }
}

void lineFeed(Console& c) { c.cursorRow = std::min(screenRows, c.cursorRow + 1); }

// Keeps the layer's own cursor of the 80 x 25 screen as a terminal has it: a character past the
// 80th column wraps to the next row, a line feed moves down, both stop at row 25 (the screen
// scrolls), CR goes to the first column, a form feed or ESC[2J clears to row 1.
void trackCursor(Console& c, std::string_view bytes) {
  for (char ch : bytes) {
    if (!c.pendingSequence.empty()) {
      c.pendingSequence += ch;
      bool finished = c.pendingSequence.size() > 2 && ch >= '@' && ch <= '~';
      if (c.pendingSequence.size() == 2 && ch != '[') finished = true;
      if (finished || c.pendingSequence.size() > 32) {
        applySequence(c, c.pendingSequence);
        c.pendingSequence.clear();
      }
      continue;
    }
    auto byte = static_cast<unsigned char>(ch);
    if (byte == 27) {
      c.pendingSequence = ch;
    } else if (byte == '\r') {
      c.cursorColumn = 0;
    } else if (byte == '\n') {
      lineFeed(c);
    } else if (byte == 8) {
      c.cursorColumn = std::max(0, std::min(c.cursorColumn, screenColumns - 1) - 1);
    } else if (byte == 12) {
      c.cursorRow = 1;
      c.cursorColumn = 0;
    } else if (byte >= 32 && byte != 127) {  // DEL takes no column
      if (c.cursorColumn >= screenColumns) {
        lineFeed(c);
        c.cursorColumn = 0;
      }
      ++c.cursorColumn;
    }
  }
}

// Sends bytes to the caller (unless local) and to the local screen. While a caller is on line a
// BEL is his alone; in local mode every byte goes to the local screen.
void send(Console& c, std::string_view bytes) {
  trackCursor(c, bytes);
  if (c.localMode) {
    c.line.toScreen(bytes);
    return;
  }
  c.line.toCaller(bytes);
  if (bytes.find(bel) == std::string_view::npos) {
    c.line.toScreen(bytes);
    return;
  }
  std::string mirror;
  std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(mirror), [](char ch) { return ch != bel; });
  c.line.toScreen(mirror);
}

void applyColours(Console& c, const Colours& wanted) {
  if (wanted == c.currentColours) return;
  c.currentColours = wanted;
  if (c.ansiMode) send(c, colourSequence(wanted));
}

void write(Console& c, const Colours& colours, std::string_view text, bool lineEnd) {
  clockCheck(c);
  applyColours(c, colours);
  if (lineEnd) {
    std::string withEnd(text);
    withEnd += "\r\n";
    send(c, withEnd);
  } else {
    send(c, text);
  }
  clockCheck(c);
}

Colours plain(int colour) { return Colours{0, colour, false}; }

int centringColumn(std::string_view text) { return 40 - static_cast<int>(text.size() / 2); }

// Marks a key wait, so that the clock check counts inactivity while it lasts.
struct KeyWaitScope {
  explicit KeyWaitScope(Console& c) : c(c) { c.inKeyWait = true; }
  ~KeyWaitScope() { c.inKeyWait = false; }
  Console& c;
};

}  // namespace

std::string colourSequence(const Colours& colours) {
  int fg = colours.foreground & 15;
  char bright = fg > 7 ? '1' : '0';
  std::string seq = "\x1b[";
  if (colours.blink) {
    seq += bright;
    seq += ";5";
  } else {
    seq += "0;";
    seq += bright;
  }
  seq += ";3";
  seq += ansiDigit[fg & 7];
  seq += ";4";
  seq += ansiDigit[colours.background & 7];
  seq += 'm';
  return seq;
}

void clockCheck(Console& c) {
  LocalTime t = c.clock.now();
  int value = t.hour * 60 + t.minute;
  if (value != c.lastClockValue) {
    c.lastClockValue = value;
    c.minutesLeft = static_cast<int16_t>(c.minutesLeft - 1);
    if (c.minutesLeft < 1) endProgram(exitTimeLimit);
    if (c.inKeyWait) {
      --c.inactivityCounter;
      if (c.inactivityCounter == 1) send(c, "\a");
      if (c.inactivityCounter == 0) {
        send(c, "\a\a\a");
        c.line.flush();
        c.clock.sleepMs(1000);
        endProgram(exitInactivity);
      }
    }
  }
  // In local mode this is the keyboard: its end, or a hang-up of the terminal, ends the call too.
  if (!c.line.carrier()) endProgram(exitCarrierLost);
}

void writeText(Console& c, int colour, std::string_view text) { write(c, plain(colour), text, false); }
void writeLine(Console& c, int colour, std::string_view text) { write(c, plain(colour), text, true); }

void writeStyledText(Console& c, int background, int foreground, bool blink, std::string_view text) {
  write(c, Colours{background, foreground, blink}, text, false);
}

void writeStyledLine(Console& c, int background, int foreground, bool blink, std::string_view text) {
  write(c, Colours{background, foreground, blink}, text, true);
}

void writeCentredText(Console& c, int colour, std::string_view text) {
  moveCursor(c, c.cursorRow, centringColumn(text));
  writeText(c, colour, text);
}

void writeCentredLine(Console& c, int colour, std::string_view text) {
  moveCursor(c, c.cursorRow, centringColumn(text));
  writeLine(c, colour, text);
}

void writeCentredBlinkingLine(Console& c, int colour, std::string_view text) {
  moveCursor(c, c.cursorRow, centringColumn(text));
  writeStyledLine(c, 0, colour, true, text);
}

void writeOutsideText(Console& c, int colour, std::string_view text) {
  writeText(c, colour, withoutControlBytes(text));
}

void writeOutsideLine(Console& c, int colour, std::string_view text) {
  writeLine(c, colour, withoutControlBytes(text));
}

void setColour(Console& c, int colour) {
  c.currentColours = plain(colour);
  if (c.ansiMode) send(c, colourSequence(c.currentColours));
}

void newLine(Console& c) {
  clockCheck(c);
  send(c, "\r\n");
  clockCheck(c);
}

// An ANSI clear also homes the cursor: BBS terminals do so on ESC[2J by themselves, xterm-family
// terminals do not, and every page would start where the last one ended.
void clearScreen(Console& c) {
  writeStyledText(c, 0, 15, false, c.ansiMode ? ansiClearAndHome : std::string_view(&formFeed, 1));
  c.cursorRow = 1;
  c.line.screenCleared();
}

void moveCursor(Console& c, int row, int column) {
  if (!c.ansiMode || row > 25 || column < 0 || column > 80) return;
  clockCheck(c);
  send(c, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  c.cursorRow = std::max(1, row);
  clockCheck(c);
}

std::string logLine(std::string_view node, std::string_view text) {
  std::string plain;
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte >= 128) plain += '?';
    else if (byte >= 32 && byte != 127) plain += ch;
  }
  std::size_t first = plain.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  plain = plain.substr(first, plain.find_last_not_of(' ') + 1 - first);
  return "grodlin node " + std::string(node) + ": " + plain;
}

void tellSysop(const Console& c, std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string line = logLine(c.node, text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty()) c.line.localMessage(line);
  }
}

void writeLocal(Console& c, std::string_view text) { tellSysop(c, text); }

char readKey(Console& c) {
  KeyWaitScope waiting(c);
  c.inactivityCounter = 5;
  for (;;) {
    clockCheck(c);
    KeyWait got = c.line.waitForKey(msUntilNextMinute(c.clock.now()));
    if (got.kind == KeyWait::key) return got.ch;
    if (got.kind == KeyWait::hungUp) endProgram(exitCarrierLost);
  }
}

char pickKey(Console& c, std::string_view allowed) {
  for (;;) {
    char key = upperCase(readKey(c));
    if (allowed.find(key) != std::string_view::npos) return key;
  }
}

std::string readLine(Console& c, int maxLength) {
  std::string buffer;
  std::size_t limit = static_cast<std::size_t>(std::clamp(maxLength, 1, 255));
  for (;;) {
    auto ch = static_cast<unsigned char>(readKey(c));
    if (ch == 13) break;
    if (ch == 8 || ch == 16 || ch == 127) {
      if (buffer.empty()) continue;
      buffer.pop_back();
      write(c, c.currentColours, "\b \b", false);
    } else if (ch < 32 || ch == 255) {
      // Only printable characters (code page 437's letters and signs above 127 among them) are
      // kept: a typed line reaches other callers' screens, and 255 is telnet's command byte.
      continue;
    } else if (buffer.size() >= limit) {
      write(c, c.currentColours, "\a", false);
    } else {
      buffer += static_cast<char>(ch);
      write(c, c.currentColours, std::string_view(&buffer.back(), 1), false);
    }
  }
  newLine(c);
  return buffer;
}

bool askYesOrNo(Console& c, std::string_view question, const QuestionColours& colours, int answerColour) {
  writeText(c, colours[0], question);
  writeText(c, colours[1], "(");
  writeText(c, colours[2], "Y or N");
  writeText(c, colours[3], ")");
  writeText(c, colours[4], ": ");
  if (answerColour >= 0) setColour(c, answerColour);
  return pickKey(c, "YN") == 'Y';
}

void pressAnyKey(Console& c) {
  newLine(c);
  writeCentredText(c, 15, "Press any key to continue");
  readKey(c);
  newLine(c);
}

// In slices, the line watched after each: a caller who hangs up meanwhile ends the call within
// a slice, and what he types is kept for the next prompt.
bool pauseWhileConnected(Console& c, int ms) {
  constexpr int sliceMs = 100;
  c.line.flush();
  for (int left = ms; left > 0; left -= sliceMs) {
    c.clock.sleepMs(std::min(left, sliceMs));
    c.line.watch();
    if (!c.line.carrier()) return false;
  }
  return true;
}

void pause(Console& c, int ms) {
  if (!pauseWhileConnected(c, ms)) endProgram(exitCarrierLost);
}

void showFile(Console& c, Disk& disk, const std::filesystem::path& dir, std::string_view fileName) {
  std::string name(fileName);
  if (name.find('.') == std::string::npos)
    name += (c.ansiMode && fileExists(disk, dir, name + ".ANS")) ? ".ANS" : ".ASC";
  // As far as a screen shows; a file that is there but is refused ends the program naming it.
  std::string contents;
  if (!readTextFile(disk, dir, name, contents, shownTextLimit)) {
    std::string shown;
    for (char ch : name) shown += upperCase(ch);
    writeText(c, 1, "ShowFile Error: missing file: ");
    writeLine(c, 5, shown);
    return;
  }
  // In the colours last sent: the file's lines carry none of their own.
  for (const std::string& text : splitTextLines(contents, 255)) write(c, c.currentColours, withoutControlBytes(text), true);
}

bool startSerial(Console& c) {
  return c.line.open(LineRequest{c.localMode, c.comPort, c.commType, c.lineHandle, c.emulation});
}
void stopSerial(Console& c) { c.line.close(); }

void showTimeRemaining(Console& c) {
  newLine(c);
  writeText(c, 3, "Time remaining ");
  writeText(c, 14, ": ");
  writeLine(c, 11, intToText(c.minutesLeft));
  if (c.minutesLeft == 2 || c.minutesLeft == 3) writeStyledLine(c, 0, 12, true, "Less than 3 minutes left!!!");
  if (c.minutesLeft < 2) writeStyledLine(c, 3, 15, true, "Less than a minute left!!!");
}

}  // namespace grodlin
