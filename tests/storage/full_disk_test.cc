// The league on a small disk of its own (a tmpfs mounted for the test, so only as root): when the
// disk is full, a new caller's store ends with a disk write error and the league as before; with
// 1 MB freed beside a 2 MB league, he comes in, since his store needs room for his record only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/manager_file.h"
#include "storage/ranking.h"
#include "support/harness.h"
#include "support/ranking.h"
#include "support/real_disk_files.h"

namespace grodlin {
namespace {

using testing::Scenario;
using testing::starterManager;

// A tmpfs of the given size on a fresh folder, unmounted and removed at the end.
struct SmallDisk {
  explicit SmallDisk(std::size_t bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "grodlin-small-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path = pattern;
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted) problem = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    if (!path.empty()) ::rmdir(path.c_str());
  }
  std::filesystem::path path;
  bool mounted = false;
  std::string problem = "no folder";
};

// Writes the file in blocks until it holds size bytes or the disk is full; the bytes written.
std::size_t fill(const std::filesystem::path& file, std::size_t size) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> block(65536, 'f');
  std::size_t written = 0;
  while (fd >= 0 && written < size) {
    ssize_t n = ::write(fd, block.data(), std::min(block.size(), size - written));
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  return written;
}

std::string readLeagueFile(const std::filesystem::path& dir) {
  LeagueImage image = readLeague(dir);
  std::string bytes;
  for (const RecordBytes& r : image.records) bytes.append(r.begin(), r.end());
  return bytes + image.tail;
}

// A re-ranked league of 2 MB.
std::string twoMegabyteLeague() {
  std::vector<ManagerRecord> league;
  for (int i = 1; i * managerRecordSize <= (2u << 20); ++i) {
    league.push_back(starterManager("Manager " + std::to_string(i), wrap16(i)));
    league.back().contender = static_cast<int16_t>(2 + i % 20);
  }
  testing::decodedRanking(league);
  return testing::leagueBytes(league);
}

TEST(SmallDiskTest, ANewCallerNeedsRoomForHisRecordOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  SmallDisk disk(4u << 20);
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs could be mounted: " << disk.problem;
  const std::string league = twoMegabyteLeague();
  {
    int fd = ::open((disk.path / managerFileName).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(fd, league.data(), league.size()), static_cast<ssize_t>(league.size()));
    ::close(fd);
  }
  ASSERT_EQ(fill(disk.path / "Elsewhere.1", 1u << 20), 1u << 20);
  fill(disk.path / "Elsewhere.2", 4u << 20);  // the rest of the disk

  Scenario s;
  Game& g = s.game;
  g.dataDir = disk.path;
  s.console.callerName = "New Comer";
  s.type("x");
  ASSERT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
  EXPECT_EQ(s.run([&] { rerankManagers(g); }), 1000 + dosDiskWriteError);
  EXPECT_EQ(readLeagueFile(disk.path), league);

  std::filesystem::remove(disk.path / "Elsewhere.1");
  ASSERT_EQ(s.run([&] { rerankManagers(g); }), -1);
  std::string now = readLeagueFile(disk.path);
  ASSERT_EQ(now.size(), league.size() + managerRecordSize);
  EXPECT_EQ(now.substr(0, league.size()), league);
  EXPECT_EQ(g.currentManager.managerNumber, static_cast<int16_t>(league.size() / managerRecordSize + 1));
}

}  // namespace
}  // namespace grodlin
