/*
 * Drives the console layer against a fake line and a fake clock and compares the exact bytes sent
 * with hand-written sequences. A Scenario joins console, line, clock and a folder for files:
 * type() queues keys, bytes() gives what was sent, and run() turns a program end into its exit
 * code. Output collects until clearOutput(), so a later check without it sees the earlier bytes
 * again. The console keeps its colours, cursor place and minutes between calls, so the order of
 * calls in a test decides which sequences are expected.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/text.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

// The values are background, foreground and blink. Foregrounds from 8 up turn into the bright
// attribute plus the colour 8 lower, and PC colour numbers become ANSI ones: 12 is bright 4, red,
// so 1;31, and background 3, cyan, is 46. A blinking sequence starts with 1;5 and has no leading
// 0.
TEST(ColourSequence, MatchesTheTable) {
  struct Case { Colours colours; const char* sequence; };
  const Case cases[] = {
      {{0, 3, false}, "\x1b[0;0;36;40m"},  {{0, 7, false}, "\x1b[0;0;37;40m"},
      {{0, 9, false}, "\x1b[0;1;34;40m"},  {{0, 11, false}, "\x1b[0;1;36;40m"},
      {{0, 12, false}, "\x1b[0;1;31;40m"}, {{0, 14, false}, "\x1b[0;1;33;40m"},
      {{0, 15, false}, "\x1b[0;1;37;40m"}, {{0, 12, true}, "\x1b[1;5;31;40m"},
      {{3, 15, true}, "\x1b[1;5;37;46m"},
  };
  for (const Case& c : cases) EXPECT_EQ(colourSequence(c.colours), c.sequence);
}

// writeText skips the sequence when its colours are already set, so "b" goes out bare. setColour
// sends one even when nothing changes: colour 14 is still current after clearOutput(), yet its
// sequence is expected again.
TEST(Writing, SendsAColourSequenceOnlyWhenTheColoursChange) {
  Scenario s;
  writeText(s.console, 14, "a");
  writeText(s.console, 14, "b");
  EXPECT_EQ(s.bytes(), "\x1b[0;1;33;40mab");
  s.clearOutput();
  setColour(s.console, 14);
  writeText(s.console, 3, "c");
  EXPECT_EQ(s.bytes(), "\x1b[0;1;33;40m\x1b[0;0;36;40m" "c");
  s.clearOutput();
  writeLine(s.console, 3, "");
  newLine(s.console);
  EXPECT_EQ(s.bytes(), "\r\n\r\n");
  writeStyledLine(s.console, 3, 15, true, "x");
  EXPECT_EQ(s.bytes(), "\r\n\r\n\x1b[1;5;37;46mx\r\n");
}

// Callers can use an empty text to put a colour in force ahead of output that carries none of its
// own, as the ShowFile test below does.
TEST(Writing, AnEmptyTextStillAppliesItsColours) {
  Scenario s;
  writeText(s.console, 9, "");
  EXPECT_EQ(s.bytes(), "\x1b[0;1;34;40m");
  EXPECT_EQ(s.console.currentColours, (Colours{0, 9, false}));
}

// Without ANSI there is no cursor move either, so the centred text follows directly on "hello",
// and the clear becomes a single form feed.
TEST(Writing, ACallerWithoutAnsiGetsNoEscapeAtAll) {
  Scenario s;
  s.console.ansiMode = false;
  writeText(s.console, 3, "hello");
  writeCentredLine(s.console, 11, "centred");
  setColour(s.console, 14);
  clearScreen(s.console);
  EXPECT_EQ(s.bytes(), "hellocentred\r\n\f");
}

// The colour changes before the clear, so the screen is not cleared in the colour 3 left by the
// text before it.
TEST(Writing, ClearScreenIsWrittenInWhiteOnBlack) {
  Scenario s;
  writeText(s.console, 3, "x");
  s.clearOutput();
  clearScreen(s.console);
  EXPECT_EQ(s.bytes(), "\x1b[0;1;37;40m\x1b[2J\x1b[H");  // cleared and homed
  EXPECT_EQ(s.console.cursorRow, 1);
  EXPECT_EQ(s.line.clears, 1);
}

// With a caller on line the BEL is taken out of the local screen's copy; in local mode the screen
// is the only output and keeps it.
TEST(Writing, BelGoesToTheCallerOnlyWhileOneIsOnLine) {
  Scenario s;
  s.console.ansiMode = false;
  writeText(s.console, 7, "a\ab");
  EXPECT_EQ(s.line.caller, "a\ab");
  EXPECT_EQ(s.line.screen, "ab");
  Scenario local;
  local.console.ansiMode = false;
  local.console.localMode = true;
  writeText(local.console, 7, "a\ab");
  EXPECT_EQ(local.line.caller, "");
  EXPECT_EQ(local.line.screen, "a\ab");
}

// The column is 40 less half the length, rounded down: 25 characters give 40 - 12 = 28, none give
// 40, and 82 give -1, which sends no move. Eleven line ends from row 1 lead to row 12.
TEST(Centring, MovesToTheCentringColumnOfTheCurrentRow) {
  Scenario s;
  for (int i = 0; i < 11; ++i) newLine(s.console);
  s.clearOutput();
  writeCentredText(s.console, 15, std::string(25, 'x'));
  // The move comes before the colour sequence, so the first eight bytes hold the move alone.
  EXPECT_EQ(s.bytes().substr(0, 8), "\x1b[12;28H");
  s.clearOutput();
  writeCentredText(s.console, 15, "");
  EXPECT_EQ(s.bytes(), "\x1b[12;40H");
  s.clearOutput();
  writeCentredText(s.console, 15, std::string(82, 'y'));  // a negative column: not moved
  EXPECT_EQ(s.bytes(), std::string(82, 'y'));
  for (int i = 0; i < 40; ++i) newLine(s.console);
  EXPECT_EQ(s.console.cursorRow, 25);
}

// Keys outside the allowed set are dropped without a sound or an echo: "x" and "!" go, and "y" is
// returned as 'Y'.
TEST(Reading, PickKeyUpperCasesAndWaitsForAnAllowedKey) {
  Scenario s;
  s.type("x!y");
  EXPECT_EQ(pickKey(s.console, "YN"), 'Y');
  EXPECT_EQ(s.bytes(), "");
}

// A line of the board's log is plain ASCII and names the door and the node; the report's sun
// character, a BEL and letters outside ASCII never reach it.
TEST(Log, LinesArePlainAsciiNamingTheNode) {
  EXPECT_EQ(logLine("3", "\x0f Normal Exit\r"), "grodlin node 3: Normal Exit");
  EXPECT_EQ(logLine("12", "\ano drop file in /bbs/caf\xc3\xa9 "), "grodlin node 12: no drop file in /bbs/caf??");
  EXPECT_EQ(logLine("1", "  \r"), "");
  Scenario s;
  s.console.node = "7";
  // One call may carry several lines. Each gets its own node prefix, and the blank one is not
  // logged.
  writeLocal(s.console, "\x0f Program terminated\r\n\x0f Halt code = 0\r\n  \r\n");
  EXPECT_EQ(s.line.log, "grodlin node 7: Program terminated\ngrodlin node 7: Halt code = 0\n");
  EXPECT_EQ(s.line.caller + s.line.screen, "");
}

TEST(Reading, ReadLineEchoesDeletesAndRingsOnAFullBuffer) {
  Scenario s;
  // The first delete finds nothing to erase and sends nothing. "12" fills the buffer of two, and
  // the two keys after it ring one BEL between them.
  s.type("\b12\x03" "3\r");
  EXPECT_EQ(readLine(s.console, 2), "12");
  EXPECT_EQ(s.bytes(), "12\a\r\n");
  s.clearOutput();
  // Bytes 7F, 10 and 08 all erase the last character, echoed as back, blank, back: 7F takes "b",
  // 10 takes "c" and 08 takes "a", which leaves "d".
  s.type("ab\x7f" "c\x10\x08" "d\r");
  EXPECT_EQ(readLine(s.console, 10), "d");
  EXPECT_EQ(s.bytes(), "ab\b \bc\b \b\b \bd\r\n");
  s.clearOutput();
  s.type("\x1b\xffz\t~\r");  // ESC, TAB and 255 are ignored
  EXPECT_EQ(readLine(s.console, 10), "z~");
  s.clearOutput();
  s.type("Caf\x82 \x81 \xb0\r");  // code page 437's letters and signs are kept and echoed
  EXPECT_EQ(readLine(s.console, 10), "Caf\x82 \x81 \xb0");
  EXPECT_EQ(s.bytes(), "Caf\x82 \x81 \xb0\r\n");
}

TEST(Reading, ReadLineKeepsOnlyPrintableCharacters) {
  // What a caller could type to ring, clear, break or recolour other callers' screens.
  struct Case { std::string keys; std::string kept; };
  // Literals are split where the next letter would be read as a further hex digit. The NUL case
  // gives its length, as the text would otherwise end at its first byte.
  const Case cases[] = {
      {"hi\nGrodlin Update by:  Sysop\r", "hiGrodlin Update by:  Sysop"},
      {"a\ab\vc\fd\x1d" "e\x1e" "f\x1fg\r", "abcdefg"},
      {"\x1b[2J\x1b[31mevil\r", "[2J[31mevil"},
      {std::string("\0x\r", 3), "x"},
  };
  for (const Case& c : cases) {
    Scenario s;
    s.type(c.keys);
    EXPECT_EQ(readLine(s.console, 75), c.kept);
    EXPECT_EQ(s.bytes(), c.kept + "\r\n");  // the echo is what was kept
  }
}

TEST(Writing, OutsideTextLosesItsControlBytesAndTheGamesOwnTextKeepsItsBel) {
  Scenario s;
  s.console.ansiMode = false;
  writeOutsideText(s.console, 7, "\x1b[2J\x1b[31mevil\a\f Doe\r\n\x7f");
  writeOutsideLine(s.console, 7, "\xdb\xb2");
  EXPECT_EQ(s.line.caller, "[2J[31mevil Doe\xdb\xb2\r\n");
  EXPECT_EQ(s.line.screen, s.line.caller);
  // The CR and LF inside the outside text are dropped too, so only writeOutsideLine's own line end
  // moves the row.
  EXPECT_EQ(s.console.cursorRow, 2);
}

// The row the layer counts must be the row the caller's screen is on, or a centred text lands on
// the lines above it.
TEST(Centring, TheCursorRowFollowsWrappedLinesTheBottomAndClears) {
  struct Case { const char* what; std::function<void(Console&)> writes; int row; int column; };
  // The returned function copies count and length, because it runs later, when the case loop gives
  // it a fresh console.
  auto lines = [](int count, std::size_t length) {
    return [=](Console& c) {
      for (int i = 0; i < count; ++i) writeLine(c, 14, std::string(length, 'x'));
    };
  };
  // Columns count from 0, and a wrap happens only when a character follows the 80th. So 80
  // characters and a line end take one row, 81 take two, and five lines of 88 go from row 1 to 1 +
  // 5 * 2 = 11. moveCursor counts from 1: column 41 leaves room for 40 of the 45 characters, and
  // five land on row 13.
  const Case cases[] = {
      {"79 columns", lines(1, 79), 2, 0},
      {"exactly 80 columns does not wrap", lines(1, 80), 2, 0},
      {"81 columns take two rows", lines(1, 81), 3, 0},
      {"five 88-column match-log lines", lines(5, 88), 11, 0},
      {"241 columns take four rows", lines(1, 241), 5, 0},
      {"text without a line end", [](Console& c) { writeText(c, 3, std::string(85, 'x')); }, 2, 5},
      {"the bottom row stops the count", lines(30, 100), 25, 0},
      {"a form feed clears", [](Console& c) { writeText(c, 3, "ab\r\n\f" "cd"); }, 1, 2},
      {"a clear homes the cursor", [&](Console& c) { lines(3, 90)(c); clearScreen(c); }, 1, 0},
      {"a move, then past the edge",
       [](Console& c) {
         moveCursor(c, 12, 41);
         writeText(c, 3, std::string(45, 'x'));
       },
       13, 5},
      {"a delete steps back", [](Console& c) { writeText(c, 3, "abc\b \b"); }, 1, 2},
  };
  for (const Case& c : cases) {
    Scenario s;
    c.writes(s.console);
    EXPECT_EQ(s.console.cursorRow, c.row) << c.what;
    EXPECT_EQ(s.console.cursorColumn, c.column) << c.what;
  }
}

// Ten rows from row 2 on leave the cursor on row 12, and the prompt's own line end makes it 13.
// Counting one row for each long line would put the prompt on row 8, over the text.
TEST(Centring, ThePauseAfterWrappedLinesIsDrawnBelowThem) {
  Scenario s;
  clearScreen(s.console);
  newLine(s.console);
  for (int i = 0; i < 5; ++i) writeLine(s.console, 15, std::string(88, 'x'));  // rows 2 to 11
  s.clearOutput();
  s.type(" ");
  pressAnyKey(s.console);
  EXPECT_EQ(s.bytes(), "\r\n\x1b[13;28HPress any key to continue\r\n");
}

TEST(Reading, EchoShowsInTheColourSetBeforeInput) {
  Scenario s;
  setColour(s.console, 14);
  s.clearOutput();
  s.type("7\r");
  readLine(s.console, 3);
  EXPECT_EQ(s.bytes(), "7\r\n");
}

TEST(Reading, PressAnyKeyCentresItsPromptAndDropsTheKey) {
  Scenario s;
  s.type("q");
  pressAnyKey(s.console);
  EXPECT_EQ(s.bytes(), "\r\n\x1b[2;28HPress any key to continue\r\n");
  EXPECT_TRUE(s.line.keys.empty());
}

// A clock value of 0 differs from the fake clock's, so the first check takes a minute. The second
// write sees the same clock minute and takes none.
TEST(ClockCheck, TheFirstCheckOfTheProgramTicksAtOnce) {
  Scenario s;
  s.console.lastClockValue = 0;
  s.console.minutesLeft = 15;
  writeText(s.console, 7, "x");
  EXPECT_EQ(s.console.minutesLeft, 14);
  writeText(s.console, 7, "x");
  EXPECT_EQ(s.console.minutesLeft, 14);
}

TEST(ClockCheck, RunningOutOfMinutesEndsWithCodeTwo) {
  Scenario s;
  s.console.minutesLeft = 1;
  s.clock.advance(60'000);
  EXPECT_EQ(s.run([&] { writeText(s.console, 7, "x"); }), exitTimeLimit);
  EXPECT_EQ(s.bytes(), "");  // the check before sending ended it
}

// Starting in the middle of a minute shows that ticks follow the clock's minute boundaries and not
// the time since the wait began.
TEST(ClockCheck, AnIdleCallerGetsOneBelAndThreeAndCodeThree) {
  Scenario s;
  s.clock.set(21, 30, 30);  // half a minute into the current minute
  EXPECT_EQ(s.run([&] { readKey(s.console); }), exitInactivity);
  EXPECT_EQ(s.bytes(), "\a\a\a\a");
  // Ticks at 21:31 .. 21:35: the exit comes 4.5 minutes after the wait began, after one second more.
  EXPECT_EQ(s.clock.t.hour * 60 + s.clock.t.minute, 21 * 60 + 35);
  EXPECT_EQ(s.clock.t.second, 1);
  // Only real sleeps count here; the minutes spent waiting for a key move the clock but are not
  // added.
  EXPECT_EQ(s.clock.sleptMs, 1000);
  // Every wait ends no later than the next minute boundary.
  EXPECT_EQ(s.line.waits.front(), 30'000);
  for (std::size_t i = 1; i < s.line.waits.size(); ++i) EXPECT_EQ(s.line.waits[i], 60'000);
}

// Carrier is noticed in both places: by the check before sending, and while a key is awaited.
TEST(ClockCheck, LostCarrierEndsWithCodeOne) {
  Scenario s;
  s.line.carrierUp = false;
  EXPECT_EQ(s.run([&] { writeText(s.console, 7, "x"); }), exitCarrierLost);
  Scenario waiting;
  waiting.line.hangUpWhenIdle = true;
  EXPECT_EQ(waiting.run([&] { readKey(waiting.console); }), exitCarrierLost);
}

TEST(ShowFile, SendsLinesInTheLastColoursWithoutTheirControlBytes) {
  Scenario s;
  // A file written by another program: a bell, a form feed, a clear, a colour and a stray CR.
  s.writeFile("bulletin.gbl", "line one\r\n\r\nab\fcd\a\nx\x1b[2Jy\x1b[31mz\rw\x7f\r\n\xdb\xb2\r\n\x1a trailer");
  writeText(s.console, 14, "");
  s.clearOutput();
  showFile(s.console, systemDisk(), s.dir.path, "Bulletin.gbl");
  // The bare LF ends its line and is sent as CR LF, the stray CR is dropped, and byte 1A ends the
  // file, so the trailer is not shown.
  EXPECT_EQ(s.bytes(), "line one\r\n\r\nabcd\r\nx[2Jy[31mzw\r\n\xdb\xb2\r\n");
  EXPECT_EQ(s.line.clears, 0);
}

TEST(ShowFile, CutsLongLinesAndReportsAMissingFile) {
  Scenario s;
  s.console.ansiMode = false;
  s.writeFile("LONG.TXT", std::string(300, 'a') + "\r\n");
  showFile(s.console, systemDisk(), s.dir.path, "long.txt");
  EXPECT_EQ(s.bytes(), std::string(255, 'a') + "\r\n");
  s.clearOutput();
  showFile(s.console, systemDisk(), s.dir.path, "nothere.txt");
  EXPECT_EQ(s.text(), "ShowFile Error: missing file: NOTHERE.TXT\n");
}

TEST(Pause, FlushesThenWaits) {
  Scenario s;
  int before = s.line.flushes;
  pause(s.console, 500);
  EXPECT_EQ(s.line.flushes, before + 1);
  EXPECT_EQ(s.clock.sleptMs, 500);
  // A caller gone meanwhile ends it with code one within a tenth of a second.
  s.line.carrierUp = false;
  EXPECT_EQ(s.run([&] { pause(s.console, 1000); }), exitCarrierLost);
  // The total goes from 500 to 600: the wait runs in slices, and the carrier check after the first
  // 100 ms ends it.
  EXPECT_EQ(s.clock.sleptMs, 600);
}

}  // namespace
}  // namespace grodlin::testing
