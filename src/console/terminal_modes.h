// The terminals among the lines (on Windows, the console's input and output) are switched to raw
// mode for the call, and every descriptor whose flags the line changes is noted first, so that all of them can be put back at every end: an
// orderly one, a hang-up, or a crash signal (restoreTerminals is safe in a signal handler).
#pragma once

namespace grodlin {

// Notes how a descriptor is set before the line changes it (once per descriptor). False when
// it cannot be noted, and so must not be changed.
bool remember(int fd);
// Puts one descriptor back and stops tracking it.
void forget(int fd);
// Raw mode: no echo, no line editing, no signals from keys, and bytes out exactly as sent (every
// line the game writes ends in CR LF). A serial device also watches its carrier (DCD).
void makeRaw(int fd, bool watchCarrier);

// Puts back every terminal that was switched to raw mode (and the descriptor flags changed with
// it). Safe to call more than once, and from a signal handler.
void restoreTerminals();

}  // namespace grodlin
