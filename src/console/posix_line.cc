#include "console/posix_line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/cp437.h"
#include "console/line_io.h"
#include "base/program_end.h"
#include "console/serial_device.h"

namespace grodlin {
namespace {

constexpr std::size_t autoFlushBytes = 32 * 1024;
// A look at the line reads at most this many times, so that a caller who never stops sending
// cannot hold the game in one look.
constexpr int readsPerLook = 64;

bool usableLine(int fd) { return accessible(fd, false) && accessible(fd, true); }

// A DOOR32.SYS handle the door can take: open both ways and a socket or a device.
bool usableHandle(int fd) { return usableLine(fd) && (isSocket(fd) || isCharacterDevice(fd)); }

std::string descriptorProblem(int fd) {
  if (fcntl(fd, F_GETFD) == -1) return "descriptor " + std::to_string(fd) + " is not open";
  return "descriptor " + std::to_string(fd) + " is not open for reading and writing";
}

// Why the line a setting names could not serve a remote caller; empty when it could. A device is
// opened (without waiting for a carrier) and closed again, so that it is checked as a call would be.
std::string unusedLineProblem(const LineSetting& s) {
  if (s.kind == LineSetting::descriptor)
    return usableLine(s.fd) ? std::string() : "GRODLIN_LINE=fd:" + std::to_string(s.fd) + ": " + descriptorProblem(s.fd);
  if (s.kind != LineSetting::device) return {};
  std::string reason;
  int fd = openSerialDevice(s.path, reason);
  if (fd < 0) return "GRODLIN_LINE=" + s.path + ": " + reason;
  ::close(fd);
  return {};
}

}  // namespace

PosixLineOptions optionsFromEnvironment() {
  LineSettings s = lineSettingsFromEnvironment();
  PosixLineOptions o;
  o.setting = s.line;
  o.telnet = s.telnet;
  o.charset = s.charset;
  o.mirror = s.mirror;
  o.settingProblem = s.problem;
  return o;
}

void finishLine(Line& line) noexcept {
  try {
    line.flush();
  } catch (...) {
    // The program has ended already; a line that fails now changes nothing.
  }
  restoreTerminals();
}

PosixLine::PosixLine(PosixLineOptions options) : options_(std::move(options)) {
  screen_.attach(options_.standardOutput, options_.screenIsTerminal, options_.utf8Screen);
  screen_.setRole(LocalScreen::Role::game, options_.stallMs);
  // A socket that is standard error and standard input or output too is a caller, not a log.
  int errorFd = options_.standardError;
  bool callersSocket = isSocket(errorFd) && (sameFile(errorFd, options_.standardInput) ||
                                             sameFile(errorFd, options_.standardOutput));
  log_.attach(callersSocket ? -1 : errorFd, options_.screenIsTerminal, false);
  log_.setRole(LocalScreen::Role::messages, options_.mirrorStallMs);
}

PosixLine::~PosixLine() {
  for (int fd : {caller_.fd, callerOut_, keyboard_.fd}) forget(fd);
  if (deviceFd_ >= 0) ::close(deviceFd_);
}

// A setting that cannot be used: open fails, and problem() names it for the log.
bool PosixLine::fail(std::string problem) {
  problem_ = std::move(problem);
  return false;
}

bool PosixLine::open(const LineRequest& request) {
  flushScreen();  // what start-up wrote so far belongs on standard output
  localMode_ = request.localMode;
  problem_.clear();
  // A caller on the standard streams who is standard error too (a pseudo-terminal on all three)
  // must not read the log, even when the line cannot be opened.
  bool onStandardStreams = options_.setting.kind == LineSetting::standardStreams &&
                           !((request.commType == 1 || request.commType == 2) && usableHandle(request.handle));
  int errorFd = options_.standardError;
  if (!localMode_ && onStandardStreams &&
      (sameFile(errorFd, options_.standardInput) || sameFile(errorFd, options_.standardOutput)))
    log_.attach(-1, false, false);
  if (!options_.settingProblem.empty()) return fail(options_.settingProblem);
  if (localMode_) {
    // The drop file says local, but a line the sysop named must still be one that can be used:
    // a mistyped device is told now, not on the first remote call.
    if (std::string problem = unusedLineProblem(options_.setting); !problem.empty()) return fail(problem);
    keyboard_.fd = options_.standardInput;
    keyboard_.terminal = isatty(keyboard_.fd);
    if (keyboard_.terminal && remember(keyboard_.fd)) makeRaw(keyboard_.fd, false);
    opened_ = true;
    return true;
  }
  opened_ = openRemote(request);
  return opened_;
}

// The caller's descriptors: GRODLIN_LINE first, then the drop file's handle, then standard input
// and output.
bool PosixLine::chooseEnds(const LineRequest& request, Ends& ends) {
  const LineSetting& s = options_.setting;
  if (s.kind == LineSetting::device) {
    std::string reason;
    deviceFd_ = openSerialDevice(s.path, reason);
    if (deviceFd_ < 0) return fail("GRODLIN_LINE=" + s.path + ": " + reason);
    ends.in = ends.out = deviceFd_;
    ends.serial = true;
    ends.where = "serial device " + s.path;
    return true;
  }
  if (s.kind == LineSetting::descriptor) {
    std::string value = "GRODLIN_LINE=fd:" + std::to_string(s.fd) + ": ";
    if (!usableLine(s.fd)) return fail(value + descriptorProblem(s.fd));
    ends.in = ends.out = s.fd;
    ends.where = "descriptor " + std::to_string(s.fd);
    return true;
  }
  bool handleNamed = request.commType == 1 || request.commType == 2;
  if (handleNamed && usableHandle(request.handle)) {
    ends.in = ends.out = request.handle;
    ends.serial = request.commType == 1 && isatty(request.handle);
    ends.where = (request.commType == 1 ? "serial handle " : "socket handle ") + std::to_string(request.handle);
    return true;
  }
  ends.in = options_.standardInput;
  ends.out = options_.standardOutput;
  ends.where = "standard input and output";
  return accessible(ends.in, false) && accessible(ends.out, true);
}

bool PosixLine::openRemote(const LineRequest& request) {
  Ends ends;
  if (!chooseEnds(request, ends)) {
    if (deviceFd_ >= 0) ::close(deviceFd_);
    deviceFd_ = -1;
    return false;
  }
  caller_.fd = ends.in;
  callerOut_ = ends.out;
  where_ = ends.where;
  if (ends.serial) {
    takeSerialLine(ends.in);
    carrierFd_ = ends.in;
  } else if (isatty(ends.in) && remember(ends.in)) {
    makeRaw(ends.in, false);
  }
  // Writes to the caller never block, so that a stalled line can be timed.
  if (remember(ends.out)) fcntl(ends.out, F_SETFL, fcntl(ends.out, F_GETFL) | O_NONBLOCK);
  if (ends.in != options_.standardInput) takeKeyboardBeside(options_.standardInput, ends.in);
  // Standard error is the board's log and, when the sysop asks, the mirror; never when it is the
  // caller's own line (the plain telnet set-up may hand him all three streams).
  int errorFd = options_.standardError;
  bool callersOwn = sameFile(errorFd, ends.out) || sameFile(errorFd, ends.in);
  if (callersOwn) log_.attach(-1, false, false);
  bool mirror = options_.mirror == MirrorMode::always && !callersOwn;
  screen_.attach(mirror ? errorFd : -1, options_.screenIsTerminal, options_.utf8Screen);
  screen_.setRole(LocalScreen::Role::mirror, options_.mirrorStallMs);
  callerUtf8_ = options_.charset == CallerCharset::utf8;
  opened_ = true;  // the negotiation is sent and answered on the open line
  startTelnet();
  if (carrierDropped(carrierFd_)) gone_ = true;
  return true;
}

void PosixLine::takeKeyboardBeside(int keyboard, int callerIn) {
  if (!isatty(keyboard) || sameFile(keyboard, callerIn) || !remember(keyboard)) return;
  keyboard_.fd = keyboard;
  keyboard_.terminal = true;
  makeRaw(keyboard, false);
}

void PosixLine::startTelnet() {
  TelnetMode mode = options_.telnet;
  if (mode == TelnetMode::off) return;
  if (mode == TelnetMode::automatic) {
    if (isTcpSocket(caller_.fd)) telnet_.watch();
    return;
  }
  TelnetCodec& codec = telnet_.takeUp();
  if (mode != TelnetMode::negotiate) return;
  codec.negotiate();
  callerBuffer_ += codec.takeReplies();
  sendCaller();
  waitForTerminalType();
}

// The client answers the negotiation at once; the first screen waits for it, so that it goes out
// in the character set the terminal type asks for. Keys typed meanwhile are kept.
void PosixLine::waitForTerminalType() {
  long deadline = nowMs() + options_.negotiationWaitMs;
  while (carrier() && !telnet_.codec()->terminalTypeAnswered()) {
    long left = deadline - nowMs();
    if (left <= 0) return;
    pollOnce(static_cast<int>(left));
  }
}

std::string PosixLine::description() const {
  if (!opened_) return {};
  if (localMode_) return "Local play on standard input and output";
  std::string text = "Caller on " + where_;
  if (const TelnetCodec* t = telnet_.codec()) text += t->terminalType().empty() ? ", telnet" : ", telnet terminal " + t->terminalType();
  text += callerUtf8_ ? ", UTF-8" : ", code page 437";
  return text;
}

void PosixLine::close() {
  flush();
  forget(caller_.fd);
  forget(callerOut_);
  if (deviceFd_ >= 0) ::close(deviceFd_);
  deviceFd_ = callerOut_ = caller_.fd = carrierFd_ = -1;
  opened_ = false;
}

void PosixLine::toCaller(std::string_view bytes) {
  if (!opened_ || localMode_ || gone_) return;
  telnet_.send(bytes, callerUtf8_, callerBuffer_);
  if (callerBuffer_.size() >= autoFlushBytes) sendCaller();
}

void PosixLine::toScreen(std::string_view bytes) { screen_.show(bytes); }

void PosixLine::localMessage(std::string_view line) {
  flushScreen();  // the game's last bytes first: the log may be the same terminal
  std::string text(line);
  text += '\n';
  log_.message(text);
}

void PosixLine::screenEnd() {
  screen_.resetAttributes();
  flushScreen();
}

void PosixLine::screenCleared() { screen_.cleared(); }

void PosixLine::flush() {
  sendCaller();
  flushScreen();
}

void PosixLine::flushScreen() {
  if (screen_.flush() == LocalScreen::State::gone && localMode_) gone_ = true;
}

void PosixLine::sendCaller() {
  if (callerBuffer_.empty()) return;
  std::string out;
  out.swap(callerBuffer_);
  if (!opened_ || localMode_ || gone_) return;
  int error = 0;
  // A caller who stops reading and closes his side is gone, not stalled.
  Sent sent = writeAll(callerOut_, out, WriteBound{options_.stallMs, true, false, caller_.fd}, callerWrites, error);
  if (sent == Sent::all) return;
  gone_ = true;  // in every case nothing more goes to this caller
  if (sent == Sent::stalled && !hangUpSignalled()) endProgram(exitOutputStalled);
}

bool PosixLine::carrier() { return !gone_ && !hangUpSignalled(); }

std::optional<char> PosixLine::takeKey() { return takeFirstKey(keyboard_.pending, caller_.pending); }

// The caller's bytes as keys: telnet's protocol taken out (its answers sent at once) and the
// character set chosen by the terminal type he names.
std::string PosixLine::fromCaller(std::string_view bytes) {
  std::string replies;
  std::string keys = telnet_.keys(bytes, nowMs(), replies);
  if (!replies.empty()) {
    callerBuffer_ += replies;
    sendCaller();
  }
  if (!options_.charset) callerUtf8_ = telnet_.utf8ByTerminalType().value_or(callerUtf8_);
  return keys;
}

// Reads what a descriptor has. It has ended on end of input or a failed read; a hang-up flag
// with nothing left to read ends it too. A caller that ended is gone; the local keyboard simply
// stops being read (in local mode, the next key wait after its keys ends the call).
void PosixLine::readFrom(Source& source, short revents, bool isCaller) {
  if (revents == 0) return;
  char buf[4096];
  ssize_t n = ::read(source.fd, buf, sizeof buf);
  if (n > 0) {
    std::string_view got(buf, static_cast<std::size_t>(n));
    addKeys(source, isCaller ? fromCaller(got) : std::string(got), isCaller);
    return;
  }
  bool retry = n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
  if (retry && !(revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL))) return;
  source.ended = true;
  if (isCaller) gone_ = true;
}

// What a source sent, as keys: decoded from UTF-8 when it types UTF-8, one key per Enter, and
// without the local keyboard's cursor and function keys.
void PosixLine::addKeys(Source& source, std::string data, bool isCaller) {
  if (isCaller ? callerUtf8_ : screen_.isUtf8()) data = source.utf8.decode(data);
  std::string keys = oneKeyPerEnter(data, source.afterCr);
  if (source.terminal && !isCaller) keys = keyboardKeys(keys);
  std::size_t room = typeAheadKeys - std::min(source.pending.size(), typeAheadKeys);
  source.pending.append(keys, 0, std::min(room, keys.size()));  // the rest is dropped
}

// A key wait's poll ends in time to give up an IAC the caller sent nothing after.
int PosixLine::pollWait(long left) const {
  return static_cast<int>(telnet_.waitBound(left, nowMs(), options_.telnetHoldMs));
}

void PosixLine::releaseHeldKeys() {
  std::string keys = telnet_.releaseHeld(nowMs(), options_.telnetHoldMs);
  if (!keys.empty()) addKeys(caller_, keys, true);
}

// The descriptors a key wait watches: the wake-up pipe, the local keyboard, the caller, and the
// caller's output descriptor when it is another one (for its hang-up only).
int PosixLine::watchList(pollfd* fds, Source** sources) {
  int count = 0;
  auto add = [&](int fd, short events, Source* source) {
    sources[count] = source;
    fds[count++] = pollfd{fd, events, 0};
  };
  if (wakeDescriptor() >= 0) add(wakeDescriptor(), POLLIN, nullptr);
  // In local mode the keyboard is the game's only input, read on only once its keys are taken:
  // keys typed (or piped) before its end are all played.
  bool keyboardWaits = localMode_ && !keyboard_.pending.empty();
  if (keyboard_.fd >= 0 && !keyboard_.ended && !keyboardWaits) add(keyboard_.fd, POLLIN, &keyboard_);
  if (opened_ && !localMode_ && caller_.fd >= 0) {
    add(caller_.fd, static_cast<short>(POLLIN | POLLRDHUP), &caller_);
    if (callerOut_ != caller_.fd) add(callerOut_, 0, nullptr);
  }
  return count;
}

// True when something was read (or ended).
bool PosixLine::pollOnce(int timeoutMs) {
  pollfd fds[4];
  Source* sources[4] = {};
  int count = watchList(fds, sources);
  if (::poll(fds, static_cast<nfds_t>(count), timeoutMs) <= 0) return false;
  bool read = false;
  for (int i = 0; i < count; ++i) {
    read = read || (sources[i] && fds[i].revents);
    if (sources[i]) readFrom(*sources[i], fds[i].revents, sources[i] == &caller_);
    else if (fds[i].fd == wakeDescriptor() && fds[i].revents) drainWakePipe();
    else if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) gone_ = true;  // the caller's output
  }
  if (carrierDropped(carrierFd_)) gone_ = true;
  return read;
}

void PosixLine::watch() {
  if (!opened_) return;
  for (int i = 0; i < readsPerLook && carrier() && pollOnce(0); ++i) {
  }
  releaseHeldKeys();
}

// In local mode the keyboard's end is the end of the call once its keys are played and a key wait
// wants one more; a pause before then plays on, as the game does for a sysop's piped keys.
void PosixLine::keyboardPlayedOut() {
  if (localMode_ && keyboard_.ended && keyboard_.pending.empty()) gone_ = true;
}

// Keys typed ahead are taken only after a look at the line, so that a hang-up behind them ends
// the call at once instead of after every one of them has been answered.
KeyWait PosixLine::waitForKey(int timeoutMs) {
  flush();
  long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (!carrier()) return KeyWait{KeyWait::hungUp, 0};
    watch();
    keyboardPlayedOut();
    if (!carrier()) return KeyWait{KeyWait::hungUp, 0};
    if (std::optional<char> key = takeKey()) return KeyWait{KeyWait::key, *key};
    long left = deadline - nowMs();
    if (left < 0) return KeyWait{};
    pollOnce(pollWait(left));
    releaseHeldKeys();
    keyboardPlayedOut();
    if (!carrier()) return KeyWait{KeyWait::hungUp, 0};
    if (std::optional<char> key = takeKey()) return KeyWait{KeyWait::key, *key};
    if (nowMs() >= deadline) return KeyWait{};
  }
}

void keepStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int null = ::open("/dev/null", O_RDWR);  // the lowest free number: this one
      if (null >= 0 && null != fd) ::close(null);
    }
}

std::unique_ptr<Line> makeSystemLine() { return std::make_unique<PosixLine>(optionsFromEnvironment()); }

}  // namespace grodlin
