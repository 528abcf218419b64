// Telnet on the caller's line (RFC 854 and 855), through libtelnet: what the other end sends is
// split into the caller's keys and the protocol (negotiation, subnegotiation, commands), which
// never reaches the game; IAC IAC is the data byte 255. What the game sends has 255 doubled once
// the other end has shown that it speaks telnet, or from the start when told to.
//
// The door negotiates nothing of its own unless asked to (a board has done it before the door
// starts): it answers the other end's requests, agreeing to what it really does (it echoes, it
// never sends go-ahead, it sends eight-bit bytes, it takes window sizes and terminal types) and
// refusing the rest. Asked to negotiate, it offers WILL ECHO and WILL SUPPRESS-GO-AHEAD and asks
// for the terminal type.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace grodlin {

// What a TCP caller sends, watched until it shows whether the other end speaks telnet
// (GRODLIN_TELNET=auto). Telnet is taken up only at a well-formed command: IAC, then a command
// byte (NOP to GA, 241 to 249), or SB, WILL, WONT, DO or DONT (250 to 254) and an option byte. A
// 255 followed by anything else is a key (a board that decoded telnet itself hands the caller's
// 255 on as it is), and then telnet stays off for the rest of the call. An IAC whose command has
// not arrived yet is held until the next read, or until the line gives it up (release).
struct TelnetWatch {
  enum class Verdict { undecided, telnet, plain };

  // The keys among the bytes of one read. At the verdict telnet, the bytes from the command on
  // are left in protocol, for the codec; afterwards every byte is left there.
  std::string take(std::string_view bytes, std::string& protocol);
  Verdict verdict() const { return verdict_; }
  // True while an IAC waits for the bytes that would make it a command.
  bool holding() const { return !held_.empty(); }
  // The held bytes as keys: nothing followed them (a client sends a command in one piece), so
  // they were no command, and telnet stays off.
  std::string release();

 private:
  Verdict verdict_ = Verdict::undecided;
  std::string held_;
};

struct TelnetCodec {
  // escapeFromStart: double 255 from the first byte, not only once the other end spoke telnet.
  explicit TelnetCodec(bool escapeFromStart);
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // The data bytes among what arrived; the protocol's answers are collected for takeReplies.
  std::string receive(std::string_view bytes);
  // Appends the game's bytes to out as they go on the wire.
  void send(std::string_view bytes, std::string& out);
  // Offers character mode with the door's own echo and asks for the terminal type.
  void negotiate();
  // What the protocol must send to the other end (answers, requests); empties the collection.
  std::string takeReplies();

  // True once the other end sent any telnet command (IAC IAC, the data byte, is none).
  bool peerSpeaksTelnet() const { return peerSpoke_; }
  // The terminal type the other end named; empty until it did.
  const std::string& terminalType() const { return terminalType_; }
  // True once the other end named its terminal type. (A refusal of the door's own request is
  // taken in silence by libtelnet, so an open that negotiates waits its bound for it.)
  bool terminalTypeAnswered() const { return typeAnswered_; }

 private:
  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(telnet_event_t& event);

  telnet_t* telnet_ = nullptr;
  bool escapeFromStart_;
  bool peerSpoke_ = false;
  bool typeAnswered_ = false;
  std::string terminalType_;
  std::string* sink_ = nullptr;  // where the protocol's bytes go right now
  std::string data_;
  std::string replies_;
};

// The telnet of a caller's line, whatever carries the line: off; watched until the caller shows
// whether he speaks it (auto, on a TCP line); or taken up from the start. While the watch holds an
// IAC whose command has not come, the line's key waits end in time to give it up.
class CallerTelnet {
 public:
  void watch() { watch_ = std::make_unique<TelnetWatch>(); }
  TelnetCodec& takeUp() {
    telnet_ = std::make_unique<TelnetCodec>(true);
    return *telnet_;
  }
  bool active() const { return telnet_ != nullptr || watch_ != nullptr; }
  // The codec once telnet is taken up; null before, and without telnet.
  TelnetCodec* codec() const { return telnet_.get(); }

  // The caller's keys among the bytes of one read at nowMs; the protocol's answers are appended
  // to replies, for the caller at once.
  std::string keys(std::string_view bytes, long nowMs, std::string& replies);
  // Of left ms, how long a key wait may last, so that an IAC held holdMs is given up in time.
  long waitBound(long left, long nowMs, long holdMs) const;
  // The held bytes as keys once they have waited holdMs (see TelnetWatch::release); empty before.
  std::string releaseHeld(long nowMs, long holdMs);
  // Appends the game's bytes to out as they go on the caller's wire: in UTF-8 for a terminal that
  // takes it, with 255 doubled once telnet is taken up.
  void send(std::string_view bytes, bool utf8, std::string& out);
  // Whether the terminal type the caller named speaks UTF-8; nothing until he named one.
  std::optional<bool> utf8ByTerminalType() const;

 private:
  std::unique_ptr<TelnetCodec> telnet_;
  std::unique_ptr<TelnetWatch> watch_;  // auto: until the caller shows whether he speaks telnet
  long heldSince_ = -1;                 // when the watch began to hold an IAC (-1: it holds none)
};

}  // namespace grodlin
