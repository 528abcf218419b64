// Telnet on the caller's line: what a client sends becomes keys and protocol, never protocol as
// keys; what the game sends has 255 doubled only once the client has shown it speaks telnet.
#include "console/telnet.h"

#include <gtest/gtest.h>

#include <libtelnet.h>

#include <vector>

namespace grodlin::testing {
namespace {

std::string iac(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

constexpr int IAC = TELNET_IAC, SB = TELNET_SB, SE = TELNET_SE, WILL = TELNET_WILL, WONT = TELNET_WONT,
              DO = TELNET_DO, DONT = TELNET_DONT, NOP = TELNET_NOP;
constexpr int ECHO = TELNET_TELOPT_ECHO, SGA = TELNET_TELOPT_SGA, NAWS = TELNET_TELOPT_NAWS,
              TTYPE = TELNET_TELOPT_TTYPE, LINEMODE = TELNET_TELOPT_LINEMODE;

TEST(Telnet, ProtocolFromTheClientNeverReachesTheGameAsKeys) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string keys;
    std::string replies;
  };
  const Case cases[] = {
      {"a window size holding the byte of Y",
       "a" + iac({IAC, SB, NAWS, 0, 'Y', 0, 'P', IAC, SE}) + "b", "ab", ""},
      {"DO SGA and DO ECHO are agreed to: the door echoes and sends no go-ahead",
       iac({IAC, DO, SGA, IAC, DO, ECHO}) + "x", "x", iac({IAC, WILL, SGA, IAC, WILL, ECHO})},
      {"a stray NOP", iac({IAC, NOP}) + "Y", "Y", ""},
      {"IAC IAC is the data byte 255", iac({'1', IAC, IAC, '2'}), iac({'1', 255, '2'}), ""},
      {"an option the door does not do is refused", iac({IAC, WILL, LINEMODE, IAC, DO, LINEMODE}), "",
       iac({IAC, DONT, LINEMODE, IAC, WONT, LINEMODE})},
      {"the client offers its terminal type: the door asks for it",
       iac({IAC, WILL, TTYPE}), "", iac({IAC, DO, TTYPE, IAC, SB, TTYPE, 1, IAC, SE})},
      {"CR NUL stays for the line to fold into one Enter", std::string("\r\0", 2), std::string("\r\0", 2), ""},
  };
  for (const Case& c : cases) {
    TelnetCodec codec(false);
    EXPECT_EQ(codec.receive(c.bytes), c.keys) << c.what;
    EXPECT_EQ(codec.takeReplies(), c.replies) << c.what;
  }
}

TEST(Telnet, ACommandSplitOverTwoReadsIsStillACommand) {
  TelnetCodec codec(false);
  std::string naws = iac({IAC, SB, NAWS, 0, 80, 0, 'Y', IAC, SE});
  std::string keys;
  for (char ch : "k" + naws + "j") keys += codec.receive(std::string_view(&ch, 1));
  EXPECT_EQ(keys, "kj");
}

TEST(Telnet, TwoFiftyFiveIsDoubledOnlyOnceTheClientSpokeTelnet) {
  TelnetCodec codec(false);
  std::string out;
  codec.send("\xff!", out);
  EXPECT_EQ(out, "\xff!");  // a board's own loopback: it escapes the byte itself
  EXPECT_FALSE(codec.peerSpeaksTelnet());
  codec.receive(iac({'a', IAC, IAC}));  // data only: still no sign of telnet
  EXPECT_FALSE(codec.peerSpeaksTelnet());
  codec.receive(iac({IAC, NOP}));
  EXPECT_TRUE(codec.peerSpeaksTelnet());
  out.clear();
  codec.send("\xff!", out);
  EXPECT_EQ(out, "\xff\xff!");

  TelnetCodec forced(true);
  out.clear();
  forced.send("a\xff", out);
  EXPECT_EQ(out, "a\xff\xff");
}

TEST(Telnet, NegotiationOffersCharacterModeAndLearnsTheTerminalType) {
  TelnetCodec codec(true);
  codec.negotiate();
  EXPECT_EQ(codec.takeReplies(), iac({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, TTYPE}));
  EXPECT_FALSE(codec.terminalTypeAnswered());
  // The client agrees to everything; only the terminal type needs a request of its own.
  EXPECT_EQ(codec.receive(iac({IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, TTYPE})), "");
  EXPECT_EQ(codec.takeReplies(), iac({IAC, SB, TTYPE, 1, IAC, SE}));
  codec.receive(iac({IAC, SB, TTYPE, 0, 'X', 'T', 'E', 'R', 'M', IAC, SE}));
  EXPECT_TRUE(codec.terminalTypeAnswered());
  EXPECT_EQ(codec.terminalType(), "XTERM");

}

// In auto, a decoded socket's 255 is a key: only IAC and a command byte (with its option where it
// takes one) take telnet up; a 255 before anything else turns the watch off for good.
TEST(TelnetWatch, TakesTelnetUpOnlyAtAWellFormedCommand) {
  using V = TelnetWatch::Verdict;
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::string keys;
    std::string protocol;
    V verdict;
  };
  const Case cases[] = {
      {"plain keys", {"abc"}, "abc", "", V::undecided},
      {"255 then b: two keys, and telnet off", {iac({'A', IAC, 'b'}), iac({IAC, DO, ECHO})},
       iac({'A', IAC, 'b', IAC, DO, ECHO}), "", V::plain},
      {"255 255 on a decoded socket: two keys", {iac({IAC, IAC})}, iac({IAC, IAC}), "", V::plain},
      {"DO ECHO", {iac({'x', IAC, DO, ECHO, 'y'})}, "x", iac({IAC, DO, ECHO, 'y'}), V::telnet},
      {"a NOP needs no option", {iac({IAC, NOP})}, "", iac({IAC, NOP}), V::telnet},
      {"a window size", {iac({IAC, SB, NAWS, 0, 80})}, "", iac({IAC, SB, NAWS, 0, 80}), V::telnet},
      {"SE with no SB before it is no command", {iac({IAC, SE})}, iac({IAC, SE}), "", V::plain},
      {"IAC cut from its command", {iac({'k', IAC}), iac({WILL}), iac({TTYPE, 'z'})}, "k",
       iac({IAC, WILL, TTYPE, 'z'}), V::telnet},
      {"255 cut from the key after it", {iac({IAC}), "b"}, iac({IAC, 'b'}), "", V::plain},
      {"after telnet, every byte is protocol", {iac({IAC, NOP}), "q"}, "", iac({IAC, NOP, 'q'}), V::telnet},
  };
  for (const Case& c : cases) {
    TelnetWatch watch;
    std::string keys, protocol;
    for (const std::string& read : c.reads) keys += watch.take(read, protocol);
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(protocol, c.protocol) << c.what;
    EXPECT_EQ(watch.verdict(), c.verdict) << c.what;
  }
}

}  // namespace
}  // namespace grodlin::testing
