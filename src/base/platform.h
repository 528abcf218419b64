// What the base room asks of the operating system: the clock, random bytes, the conversion
// of UTF-8 to code page 437 and the environment's settings. Each has one form per platform, in a file of its own
// (posix_clock.cc, windows_clock.cc, posix_random.cc, ...); the build takes the forms of the
// platform it builds for, and nothing above this header knows which one it got.
//
// How every platform seam reports a failure:
// - A call that can fail says so in its result (false, -1, or an empty optional) and leaves the
//   reason in errno, as a POSIX error number. The Windows forms translate the system's own error
//   (GetLastError, an NTSTATUS) into the nearest POSIX number (base/windows_error.h), so that
//   dosErrorNumber and errnoReason give the same exit code and words on every platform.
// - A seam never throws and never ends the program: what a failure means (a run-time error, a
//   lost carrier, a fallback) is for the room that called it to decide.
// - A call that cannot fail (reading a clock, sleeping) returns its value plainly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace grodlin::platform {

// The clock. Time of day and date in the machine's local time, to the millisecond.
LocalTime localTime();
// The machine's offset from UTC now, in minutes east (120 for UTC+2, -300 for UTC-5), summer
// time included.
int utcOffsetMinutes();
// Milliseconds on a clock that never goes back and never jumps with the time of day (a sysop
// setting the clock, a change to summer time); its start is arbitrary, so only differences count.
std::int64_t monotonicMs();
// Waits ms milliseconds, the whole of them even when a signal arrives meanwhile.
void sleepMs(int ms);
// Waits at most ms milliseconds: a hang-up or a stop arriving meanwhile cuts the pause short, so
// that a wait in a loop sees it at once (a signal on POSIX; an alert for the thread on Windows).
void pauseMs(int ms);

// Random bytes from the system's generator, fit for names another user must not guess. Fills
// all size bytes, or returns false with errno set and the buffer's contents undefined.
bool randomBytes(void* out, std::size_t size);

// Converts UTF-8 to code page 437 with the system's converter, appending to out, until the end
// of the text or the first sequence that is malformed (an overlong form, a surrogate, a stray
// continuation byte), cut short, or a character that code page 437 has no place for. Returns how
// many bytes of utf8 were taken (all of them when nothing stopped it); -1 with errno set when
// the system has no converter for these two code pages. Code page 437's glyphs for the bytes
// below 32 are not taken: U+0001 is byte 1, the smiling face has no place.
std::ptrdiff_t utf8ToCp437Prefix(std::string_view utf8, std::string& out);

// The value of an environment variable as UTF-8 text (the settings are UTF-8 on every
// platform); none when it is not set. Set but empty is an empty string.
std::optional<std::string> environment(const char* name);

}  // namespace grodlin::platform
