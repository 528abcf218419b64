// Three boards on one machine, each with its own league folder and its own binkd on a loopback
// port with session passwords: a hub and two members play one inter-board league through the
// real mailer. A caller on board 2 fights a manager of board 3; after export, polls and imports
// the result stands on board 3 and both match logs say it; every board shows all three boards;
// a replayed, a forged and a non-member packet change nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "data/boards.h"
#include "e2e/door.h"
#include "data/manager_file.h"
#include "interboard/config.h"
#include "interboard/packet.h"
#include "interboard/state.h"
#include "ring/matches.h"
#include "storage/league_file.h"
#include "support/harness.h"
#include "support/interboard_files.h"
#include "support/real_disk_files.h"

// Everything runs against real processes: binkd servers and polls, the sysop binary, and in the
// second test the door itself. SetUp gives each board its folders, key pair and port, and only
// then writes the configurations, since each one names the other boards' keys and ports. A test
// stores its managers, starts the three servers and calls exchangeAll, which moves packets by
// files alone: export, poll, import. Results are then read back from the league files and from the
// logs that the programs append to. TearDown stops the servers.
extern char** environ;

namespace grodlin::testing {
namespace {

namespace fs = std::filesystem;
constexpr const char* binkdPath = "/usr/sbin/binkd";

// Binds to port 0, so the kernel picks a free port, and asks getsockname which one it was. The
// socket is closed again because binkd itself has to bind that port later.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Tells whether something listens on the loopback port by connecting and hanging up at once;
// startServer uses it to see when binkd is ready.
bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A file that is missing or cannot be opened reads as an empty string, so callers can compare with
// "" without first asking whether it exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Runs a program to its end, at most 60 seconds; its exit code (-1 when killed).
int runProgram(std::vector<std::string> args, const fs::path& output) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // Opened for appending, so the output of successive steps gathers in one log. Standard error
    // follows it there, and the alarm set below outlives execv and ends a program that hangs.
    FILE* f = std::freopen(output.c_str(), "a", stdout);
    (void)f;
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    ::alarm(60);
    // The pointers lead into the strings of args, which stay alive in the child until execv
    // replaces it; the list must end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program that could not be started gives 127 from the child's _exit, and one ended by the
  // alarm's signal gives -1, so neither passes for a success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One board of the league. Numbers count from 1 and the fixture keeps the boards in that order, so
// board n is boards[n - 1] and the hub is boards[0].
struct Board {
  int number;
  std::string name, address;
  fs::path root;
  int port;
  interboard::PublicKey publicKey{};
  // Process id of the board's binkd, which is also its process group; 0 while none runs.
  pid_t server = 0;

  fs::path league() const { return root / "league"; }
  fs::path inbound() const { return root / "in"; }
  fs::path log() const { return root / "out.txt"; }
};

class InterboardE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // After a skip TearDown still runs, but it finds no boards and so has nothing to stop.
    if (!fs::exists(binkdPath)) GTEST_SKIP() << "binkd is not installed (scripts/setup.sh installs it)";
    ASSERT_GE(sodium_init(), 0);
    const char* names[] = {"The Hub BBS", "Second Board", "Third Board"};
    for (int i = 0; i < 3; ++i) {
      // For i = 0 this is board 1 at 21:1/100 in folder board1; for i = 2 it is board 3 at
      // 21:1/102 in board3.
      Board b{i + 1, names[i], "21:1/10" + std::to_string(i), dir.path / ("board" + std::to_string(i + 1)), freePort()};
      for (const char* sub : {"league", "in", "insecure", "tmp", "outbound"}) fs::create_directories(b.root / sub);
      interboard::SecretKey sk;
      crypto_sign_keypair(b.publicKey.data(), sk.data());
      // The secret key goes only into the board's own league folder; the Board keeps just the
      // public half, which the other boards' configurations need.
      spit(b.league() / "Interboard.key", interboard::toHex(sk.data(), sk.size()) + "\n");
      boards.push_back(b);
    }
    // A second pass, because writeConfigs goes through all boards for their ports and public keys;
    // inside the first loop the later ones would be absent.
    for (Board& b : boards) writeConfigs(b);
  }

  void TearDown() override {
    for (Board& b : boards) stopServer(b);
  }

  // Writes the game's Interboard.toml and the mailer's binkd.cfg. Both name the same outbound and
  // inbound folders, and that is the whole link between them: what export leaves there binkd
  // sends, and what binkd receives there import finds.
  void writeConfigs(const Board& b) {
    std::ostringstream toml;
    toml << "league = \"Tri-Board Grodlin\"\nhub = 1\noutbound = \"" << (b.root / "outbound").string()
         << "\"\ninbound = \"" << b.inbound().string() << "\"\n\n[board]\nnumber = " << b.number << "\nname = \""
         << b.name << "\"\naddress = \"" << b.address << "\"\n";
    std::ostringstream binkd;
    // The default zone 21 has to match the 21: that begins each board's address, so that the mail
    // lies in the outbound folder itself.
    binkd << "domain fidonet " << (b.root / "outbound").string() << " 21\naddress " << b.address
          << "@fidonet\nsysname \"" << b.name << "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
          << "nodeinfo 115200,TCP,BINKP\niport " << b.port << "\ninbound " << b.inbound().string()
          << "\ninbound-nonsecure " << (b.root / "insecure").string() << "\ntemp-inbound "
          << (b.root / "tmp").string() << "\nlog " << (b.root / "binkd.log").string()
          << "\nloglevel 4\nconlog 0\npid-file " << (b.root / "binkd.pid").string() << "\n";
    for (const Board& m : boards) {
      if (m.number == b.number) continue;
      toml << "\n[[member]]\nnumber = " << m.number << "\nname = \"" << m.name << "\"\naddress = \"" << m.address
           << "\"\npublic_key = \"" << interboard::toHex(m.publicKey.data(), m.publicKey.size()) << "\"\n";
      // Every board lists all others as members, but only pairs with the hub get a node line, so
      // boards 2 and 3 can reach each other only through board 1. The smaller number comes first
      // in the password, so both ends of a pair write the same one: 1 then 3 for the hub and board
      // 3.
      if (b.number == 1 || m.number == 1)
        binkd << "node " << m.address << "@fidonet 127.0.0.1:" << m.port << " secret" << std::min(b.number, m.number)
              << std::max(b.number, m.number) << "\n";
    }
    spit(b.league() / "Interboard.toml", toml.str());
    spit(b.root / "binkd.cfg", binkd.str());
  }

  void startServer(Board& b) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Makes binkd the leader of a new process group, so that stopServer can signal it together
    // with the children it forks for sessions.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::string cfg = (b.root / "binkd.cfg").string();
    char* argv[] = {const_cast<char*>(binkdPath), const_cast<char*>("-s"), cfg.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    std::string output = (b.root / "binkd.out").string();
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    ASSERT_EQ(posix_spawn(&b.server, binkdPath, &files, &attr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    // Waits up to 200 times 50 ms, about 10 seconds, for the port to answer; a poll made earlier
    // would find no one listening.
    for (int i = 0; i < 200 && !accepts(b.port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(accepts(b.port)) << slurp(b.root / "binkd.log");
  }

  void stopServer(Board& b) {
    // Without this guard a pid of 0 would make kill signal the test's own process group.
    if (b.server <= 0) return;
    ::kill(-b.server, SIGTERM);
    // Gives binkd about 5 seconds to end by itself and reaps it as soon as it has; after that the
    // group is killed outright.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(b.server, nullptr, WNOHANG) == b.server) {
        b.server = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-b.server, SIGKILL);
    ::waitpid(b.server, nullptr, 0);
    b.server = 0;
  }

  // A member's session with the hub: its packets go, the hub's for it come.
  void poll(const Board& member) {
    std::string cfg = (member.root / "binkd.cfg").string();
    // This binkd acts as the client and is waited for, so the session is over before the next step
    // reads the inbound folders. The hub's server must already be running.
    ASSERT_EQ(runProgram({binkdPath, "-p", "-P", boards[0].address, cfg}, member.log()), 0)
        << slurp(member.root / "binkd.log");
  }

  int sysop(const Board& b, const std::string& step) {
    return runProgram({GRODLIN_SYSOP_BINARY, "--dir", b.league().string(), "league", step}, b.log());
  }

  // The flow files list each packet on a line of its own, by its plain path.
  void expectCleanFlowFiles(const Board& b) {
    for (const auto& e : fs::directory_iterator(b.root / "outbound")) {
      std::string ext = e.path().extension().string();
      // The flow files of normal, hold and crash mail; anything else in the outbound folder is
      // passed over.
      if (ext != ".flo" && ext != ".hlo" && ext != ".clo") continue;
      std::string flow = slurp(e.path());
      EXPECT_EQ(flow.find("/./"), std::string::npos) << flow;
      // A last line without its newline would run together with the next packet's path when one is
      // appended.
      EXPECT_TRUE(flow.empty() || flow.back() == '\n') << flow;
    }
  }

  // The order carries a member's news to the other member in one round. The first polls bring the
  // members' packets to the hub, its import takes them in, the second polls fetch what it has for
  // each member, and only then do the members import.
  void exchangeAll() {
    for (Board& b : boards) {
      ASSERT_EQ(sysop(b, "export"), 0) << slurp(b.log());
      EXPECT_NE(slurp(b.log()).find("for the mailer (#"), std::string::npos) << slurp(b.log());
      expectCleanFlowFiles(b);
    }
    poll(boards[1]);
    poll(boards[2]);
    ASSERT_EQ(sysop(boards[0], "import"), 0) << slurp(boards[0].log());
    poll(boards[1]);
    poll(boards[2]);
    ASSERT_EQ(sysop(boards[1], "import"), 0) << slurp(boards[1].log());
    ASSERT_EQ(sysop(boards[2], "import"), 0) << slurp(boards[2].log());
  }

  void storeManager(const Board& b, ManagerRecord r) {
    updateLeague(b.league(), [&](LeagueImage& image) {
      // A manager's number is his position in the file counted from 1, so it is set here, where
      // the current number of records is known.
      r.managerNumber = static_cast<int16_t>(image.records.size() + 1);
      r.rank = 1;
      image.records.push_back(encodeManager(r));
      return true;
    });
  }

  ManagerRecord onFile(const Board& b, std::size_t k) { return decodeManager(readLeague(b.league()).records.at(k)); }

  TempDir dir;
  std::vector<Board> boards;
};

TEST_F(InterboardE2eTest, ThreeBoardsPlayOneLeagueThroughTheirMailers) {
  storeManager(boards[0], starterManager("Hugo Hub"));
  ManagerRecord carl = starterManager("Carl Third");
  carl.pocketMoney = 40;
  storeManager(boards[2], carl);
  ManagerRecord bob = starterManager("Bob Second");
  bob.pocketMoney = 25;
  storeManager(boards[1], bob);
  for (Board& b : boards) startServer(b);
  exchangeAll();

  // A caller of board 2 on his last hit point fights Carl of board 3 and loses.
  Scenario s;
  s.game.dataDir = boards[1].league();
  loadInterboardLeague(s.game);
  ASSERT_TRUE(s.game.interboard);
  readManager(s.game, 1, s.game.currentManager);
  resetForEntrance(s.game.currentManager);
  // Set after resetForEntrance, so that nothing the reset does to the hit points can change how
  // the fight starts.
  s.game.currentManager.hitPoints = 0;
  // Chooses board 3 and its manager 1, Carl, the only one stored there; the remaining keys are for
  // the fight itself.
  s.type(std::string("3\r1\r") + "  R   ");
  // Fixed rolls, so that the outcome does not hang on chance.
  s.dice.queue({0, 0, 0, 0, 0, 0});
  s.run([&] { fightOtherBoard(s.game); });
  std::string seen = s.text();
  for (const char* name : {"The Hub BBS", "Second Board", "Third Board", "Carl Third"})
    EXPECT_NE(seen.find(name), std::string::npos) << name << " in\n" << seen;
  // The loser's 25 leave his own board's file at once, before any packet has travelled.
  EXPECT_EQ(onFile(boards[1], 0).pocketMoney, 0) << seen;
  EXPECT_NE(slurp(boards[1].league() / "pinfile.grb").find("Bob Second attacked Carl Third of Third Board and lost"), std::string::npos)
      << slurp(boards[1].league() / "pinfile.grb");

  exchangeAll();
  ManagerRecord home = onFile(boards[2], 0);
  // Carl's 40 and the 25 Bob lost make 65, which also shows that the result was applied exactly
  // once.
  EXPECT_EQ(home.pocketMoney, 65);
  EXPECT_EQ(slurp(boards[2].league() / "pinfile.grb").find("Bob Second of Second Board attacked Carl Third and lost") !=
                std::string::npos,
            true);
  // The defeat of a caller from elsewhere leaves this field as it was when Carl was first stored.
  EXPECT_EQ(home.lastPinnedBy, carl.lastPinnedBy);

  // Every board's standings show all three boards, each with its managers.
  for (const Board& b : boards) {
    Scenario v;
    v.game.dataDir = b.league();
    loadInterboardLeague(v.game);
    readManager(v.game, 1, v.game.currentManager);
    for (const Board& shown : boards) {
      v.type(std::to_string(shown.number) + "\r");
      v.run([&] { showBoardStandings(v.game); });
    }
    for (const char* name : {"The Hub BBS", "Second Board", "Third Board", "Hugo Hub", "Bob Second", "Carl Third"})
      EXPECT_NE(v.text().find(name), std::string::npos) << b.name << " lacks " << name;
  }

  // A replayed, a forged and a non-member packet change nothing.
  std::string league = slurp(boards[2].league() / "Grodlin.Dat");
  std::string state = slurp(boards[2].league() / "Interboard.state");
  std::string packet = interboard::readBoards(boards[2].league())[2];  // board 2's, applied
  ASSERT_FALSE(packet.empty());
  spit(boards[2].inbound() / "00200001.GRL", packet);
  std::string forged = packet;
  // Flipping one bit keeps the length and spoils the signature, so this copy must be refused for
  // that reason and not as a repeat.
  forged[30] ^= 1;
  spit(boards[2].inbound() / "00200FFF.GRL", forged);
  // Board 9 is on no member list. The packet names the right league and is properly signed with a
  // key of its own, so only the membership check is left to refuse it.
  interboard::Packet stranger{interboard::PacketKind::champions, 9, 1, {}, "Tri-Board Grodlin", {}, {}, {{"Mallory", {}}}};
  interboard::SecretKey sk;
  interboard::PublicKey pk;
  crypto_sign_keypair(pk.data(), sk.data());
  spit(boards[2].inbound() / "00900001.GRL", interboard::encodePacket(stranger, sk));
  EXPECT_EQ(sysop(boards[2], "import"), 0);
  EXPECT_EQ(slurp(boards[2].league() / "Grodlin.Dat"), league);
  // Holds whether the file is missing or empty; the stranger's champion must not have reached it.
  EXPECT_EQ(slurp(boards[2].league() / "Interboard.hof"), "");
  // Refused and repeated packets are taken out of the inbound folder too, so the next import does
  // not meet them again.
  EXPECT_TRUE(fs::is_empty(boards[2].inbound()));
  std::string status = slurp(boards[2].log());
  EXPECT_NE(status.find("already applied"), std::string::npos) << status;
  EXPECT_NE(status.find("signature"), std::string::npos) << status;
  EXPECT_NE(status.find("not from a member"), std::string::npos) << status;
  // The state file, unlike the league, does change: the refusals are counted, and the separate
  // status run below reports them.
  EXPECT_NE(slurp(boards[2].league() / "Interboard.state"), state);
  // Steps append to this log, so it is removed to let the checks below see the output of status
  // alone.
  fs::remove(boards[2].log());
  EXPECT_EQ(sysop(boards[2], "status"), 0);
  status = slurp(boards[2].log());
  EXPECT_NE(status.find("board 1 (The Hub BBS) at 21:1/100 (hub): last packet #"), std::string::npos) << status;
  EXPECT_NE(status.find("board 2 (Second Board) at 21:1/101: last packet #"), std::string::npos) << status;
  EXPECT_NE(status.find("Refused: 2"), std::string::npos) << status;  // the replay is a repeat, removed
}

// The real door on board 2 after the boards have exchanged their standings: its menu has the
// inter-board key, which lists every board and shows the one named, and a bad configuration is told and left out. (Two
// whole entrances: the game's own pauses make this a test of a few seconds.)
TEST_F(InterboardE2eTest, TheDoorShowsEveryBoardAndPlaysAloneOnABadConfiguration) {
  storeManager(boards[2], starterManager("Carl Third"));
  for (Board& b : boards) startServer(b);
  exchangeAll();
  const fs::path league = boards[1].league();
  // The temporary stream closes at the end of the statement, so the drop file is complete before
  // the door starts.
  std::ofstream(league / "DORINFO1.DEF", std::ios::binary) << remoteDropFile("BOB", "SECOND");
  {
    Door door(league, {league.string(), "1"});
    ASSERT_TRUE(play(door, entranceSteps(true, false))) << door.output;
    // The menu's key list with B in it; the second entrance looks for the same string and must not
    // find it.
    EXPECT_NE(door.output.find("BCDFGHILMPQRSTUYZ+-"), std::string::npos) << door.output;
    door.send("B");
    ASSERT_TRUE(door.expect("The Hub BBS")) << door.output;
    ASSERT_TRUE(door.expect("Third Board")) << door.output;
    ASSERT_TRUE(door.expect("Enter the Board #")) << door.output;
    door.send("3\r");
    ASSERT_TRUE(door.expect("Board #3")) << door.output;
    ASSERT_TRUE(door.expect("Carl Third")) << door.output;
    ASSERT_TRUE(door.expect("Enter the # of Manager")) << door.output;
    door.send("0\r");
    ASSERT_TRUE(door.expect("Aborted.")) << door.output;
    ASSERT_TRUE(play(door, quitSteps())) << door.output;
    EXPECT_EQ(door.finish(), 0) << door.localScreen();
  }
  // Board 2 already lists boards 1 and 3, so this entry without a name is the third, which the
  // message counts from 1 as member[3].
  std::ofstream(league / "Interboard.toml", std::ios::app) << "\n[[member]]\nnumber = 7\n";
  Door door(league, {league.string(), "1"});
  ASSERT_TRUE(play(door, entranceSteps(false, true))) << door.output;
  // The bad configuration costs only the inter-board key: the caller enters, quits and the door
  // still ends with 0.
  EXPECT_EQ(door.finish(), 0) << door.localScreen();
  EXPECT_EQ(door.output.find("BCDFGHILMPQRSTUYZ+-"), std::string::npos);
  EXPECT_NE(door.localScreen().find("Interboard.toml: member[3].name: missing; the inter-board league is off"),
            std::string::npos)
      << door.localScreen();
}

}  // namespace
}  // namespace grodlin::testing
