// The plain telnet set-up without a board: examples/grodlin-telnet gets a loopback TCP
// connection as its standard input and output, as systemd (Accept=yes), inetd or socat hand it
// over. It must ask the caller's name, keep only a clean name out of what the client sends, and
// start the door in the league folder with a DOOR32.SYS of comm type 2 naming the connection
// and GRODLIN_TELNET=negotiate. A stand-in door records what it was given.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/loopback.h"

namespace grodlin::testing {
namespace {

const std::filesystem::path launcher = std::filesystem::path(GRODLIN_SOURCE_DIR) / "examples/grodlin-telnet";

// Records its working folder, arguments, telnet setting, whether standard input is a socket and
// the drop file it was given (lines joined by '|'), then greets the caller.
constexpr const char* standInDoor = R"(#!/bin/bash
{ echo "cwd=$PWD"; echo "telnet=$GRODLIN_TELNET"; [ -S /proc/self/fd/0 ] && echo "socket"
  tr -d '\r' < "$1" | tr '\n' '|'; echo; } > "$RECORD"
printf 'DOOR UP\r\n'
)";

struct Call {
  std::string seen;  // what the caller received
  int exitCode = -1;
};

struct LauncherTest : ::testing::Test {
  TempDir dir;
  std::filesystem::path league = dir.path / "league";
  std::filesystem::path scratch = dir.path / "tmp";

  void SetUp() override {
    std::filesystem::create_directories(league);
    std::filesystem::create_directories(scratch);
    std::ofstream(dir.path / "door") << standInDoor;
    std::filesystem::permissions(dir.path / "door", std::filesystem::perms::owner_all);
  }

  std::string record() {
    std::ifstream in(dir.path / "record");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Accepts one loopback connection, runs the launcher on it, types `typed` as the client and
  // reads until the launcher has ended and closed the connection.
  Call call(const std::string& typed) {
    int accepted = -1, client = -1;
    EXPECT_TRUE(loopbackConnection(accepted, client));
    pid_t pid = fork();
    if (pid == 0) {
      dup2(accepted, 0);
      dup2(accepted, 1);
      close(accepted);
      close(client);
      if (chdir(league.c_str()) != 0) _exit(120);
      setenv("GRODLIN_DOOR", (dir.path / "door").c_str(), 1);
      setenv("RECORD", (dir.path / "record").c_str(), 1);
      setenv("TMPDIR", scratch.c_str(), 1);
      unsetenv("GRODLIN_TELNET");
      execl("/bin/bash", "bash", launcher.c_str(), nullptr);
      _exit(127);
    }
    close(accepted);
    Call result;
    if (write(client, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return result;
    char buf[512];
    pollfd p{client, POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0) break;
      result.seen.append(buf, static_cast<std::size_t>(n));
    }
    close(client);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }
};

TEST_F(LauncherTest, StartsTheDoorInTheLeagueOnTheConnectionWithACleanName) {
  // A client's opening negotiation (IAC WILL NAWS, IAC DO SGA) arrives before the name.
  Call c = call("\xff\xfb\x1f\xff\xfd\x03  Tess   Tester!\r\n");
  EXPECT_NE(c.seen.find("Your name: "), std::string::npos) << c.seen;
  EXPECT_NE(c.seen.find("DOOR UP"), std::string::npos) << c.seen;
  EXPECT_EQ(c.exitCode, 0);
  EXPECT_EQ(record(), "cwd=" + league.string() + "\ntelnet=negotiate\nsocket\n"
                      "2|0|38400|Grodlin telnet|0|Tess Tester|Tess Tester|10|60|1|1|\n");
  EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "the call's drop-file folder is left behind";
}

TEST_F(LauncherTest, ACallerWhoGivesNoNameNeverReachesTheDoor) {
  Call c = call("\xff\xfd\x01!?\r\n");
  EXPECT_NE(c.seen.find("Goodbye"), std::string::npos) << c.seen;
  EXPECT_EQ(c.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "record"));
}

}  // namespace
}  // namespace grodlin::testing
