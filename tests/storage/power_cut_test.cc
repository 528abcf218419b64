// The league under power cuts: every kind of store, and sequences of two and three stores, cut
// before each of their disk calls in turn, on a disk that keeps only what was flushed (and, in
// turn, whatever else of the written data or the changed names a cut may spare). With the power
// back, the league reads as it was before the store the cut fell in or after it, the same to a
// reader and after the next change's recovery, and no part-written spare outlives that recovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "data/manager_file.h"
#include "storage/league_file.h"
#include "storage/ranking.h"
#include "support/faulty_disk.h"
#include "support/harness.h"
#include "support/ranking.h"

namespace grodlin {
namespace {

using testing::PowerCutDisk;
using testing::Scenario;
using testing::SimulatedCrash;
using testing::starterManager;
using Survives = PowerCutDisk::Survives;

constexpr const char* noLeague = "(none)";

// Managers "Manager 1" to "Manager 12": on levels that need a re-ranking and with a partial
// record at the end that every change must carry along, or else re-ranked already and of whole
// records only (where a new manager is appended in place).
std::string startingLeague(bool tail) {
  std::vector<ManagerRecord> league;
  for (int i = 1; i <= 12; ++i) {
    league.push_back(starterManager("Manager " + std::to_string(i), static_cast<int16_t>(i)));
    league.back().contender = static_cast<int16_t>(1 + (i * 5) % 7);
  }
  if (!tail) testing::decodedRanking(league);
  std::string bytes;
  for (const ManagerRecord& m : league) {
    RecordBytes one = encodeManager(m);
    bytes.append(one.begin(), one.end());
  }
  return tail ? bytes + "partial" : bytes;
}

struct Step {
  const char* name;
  std::function<void(Game&)> run;
};

const Step save{"a single record in place", [](Game& g) {
                  g.currentManager.playsLeft = 1;  // a field in each half of the record
                  g.currentManager.pocketMoney += 4321;
                  writeManager(g, g.currentManager);
                }};
const Step rerank{"the entrance's re-ranking", [](Game& g) { rerankManagers(g); }};
const Step moveUp{"a re-ranking that moves the caller", [](Game& g) {
                    g.currentManager.contender = static_cast<int16_t>(g.currentManager.contender + 8);
                    rerankManagers(g);
                  }};
const Step fightsDown{"a re-ranking that changes the caller alone", [](Game& g) {
                        g.currentManager.fightsLeft = static_cast<int16_t>(g.currentManager.fightsLeft - 1);
                        rerankManagers(g);
                      }};
const Step sysopChange{"a change of the whole league", [](Game& g) {
                         updateLeague(*g.disk, g.dataDir, [](LeagueImage& image) {
                           std::rotate(image.records.begin(), image.records.begin() + 1, image.records.end());
                           image.records.pop_back();
                           return true;
                         });
                       }};
const Step sysopEdit{"the sysop's edit of one manager", [](Game& g) {
                       updateLeague(*g.disk, g.dataDir, [](LeagueImage& image) {
                         ManagerRecord m = decodeManager(image.records[2]);
                         m.pocketMoney += 100;
                         image.records[2] = encodeManager(m);
                         return true;
                       });
                     }};
const Step sysopAdds{"the sysop's new manager", [](Game& g) {
                       updateLeague(*g.disk, g.dataDir, [](LeagueImage& image) {
                         image.records.push_back(encodeManager(starterManager("Added", wrap16(image.records.size() + 1))));
                         return true;
                       });
                     }};
const Step leagueEnds{"the end of the league", [](Game& g) { deleteManagerFile(g); }};

// Stores in a row by one caller, from a league with or without a partial record at its end.
struct Sequence {
  const char* caller;  // a new caller is welcomed first, with nothing stored
  bool tail;
  std::vector<Step> steps;
  bool lockFile = true;  // false: none yet, as in a folder that no change has been made in
};

const Sequence sequences[] = {
    {"New Comer", false, {rerank}},
    {"New Comer", true, {rerank}},
    {"Manager 4", true, {save}},
    {"Manager 4", false, {save}, false},
    {"New Comer", false, {rerank}, false},
    {"Manager 4", true, {moveUp}},
    {"Manager 4", false, {fightsDown}},
    {"Manager 4", true, {sysopChange}},
    {"Manager 4", true, {leagueEnds}},
    {"Manager 4", true, {sysopEdit}},
    {"Manager 4", false, {sysopAdds}},
    {"New Comer", false, {rerank, save}},
    {"Manager 4", true, {moveUp, save}},
    {"Manager 4", false, {save, sysopChange}},
    {"New Comer", false, {rerank, moveUp, save}},
    {"Manager 4", true, {fightsDown, moveUp, leagueEnds}},
    {"Manager 4", false, {sysopChange, sysopChange, save}},
    {"New Comer", false, {sysopAdds, rerank, sysopEdit}},
};

struct PowerCutTest : ::testing::Test {
  Scenario s;
  Game& g = s.game;
  PowerCutDisk disk;

  std::filesystem::path at(const char* name) const { return s.dir.path / name; }

  // The folder as the sequence starts, durably: the league and the caller loaded.
  void setUp(const Sequence& sequence) {
    disk = PowerCutDisk{};
    disk.put(at(leagueFileName), startingLeague(sequence.tail));
    g.disk = &disk;
    g.currentStored = {};
    s.console.callerName = sequence.caller;
    s.type("x");
    ASSERT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
    if (!sequence.lockFile) disk.remove(at(leagueLockName));
    disk.settle();
    disk.calls = 0;
  }
  static std::string leagueOn(const PowerCutDisk& d, const std::filesystem::path& path) {
    return d.contents(path).value_or(noLeague);
  }
  // The league before the sequence and after each of its stores, on a disk that is never cut.
  std::vector<std::string> statesOf(const Sequence& sequence) {
    setUp(sequence);
    std::vector<std::string> states{leagueOn(disk, at(leagueFileName))};
    for (const Step& step : sequence.steps) {
      EXPECT_EQ(s.run([&] { step.run(g); }), -1) << step.name;
      states.push_back(leagueOn(disk, at(leagueFileName)));
    }
    return states;
  }
  // Runs the sequence until the cut; the number of stores that were done before it.
  std::size_t runUntilTheCut(const Sequence& sequence) {
    std::size_t done = 0;
    try {
      for (const Step& step : sequence.steps) {
        s.run([&] { step.run(g); });
        ++done;
      }
    } catch (const SimulatedCrash&) {
    }
    return done;
  }
};

TEST_F(PowerCutTest, ACutAtAnyCallLeavesTheLeagueAsBeforeOrAfterTheStoreItFellIn) {
  int cuts = 0;
  for (const Sequence& sequence : sequences) {
    std::vector<std::string> states = statesOf(sequence);
    for (int n = 1;; ++n) {
      setUp(sequence);
      disk.cutAt = n;
      std::size_t done = runUntilTheCut(sequence);
      if (!disk.cut) break;
      ++cuts;
      const std::string& was = states[done];
      const std::string& next = states[std::min(done + 1, states.size() - 1)];
      for (Survives survives : {Survives::flushedOnly, Survives::writtenData, Survives::tornWrites, Survives::writtenNames,
                                Survives::everything}) {
        SCOPED_TRACE(std::string(sequence.caller) + ", " + sequence.steps[std::min(done, sequence.steps.size() - 1)].name +
                     " (store " + std::to_string(done + 1) + " of " + std::to_string(sequence.steps.size()) +
                     "), cut at call " + std::to_string(n) + ", survives " + std::to_string(static_cast<int>(survives)));
        PowerCutDisk back = disk.powerBack(survives);
        LeagueImage image = readLeague(back, s.dir.path);
        std::string seen = noLeague;
        if (image.exists) {
          seen.clear();
          for (const RecordBytes& r : image.records) seen.append(r.begin(), r.end());
          seen += image.tail;
        }
        EXPECT_TRUE(seen == was || seen == next) << "a reader sees " << seen.size() << " bytes";
        updateLeague(back, s.dir.path, [](LeagueImage&) { return false; });
        EXPECT_EQ(leagueOn(back, at(leagueFileName)), seen) << "the recovery keeps what the reader saw";
        // What the recovery did is on the disk: a second cut right after it changes nothing.
        PowerCutDisk again = back.powerBack(Survives::flushedOnly);
        EXPECT_EQ(leagueOn(again, at(leagueFileName)), seen);
        std::optional<std::string> spare = again.contents(at(leagueCopyName));
        if (spare) {
          EXPECT_NE(std::find(states.begin(), states.end(), *spare), states.end())
              << "a spare of " << spare->size() << " bytes that is no league of the sequence";
        }
      }
    }
  }
  EXPECT_GT(cuts, 200);
}

// The league's generation moves with the change that takes it: a store in place, a new copy of the
// whole league, or the generation alone, cut at each of their calls. With the power back, a
// reader and the next change see the same generation, the old or the new one, and the new one
// exactly when the league holds the change.
TEST(PowerCutGenerationTest, TheGenerationMovesWithTheChangeThatTakesIt) {
  testing::TempDir dir;
  const std::filesystem::path league = dir.path / leagueFileName;
  const std::string before = startingLeague(true);
  std::string changed = before;
  changed[10] = static_cast<char>(changed[10] ^ 0x55);  // in record 1
  using Change = std::function<void(LeagueSession&)>;
  const std::pair<const char*, Change> changes[] = {
      {"a store in place",
       [&](LeagueSession& l) {
         RecordBytes was = l.record(1), now = was;
         now[10] = static_cast<uint8_t>(now[10] ^ 0x55);
         l.store(1, was, now);
       }},
      {"a new copy",
       [&](LeagueSession& l) {
         LeagueSession::Copy copy(l);
         copy.append(reinterpret_cast<const uint8_t*>(changed.data()), changed.size());
         copy.commit();
       }},
      {"the generation alone", [](LeagueSession& l) { l.commitGeneration(); }},
  };
  int cuts = 0;
  for (const auto& [name, change] : changes) {
    for (int n = 1;; ++n) {
      PowerCutDisk disk;
      disk.put(league, before);
      {
        LeagueSession first(disk, dir.path, true);  // generation 1, on the disk
        first.advanceGeneration();
        first.commitGeneration();
      }
      disk.settle();
      disk.calls = 0;
      disk.cutAt = n;
      try {
        LeagueSession l(disk, dir.path, true);
        l.advanceGeneration();
        change(l);
      } catch (const SimulatedCrash&) {
      }
      if (!disk.cut) break;
      ++cuts;
      for (Survives survives : {Survives::flushedOnly, Survives::writtenData, Survives::tornWrites, Survives::writtenNames,
                                Survives::everything}) {
        SCOPED_TRACE(std::string(name) + ", cut at call " + std::to_string(n) + ", survives " +
                     std::to_string(static_cast<int>(survives)));
        PowerCutDisk back = disk.powerBack(survives);
        uint64_t seen = LeagueSession(back, dir.path, false).generation();
        EXPECT_TRUE(seen == 1 || seen == 2) << seen;
        uint64_t settled = LeagueSession(back, dir.path, true).generation();
        EXPECT_EQ(settled, seen);
        PowerCutDisk again = back.powerBack(Survives::flushedOnly);
        EXPECT_EQ(LeagueSession(again, dir.path, false).generation(), seen);
        if (std::string(name) != "the generation alone") {
          LeagueImage image = readLeague(again, dir.path);
          std::string bytes;
          for (const RecordBytes& r : image.records) bytes.append(r.begin(), r.end());
          bytes += image.tail;
          EXPECT_EQ(bytes == changed, seen == 2) << "the league " << (bytes == changed ? "holds" : "lacks") << " the change";
        }
      }
    }
  }
  EXPECT_GT(cuts, 10);
}

}  // namespace
}  // namespace grodlin
