/*
 * Separates a caller's keys from the telnet protocol and encodes the game's output for the wire.
 * While the watch is undecided, CallerTelnet::keys passes each read through it; the verdict then
 * drops the watch and, for telnet, creates the codec that takes the later reads. The codec's calls
 * into libtelnet come back through handle before they return, so data_ and sink_ carry the results
 * from the callback to the method that made the call. Answers gather in replies_ until takeReplies
 * empties it.
 */
#include "console/telnet.h"

#include <libtelnet.h>

#include <algorithm>
#include <new>

#include "base/cp437.h"
#include "console/line_settings.h"

namespace grodlin {
namespace {

// What the door agrees to when the other end asks.
const telnet_telopt_t options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},    // the door echoes; the client must not
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},       // no go-ahead either way
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},    // code page 437 is eight-bit
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},     // the client may name its terminal
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},      // window sizes are taken (and not used)
    {-1, 0, 0},
};

}  // namespace

// Bytes held from the last read go in front of the new ones. For example, a read of "a", 255
// returns "a" and holds 255; if 251, 1 follows, protocol receives 255, 251, 1 and the verdict is
// telnet.
std::string TelnetWatch::take(std::string_view bytes, std::string& protocol) {
  std::string in = held_ + std::string(bytes);
  held_.clear();
  if (verdict_ == Verdict::plain) return in;
  if (verdict_ == Verdict::telnet) {
    protocol += in;
    return {};
  }
  std::size_t iac = in.find('\xff');
  std::string keys = in.substr(0, iac);
  if (iac == std::string::npos) return keys;
  std::size_t left = in.size() - iac;
  auto command = left > 1 ? static_cast<unsigned char>(in[iac + 1]) : 0u;
  bool takesOption = command >= TELNET_SB && command <= TELNET_DONT;
  if (left == 1 || (takesOption && left == 2)) {
    held_ = in.substr(iac);  // the rest of the command is still on its way
    return keys;
  }
  // Two bytes 255 in a row count as plain, since 255 lies past DONT (254): both stay keys.
  verdict_ = command >= TELNET_NOP && command <= TELNET_DONT ? Verdict::telnet : Verdict::plain;
  if (verdict_ == Verdict::telnet)
    protocol += in.substr(iac);
  else
    keys += in.substr(iac);
  return keys;
}

std::string TelnetWatch::release() {
  if (held_.empty()) return {};
  verdict_ = Verdict::plain;
  std::string keys;
  keys.swap(held_);
  return keys;
}

TelnetCodec::TelnetCodec(bool escapeFromStart) : escapeFromStart_(escapeFromStart) {
  // libtelnet keeps this pointer for its callbacks, so the codec must stay at one address.
  telnet_ = telnet_init(options, &TelnetCodec::onEvent, 0, this);
  if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetCodec::~TelnetCodec() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetCodec::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetCodec*>(self)->handle(*event);
}

void TelnetCodec::handle(telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      data_.append(event.data.buffer, event.data.size);
      return;
    case TELNET_EV_SEND:
      if (sink_ != nullptr) sink_->append(event.data.buffer, event.data.size);
      return;
    case TELNET_EV_WILL:
      peerSpoke_ = true;
      // WILL only says that the client can name its terminal; the name itself has to be requested,
      // and arrives as TELNET_EV_TTYPE.
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
      return;
    case TELNET_EV_WONT:
      peerSpoke_ = true;
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) typeAnswered_ = true;
      return;
    case TELNET_EV_TTYPE:
      peerSpoke_ = true;
      if (event.ttype.cmd == TELNET_TTYPE_IS && event.ttype.name != nullptr) {
        terminalType_ = event.ttype.name;
        typeAnswered_ = true;
      }
      return;
    case TELNET_EV_IAC:
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
    case TELNET_EV_SUBNEGOTIATION:
    case TELNET_EV_ENVIRON:
    case TELNET_EV_MSSP:
    case TELNET_EV_ZMP:
      peerSpoke_ = true;
      return;
    default:
      return;  // warnings and errors: libtelnet drops the bad sequence and reads on
  }
}

std::string TelnetCodec::receive(std::string_view bytes) {
  // Set before telnet_recv, which raises TELNET_EV_SEND for its answers; with no sink, handle
  // drops them.
  sink_ = &replies_;
  data_.clear();
  telnet_recv(telnet_, bytes.data(), bytes.size());
  sink_ = nullptr;
  std::string keys;
  keys.swap(data_);
  return keys;
}

void TelnetCodec::send(std::string_view bytes, std::string& out) {
  if (!escapeFromStart_ && !peerSpoke_) {
    out += bytes;
    return;
  }
  sink_ = &out;
  telnet_send(telnet_, bytes.data(), bytes.size());
  sink_ = nullptr;
}

void TelnetCodec::negotiate() {
  sink_ = &replies_;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  sink_ = nullptr;
}

std::string TelnetCodec::takeReplies() {
  std::string out;
  out.swap(replies_);
  return out;
}

// In auto, telnet is taken up at the first well-formed command, and from then on 255 is doubled
// on the way out.
std::string CallerTelnet::keys(std::string_view bytes, long nowMs, std::string& replies) {
  if (!watch_ && !telnet_) return std::string(bytes);
  std::string keys, protocol;
  if (watch_) {
    keys = watch_->take(bytes, protocol);
    // The time of the first hold is kept while the command is still incomplete: 255 at 1000 ms and
    // 251 at 1100 ms leave it at 1000, so a slow command does not extend the hold.
    heldSince_ = !watch_->holding() ? -1 : heldSince_ >= 0 ? heldSince_ : nowMs;
    if (watch_->verdict() == TelnetWatch::Verdict::plain) {
      watch_.reset();
      return keys;
    }
    if (watch_->verdict() == TelnetWatch::Verdict::telnet) {
      watch_.reset();
      telnet_ = std::make_unique<TelnetCodec>(true);
    }
    // The codec gets only the bytes from the command on; the keys before it are in keys already.
    bytes = protocol;
  }
  if (!telnet_) return keys;
  keys += telnet_->receive(bytes);
  replies += telnet_->takeReplies();
  return keys;
}

long CallerTelnet::waitBound(long left, long nowMs, long holdMs) const {
  if (heldSince_ < 0) return left;
  // With an IAC held since 1000, holdMs 200 and nowMs 1150, a wait of 5000 ms is cut to 50.
  return std::min(left, std::max(0L, heldSince_ + holdMs - nowMs));
}

std::string CallerTelnet::releaseHeld(long nowMs, long holdMs) {
  if (heldSince_ < 0 || nowMs - heldSince_ < holdMs) return {};
  heldSince_ = -1;
  if (!watch_) return {};
  std::string keys = watch_->release();
  // Without watch or codec, keys and send pass later bytes 255 through unchanged.
  watch_.reset();
  return keys;
}

std::optional<bool> CallerTelnet::utf8ByTerminalType() const {
  if (!telnet_ || telnet_->terminalType().empty()) return std::nullopt;
  return terminalTypeIsUtf8(telnet_->terminalType());
}

void CallerTelnet::send(std::string_view bytes, bool utf8, std::string& out) {
  // Declared outside the branch because bytes may view it until the end. Translation comes before
  // doubling: a doubled 255 would turn into two characters, while UTF-8 contains no byte 255.
  std::string translated;
  if (utf8) {
    appendCp437AsUtf8(translated, bytes);
    bytes = translated;
  }
  if (telnet_)
    telnet_->send(bytes, out);
  else
    out += bytes;
}

}  // namespace grodlin
