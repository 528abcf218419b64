/*
 * Collects the game's bytes for the sysop's side and writes them in batches, while the door's own
 * messages skip the buffer and go out line by line. Both paths end in send, which decides from the
 * role what a failed or stalled write means. Once send marks the screen broken, nothing more is
 * written until attach is called again. attach leaves the buffer as it is, so flush before
 * switching descriptors or old bytes go to the new one.
 */
#include "console/local_screen.h"

#include <cerrno>

#include "base/platform.h"

#include "base/cp437.h"
#include "console/line_io.h"
#include "base/program_end.h"

namespace grodlin {
namespace {

constexpr std::size_t autoFlushBytes = 32 * 1024;

bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool localeIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* chosen = nullptr;
  // The first setting that is not empty decides alone: LC_ALL=C with LANG=en_US.UTF-8 gives false.
  for (const char* v : {lcAll, lcCtype, lang})
    if (chosen == nullptr && v != nullptr && *v != 0) chosen = v;
  if (chosen == nullptr) return false;
  std::string upper;
  for (const char* p = chosen; *p; ++p) upper += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p;
  return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
}

std::string plainLines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // Without a last LF, end is npos and end + 1 would wrap to 0, removing nothing and looping
    // forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string line;
    for (char ch : raw) {
      // As a signed char, code page 437 bytes from 128 up would be negative and dropped as control
      // bytes.
      auto byte = static_cast<unsigned char>(ch);
      if (byte >= 32 && byte != 127) line += ch;
    }
    // Trimming follows the filter, so in "text \r" the blank before the CR goes too.
    std::string_view kept = trimmed(line);
    if (kept.empty()) continue;
    out += kept;
    out += '\n';
  }
  return out;
}

void LocalScreen::attach(int fd, std::optional<bool> isTerminal, std::optional<bool> utf8) {
  fd_ = accessible(fd, true) ? fd : -1;
  terminal_ = isTerminal.value_or(fd_ >= 0 && isTerminalLine(fd_));
  utf8_ = utf8.value_or(terminal_ && screenLocaleIsUtf8());
  // A regular file never holds a write up; anything else may, and is written under a timer.
  blocking_ = fd_ >= 0 && writesBlock(fd_) && !isRegularFile(fd_);
  broken_ = false;
  shown_ = false;
}

void LocalScreen::setRole(Role role, long stallMs) {
  role_ = role;
  stallMs_ = stallMs;
}

void LocalScreen::show(std::string_view bytes) {
  if (fd_ < 0 || broken_ || role_ == Role::messages) return;
  shown_ = shown_ || !bytes.empty();
  if (utf8_)
    appendCp437AsUtf8(buffer_, bytes);
  else
    buffer_ += bytes;
  if (buffer_.size() >= autoFlushBytes) flush();
}

void LocalScreen::message(std::string_view text) {
  std::string lines = plainLines(text);
  // plainLines ends each line with LF, so find succeeds here; a line that breaks the screen drops
  // those after it.
  while (!lines.empty() && fd_ >= 0 && !broken_) {
    std::size_t end = lines.find('\n');
    std::string line = lines.substr(0, end);
    line += terminal_ ? "\r\n" : "\n";  // a terminal in raw mode does not return on LF
    send(line);  // each line in a write of its own
    lines.erase(0, end + 1);
  }
}

void LocalScreen::resetAttributes() {
  if (fd_ >= 0 && terminal_ && shown_ && role_ != Role::messages && !broken_) buffer_ += "\x1b[0m";
}

void LocalScreen::cleared() {
  if (fd_ < 0 || !terminal_ || role_ == Role::messages) return;
  // Works on the tail of the buffer: a form feed is replaced by ESC[2J and ESC[H, while ESC[2J
  // only gains the ESC[H.
  if (endsWith(buffer_, "\f")) {
    buffer_.pop_back();
    buffer_ += "\x1b[2J\x1b[H";
  } else if (endsWith(buffer_, "\x1b[2J")) {
    buffer_ += "\x1b[H";
  }
}

LocalScreen::State LocalScreen::flush() {
  if (buffer_.empty()) return State::fine;
  std::string out;
  // Emptied before the write, so that a flush after a failed one does not send these bytes again.
  out.swap(buffer_);
  return send(out);
}

LocalScreen::State LocalScreen::send(std::string_view bytes) {
  if (fd_ < 0 || broken_) return State::fine;
  int error = 0;
  bool game = role_ == Role::game;
  Sent sent = writeAll(fd_, bytes, WriteBound{stallMs_, true, blocking_}, writes, error);
  if (sent == Sent::all || sent == Sent::hungUp) return State::fine;  // after a hang-up the rest is dropped
  broken_ = true;  // nothing more is written to this screen
  if (sent == Sent::stalled) {
    if (game) endProgram(exitOutputStalled);
    return State::fine;  // a mirror or log that takes nothing is dropped; the caller plays on
  }
  if (role_ == Role::messages) return State::fine;  // a log that fails is given up; the caller plays on
  // Only the game's screen turns these errors into a hang-up; a mirror's EPIPE goes on to
  // fileError.
  if (game && (error == EIO || error == EPIPE || error == ECONNRESET || error == ENXIO)) return State::gone;
  errno = error;
  fileError(true);
}

}  // namespace grodlin
