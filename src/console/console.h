// The console layer: every byte the game shows the caller and every key it reads pass through
// here. It keeps the door values of the call, the colours last sent, the cursor row, and runs the
// clock check (minutes left, inactivity, carrier) inside every write and every key wait.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "console/line.h"
#include "storage/disk.h"

namespace grodlin {

struct Colours {
  int background = 0;  // 0 to 7
  int foreground = 15; // 0 to 15
  bool blink = false;
  bool operator==(const Colours&) const = default;
};

// The security level from which a caller has the sysop's privileges, unless the sysop sets another.
constexpr uint16_t defaultSysopLevel = 255;

struct Console {
  Console(Line& line, Clock& clock) : line(line), clock(clock) {}

  Line& line;
  Clock& clock;

  // Door values, set by readDropFile; afterwards only minutesLeft changes.
  std::string callerName;  // up to 35 characters, proper-cased
  std::string boardName;   // upper-cased
  std::string callerCity;
  uint16_t securityLevel = 0;
  int16_t minutesLeft = 5;
  bool ansiMode = false;
  bool localMode = true;
  int comPort = 0;  // 0 to 3 for COM1 to COM4
  // DOOR32.SYS only (-1 otherwise): comm type, inherited line handle, emulation.
  int commType = -1;
  int lineHandle = -1;
  int emulation = -1;
  // The level from which a caller has the sysop's privileges (GRODLIN_SYSOP_LEVEL).
  uint16_t sysopLevel = defaultSysopLevel;
  // The board's node for this call, as the command line or the drop file names it: every line
  // of the door's own log carries it.
  std::string node = "1";

  // Console state.
  Colours currentColours;
  uint8_t inactivityCounter = 5;
  int lastClockValue = 0;  // hour * 60 + minute at the last clock check
  int cursorRow = 1;       // 1 to 25, counted by the layer itself
  int cursorColumn = 0;    // characters already on the cursor row, 0 to 80
  std::string pendingSequence;  // an escape sequence cut between two sends, for the row count
  bool inKeyWait = false;
};

inline bool hasSysopLevel(const Console& c) { return c.securityLevel >= c.sysopLevel; }

// Writing.
void writeText(Console& c, int colour, std::string_view text);
void writeLine(Console& c, int colour, std::string_view text);
void writeStyledText(Console& c, int background, int foreground, bool blink, std::string_view text);
void writeStyledLine(Console& c, int background, int foreground, bool blink, std::string_view text);
void writeCentredText(Console& c, int colour, std::string_view text);
void writeCentredLine(Console& c, int colour, std::string_view text);
void writeCentredBlinkingLine(Console& c, int colour, std::string_view text);
// Text from outside the game (names from the drop file or a record, typed lines, lines of files
// that callers or other programs wrote), alone or inside a line of the game's: as writeText and
// writeLine, with every control byte dropped first, so that nothing a caller typed or a file
// holds can ring, clear, move or recolour another caller's screen.
void writeOutsideText(Console& c, int colour, std::string_view text);
void writeOutsideLine(Console& c, int colour, std::string_view text);
void setColour(Console& c, int colour);
void newLine(Console& c);
void clearScreen(Console& c);
void moveCursor(Console& c, int row, int column);
// The door's own lines for the sysop (the start line, the driver messages, errors, the exit
// report): never to the caller, one plain ASCII line of the board's log each, as logLine has it;
// no clock check.
void writeLocal(Console& c, std::string_view text);
// A message of the door's own for the sysop: the same, for one message.
void tellSysop(const Console& c, std::string_view text);
// One line of the door's log: "grodlin node N: " and the text's plain ASCII (control bytes
// dropped, every other byte outside ASCII a "?", blanks at its ends trimmed); empty for a text
// with nothing left to say.
std::string logLine(std::string_view node, std::string_view text);

// Reading.
char readKey(Console& c);
char pickKey(Console& c, std::string_view allowed);
std::string readLine(Console& c, int maxLength);
void pressAnyKey(Console& c);

// The colours of a yes-or-no question: the question, "(", "Y or N", ")" and ": ".
using QuestionColours = std::array<int, 5>;
constexpr QuestionColours openingQuestionColours{3, 14, 11, 14, 15};  // the entrance and the lottery
constexpr QuestionColours confirmationColours{3, 11, 9, 11, 15};      // quit, bulletin, shops
// Writes the question and "(Y or N): " in the given colours and waits for Y or N, which is not
// echoed; true on Y. An answer colour of 0 or more is set before the wait, for the caller's echo.
bool askYesOrNo(Console& c, std::string_view question, const QuestionColours& colours, int answerColour = -1);

// Waits the given time (the pauses between a command's echo and its screen); output goes out first.
// A hang-up meanwhile ends the program with exit code 1 within a tenth of a second.
void pause(Console& c, int ms);
// The same wait, cut short by a hang-up instead of ending the program: false when the caller is
// gone. For the farewell after an orderly end, whose exit stays the orderly one.
bool pauseWhileConnected(Console& c, int ms);

// Sends a text file of dir on disk line by line, each line through the same filter as
// writeOutsideText; the name is looked up in dir as findFile does.
void showFile(Console& c, Disk& disk, const std::filesystem::path& dir, std::string_view fileName);

// The clock check; inKeyWait counts inactivity. Ends the program with 1, 2 or 3.
void clockCheck(Console& c);

// The colour sequence for the given colours, e.g. ESC[0;1;36;40m for 11 on 0.
std::string colourSequence(const Colours& colours);

// Door operations.
bool startSerial(Console& c);
void stopSerial(Console& c);

// The minutes left and, when few remain, the blinking warning (the prompt and every bout turn).
void showTimeRemaining(Console& c);

}  // namespace grodlin
