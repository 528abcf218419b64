// Export and import of packets.
//
// Each run holds the exchange's own lock (Interboard.lck) from its start to its end, so that two
// runs never interleave, and the league's lock only for the league's own change and the
// inter-board files that go with it; the spool and the mailer's flow files are written outside it.
//
// An import is one change: the state is written with the import's part of it (what it changed,
// as it was, and the match-log lines and the packets to remove) before the league's change, which
// takes the league to the generation the state names. The next run that finds that part ends the
// import when the league reached that generation, and undoes what the import changed in the state
// otherwise; either way nothing else of the state (the export's sequence, its pending results) is
// touched. An export saves its sequence and the packets' bytes before any flow file lists them.
#include "interboard/exchange.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <unordered_map>

#include "base/program_end.h"
#include "base/text.h"
#include "interboard/apply.h"
#include "interboard/bundle.h"
#include "interboard/changes.h"
#include "interboard/state.h"
#include "storage/files.h"
#include "storage/league_file.h"
#include "storage/ranking.h"
#include "storage/record_merge.h"

namespace grodlin::interboard {
namespace {

// The exchange's own lock file, beside the league's; never renamed or removed.
constexpr const char* exchangeLockName = "Interboard.lck";
// Where an import of an earlier version kept its intent while it replaced the league: the digest
// of the league as it was and as it would be, then the state as it was.
constexpr const char* oldIntentFileName = "Interboard.intent";
// On the hub: each board's newest whole standings as it signed them, and every change of them
// since, in order (each packet as a 32-bit length and its bytes). A member that joins late is sent
// them with the hub's first packet for it, so that it holds every board's standings at once
// rather than at each board's next whole standings. Lost or cut short, it only means that wait.
constexpr const char* chainFileName = "Interboard.chain";
// How much of the match log's end is searched for an import's lines before they are appended again.
constexpr std::size_t matchLogTailLimit = 256 * 1024;

const char* kindName(PacketKind kind) {
  switch (kind) {
    case PacketKind::standings: return "standings";
    case PacketKind::results: return "results";
    case PacketKind::champions: return "champions";
    case PacketKind::standingsChanges: return "standings changes";
    case PacketKind::bundle: return "hub's";
  }
  return "packet";
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string flowExtension(Flavour f) { return f == Flavour::crash ? "clo" : f == Flavour::hold ? "hlo" : "flo"; }

std::string boardLabel(const Board& b) { return "board " + std::to_string(b.number) + " (" + b.name + ")"; }

std::string shown(const std::filesystem::path& file) { return withoutControlBytes(file.filename().string()); }

// What a run did: every line in the report, and one line in Sysop.log at its end.
class Log {
 public:
  Log(Disk& disk, const std::filesystem::path& dir, const LocalTime& now, const char* run)
      : disk_(disk), dir_(dir), now_(now), run_(run) {}
  void line(const std::string& text) { report.lines.push_back(text); }
  void fault(const std::string& text) {
    line(text);
    report.failed = true;
    faults_.push_back(text);
  }
  // A packet refused: the sysop has to see why, so it has its own line in Sysop.log.
  void refusal(const std::string& text) {
    line(text);
    refusals_.push_back(text);
  }
  // So is a member that has stopped fetching.
  void notice(const std::string& text) { refusal(text); }
  // The run's one line in Sysop.log, what it counted and any fault in full, then one line for
  // each packet it refused and each member it found silent.
  ExchangeReport end(const std::string& summary) {
    std::string text = std::string(run_) + ": " + summary;
    for (const std::string& f : faults_) text += "; " + f;
    try {
      appendTextLine(disk_, dir_, sysopLogName, stampText(now_) + " league: " + text);
      for (const std::string& r : refusals_)
        appendTextLine(disk_, dir_, sysopLogName, stampText(now_) + " league: " + r);
    } catch (const RunTimeError&) {
      report.failed = true;  // the run's own work is done; only its log line is missing
    }
    return std::move(report);
  }
  ExchangeReport report;

 private:
  Disk& disk_;
  std::filesystem::path dir_;
  LocalTime now_;
  const char* run_;
  std::vector<std::string> faults_, refusals_;
};

// The exchange's own lock, waited for as long as the league's lock is.
class ExchangeLock {
 public:
  ExchangeLock(Disk& disk, const std::filesystem::path& dir) : disk_(disk) {
    std::filesystem::path file = findFile(disk, dir, exchangeLockName);
    fd_ = disk.open(file, O_RDWR, 0);
    if (fd_ < 0 && errno == ENOENT) {
      fd_ = disk.open(file, O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd_ < 0 && errno == EEXIST) fd_ = disk.open(file, O_RDWR, 0);
      else if (fd_ >= 0) ownedByTheLeague(file);
    }
    if (fd_ < 0) namedFileError(true, file.filename().string());
    try {
      if (disk.waitForLock(fd_, true) != 0) {
        if (errno != EWOULDBLOCK && errno != EAGAIN) namedFileError(true, file.filename().string());
        disk.close(fd_);
        fd_ = -1;
      }
    } catch (...) {
      disk.close(fd_);  // the end of the program, as a kill ends it, releases the lock
      throw;
    }
  }
  ~ExchangeLock() {
    if (fd_ >= 0) disk_.close(fd_);
  }
  // Every sysop's user that runs the exchange may take the lock.
  void ownedByTheLeague(const std::filesystem::path& file) {
    try {
      giveOwnership(disk_, fd_, file, nullptr);
    } catch (...) {
      disk_.close(fd_);
      throw;
    }
  }
  ExchangeLock(const ExchangeLock&) = delete;
  ExchangeLock& operator=(const ExchangeLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  Disk& disk_;
  int fd_ = -1;
};

std::filesystem::path spoolOf(const std::filesystem::path& dir, int board) {
  char folder[8];
  std::snprintf(folder, sizeof folder, "%03x", static_cast<unsigned>(board));
  return dir / spoolFolderName / folder;
}

// True when name is a temporary file that a killed run left behind (see temporaryName).
bool isLeftover(const std::string& name, std::string_view of) {
  return name.size() > of.size() + 6 && name.starts_with(".") && name.ends_with(".new") &&
         std::string_view(name).substr(1, of.size()) == of;
}

// True when the name in dir is a folder of its own (no link).
bool isFolder(Disk& disk, const std::filesystem::path& dir) {
  FileStatus st {};
  return disk.statusOf(dir, st) == 0 && st.kind == FileKind::folder;
}

// Removes the temporary files of the exchange's own folder that killed runs left.
void removeLeftoversIn(Disk& disk, const std::filesystem::path& folder) {
  std::vector<std::string> names;
  if (!isFolder(disk, folder) || disk.listFolder(folder, names) != 0) return;
  for (const std::string& name : names)
    if (isLeftover(name, "")) disk.remove(folder / name);
}

// Removes the temporary files of killed runs: the inter-board files' in the league folder (under
// the league's lock, so that none of a caller's change goes), the spool's and the refused
// folder's (under the exchange's).
void removeLeftovers(Disk& disk, const std::filesystem::path& dir) {
  std::vector<std::string> names;
  if (disk.listFolder(dir, names) == 0)
    for (const std::string& name : names)
      if (isLeftover(name, "Interboard.")) disk.remove(dir / name);
  removeLeftoversIn(disk, dir / refusedFolderName);
  std::filesystem::path spool = dir / spoolFolderName;
  if (!isFolder(disk, spool) || disk.listFolder(spool, names) != 0) return;
  for (const std::string& folder : names) removeLeftoversIn(disk, spool / folder);
}

// The match log's lines of an import, appended once: a run that ends a cut-short import finds
// them at the log's end when the cut came after they were written.
void appendOnce(Disk& disk, const std::filesystem::path& dir, std::string_view name,
                const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string block;
  for (const std::string& line : lines) block.append(block.empty() ? "" : "\r\n").append(line);
  std::string tail;
  if (readTextFile(disk, dir, name, tail, matchLogTailLimit, true) && tail.find(block + "\r\n") != std::string::npos)
    return;
  appendTextLineDurably(disk, dir, name, block);
}

// Removes the packets an import applied. The removals need no flush: the state counts each as
// seen before it goes, and one the power brings back is removed as a repeat.
void removeApplied(Disk& disk, const std::vector<std::string>& files) {
  for (const std::string& file : files) disk.remove(file);
}

// Ends an import under way, or undoes it (see the top of this file). Under the league's lock.
void settleImport(Disk& disk, const std::filesystem::path& dir, LeagueSession& league, State& s, Log& log) {
  ImportUnderWay& i = *s.importing;
  if (i.generation <= league.generation()) {
    appendOnce(disk, dir, matchLogFileName, i.matchLines);
    appendOnce(disk, dir, hallOfFameFileName, i.fameLines);
    removeApplied(disk, i.applied);
    log.line("an import cut short after the league changed is ended");
  } else {
    s.seen = i.seenBefore;
    s.last = i.lastBefore;
    log.line("an import cut short before the league changed is undone; its packets are applied again");
  }
  s.importing.reset();
}

// What a run does first, under the league's lock: the left-overs of killed runs removed, an import
// under way settled, results whose caller's change never reached the league dropped.
// An intent left by an import of an earlier version that was cut short: where the league is still
// the one it names as before, the league never changed, and the sequences seen go back to what
// they were (its packets are in the inbound still); otherwise its change stands. The export's
// sequence and pending results stay as they are.
void settleOldIntent(Disk& disk, const std::filesystem::path& dir, LeagueSession& league, State& s, Log& log) {
  std::string intent;
  if (!readFolderFile(disk, findFile(disk, dir, oldIntentFileName), intent, interboardFileLimit)) return;
  std::string tail;
  std::vector<RecordBytes> records = league.readAll(tail);
  std::array<uint8_t, 32> digest{};
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, digest.size());
  for (const RecordBytes& r : records) crypto_generichash_update(&hash, r.data(), r.size());
  crypto_generichash_update(&hash, reinterpret_cast<const uint8_t*>(tail.data()), tail.size());
  crypto_generichash_final(&hash, digest.data(), digest.size());
  std::size_t end = intent.find('\n');
  std::array<uint8_t, 32> was{};
  if (end != std::string::npos && fromHex(intent.substr(0, 64), was.data(), was.size()) && was == digest) {
    State old = stateFromBytes(intent.substr(end + 1));
    s.seen = old.seen;
    s.last = old.last;
    log.line("an import cut short before the league changed is undone; its packets are applied again");
  }
  disk.remove(findFile(disk, dir, oldIntentFileName));
}

State settled(Disk& disk, const std::filesystem::path& dir, LeagueSession& league, Log& log) {
  removeLeftovers(disk, dir);
  State s = readState(disk, dir);
  std::string before = stateBytes(s);
  settleOldIntent(disk, dir, league, s, log);
  if (s.importing) settleImport(disk, dir, league, s, log);
  settleQueued(s, league.generation());
  if (stateBytes(s) != before) writeState(disk, dir, s);
  return s;
}

std::vector<const Board*> destinations(const Config& config) {
  std::vector<const Board*> to;
  for (const Board& b : config.members)
    if (config.isHub() || b.number == config.hub) to.push_back(&b);
  return to;
}

// Puts the packet's bytes in the destination's spool folder, durably. False, with a reason,
// when the folder is not one of its own (a link) or cannot be written.
bool spool(Disk& disk, const std::filesystem::path& dir, int to, const std::string& name, const std::string& bytes,
           std::string& problem) {
  std::filesystem::path folder = spoolOf(dir, to);
  if (!makeFolders(disk, dir / spoolFolderName) || !makeFolders(disk, folder)) {
    problem = folder.string() + ": " + errnoReason(errno);
    return false;
  }
  try {
    writeFileAtomically(disk, folder, name, bytes);
  } catch (const RunTimeError& e) {
    problem = folder.string() + "/" + name + ": " + e.reason;
    return false;
  }
  return true;
}

// Lists spooled packets in their destinations' flow files. A destination whose mailer's busy flag
// stays taken is skipped for the rest of the run (busy); the ones listed are taken out of
// unlisted, and a packet the mailer has already sent and removed is dropped from it.
void listForTheMailer(Disk& disk, const Config& config, const std::filesystem::path& dir,
                      std::vector<std::pair<int, std::string>>& unlisted, std::set<int>& busy, Log& log) {
  std::map<int, std::vector<std::string>> byDestination;
  for (const auto& [to, name] : unlisted) byDestination[to].push_back(name);
  std::vector<std::pair<int, std::string>> left;
  for (const auto& [to, names] : byDestination) {
    const Board* board = config.member(to);
    if (board == nullptr) continue;  // no longer a member
    std::vector<std::filesystem::path> files;
    FileStatus st {};
    for (const std::string& name : names)
      if (disk.statusOf(spoolOf(dir, to) / name, st) == 0) files.push_back(spoolOf(dir, to) / name);  // else sent and gone
    if (files.empty()) continue;
    std::string problem;
    FlowOutcome outcome = busy.contains(to) ? FlowOutcome::busy
                                            : addToFlowFile(disk,
                                                            flowFile(config.outbound, config.self.address.zone,
                                                                     board->address, flowExtension(config.flavour)),
                                                            files, problem);
    if (outcome == FlowOutcome::added) continue;
    for (const std::filesystem::path& file : files) left.emplace_back(to, file.filename().string());
    if (busy.contains(to)) continue;
    if (outcome == FlowOutcome::busy) {
      busy.insert(to);
      log.line("for " + boardLabel(*board) + ": " + problem + "; its packets are listed by the next run");
    } else {
      log.fault("not listed for " + boardLabel(*board) + ": " + problem + " (nothing is lost: the next run lists it)");
    }
  }
  unlisted = std::move(left);
}

// The state's list of packets still to be listed, as this run left it. Under the league's lock.
void saveUnlisted(Disk& disk, const std::filesystem::path& dir, const std::vector<std::pair<int, std::string>>& was,
                  const std::vector<std::pair<int, std::string>>& now) {
  if (was == now) return;
  LeagueSession league(disk, dir, true);
  State s = readState(disk, dir);
  std::erase_if(s.unlisted, [&](const auto& entry) {
    return std::find(was.begin(), was.end(), entry) != was.end() &&
           std::find(now.begin(), now.end(), entry) == now.end();
  });
  writeState(disk, dir, s);
}

// This board's packets of this export, signed, from the sequence the state gives on: its
// standings, then its results and champions when it has any.
struct Outgoing {
  Packet header;
  std::string bytes;
  std::size_t entries;
  std::string sent{};  // of standings: Interboard.sent once they have gone
  bool sentAsBefore = false;
};

std::vector<Outgoing> outgoing(Disk& disk, const std::filesystem::path& dir, const Config& config,
                               const SecretKey& key, const State& s, const std::vector<RecordBytes>& records,
                               const LocalTime& now) {
  std::vector<Outgoing> packets;
  uint32_t sequence = s.next;
  auto header = [&](PacketKind kind) { return Packet{kind, config.self.number, sequence++, now, config.league, {}, {}, {}}; };
  Packet standings = header(PacketKind::standings);
  OutgoingStandings out = outgoingStandings(disk, dir, standings, records, key);
  if (!out.whole) standings.kind = PacketKind::standingsChanges;
  packets.push_back({standings, std::move(out.bytes), out.entries, std::move(out.sent), out.sentAsBefore});
  if (!s.pendingResults.empty()) {
    Packet p = header(PacketKind::results);
    p.results = s.pendingResults;
    packets.push_back({p, encodePacket(p, key), p.results.size()});
  }
  if (!s.pendingChampions.empty()) {
    Packet p = header(PacketKind::champions);
    p.champions = s.pendingChampions;
    packets.push_back({p, encodePacket(p, key), p.champions.size()});
  }
  return packets;
}

std::string entriesOf(const Outgoing& out) {
  switch (out.header.kind) {
    case PacketKind::standings: return counted(out.entries, "manager", "managers");
    case PacketKind::results: return counted(out.entries, "result", "results");
    case PacketKind::champions: return counted(out.entries, "champion", "champions");
    case PacketKind::standingsChanges: return counted(out.entries, "manager changed", "managers changed");
    case PacketKind::bundle: return counted(out.entries, "packet", "packets");
  }
  return counted(out.entries, "entry", "entries");
}

bool isPacketName(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char ch) { return upperCase(ch); });
  return ext == packetExtension;
}

// What the hub's packets for a member still in its spool folder carry: the mailer has not
// fetched them, and the next one for that member carries it all instead, and asks for the member's
// whole standings when one of them did. Their names go in names. The hub's own packets from
// sequence ownFrom on are left out: a run cut short spooled them before it saved their sequences,
// and this run sends what it encodes under those sequences instead.
std::vector<Waiting> unfetched(Disk& disk, const Config& config, const std::filesystem::path& dir, int to,
                               uint32_t ownFrom, std::vector<std::string>& names, bool& wantsWhole) {
  std::filesystem::path folder = spoolOf(dir, to);
  std::vector<std::string> listed;
  std::vector<Waiting> all;
  if (!isFolder(disk, folder) || disk.listFolder(folder, listed) != 0) return all;
  std::sort(listed.begin(), listed.end());
  for (const std::string& name : listed) {
    if (!isPacketName(name)) continue;
    std::string bytes;
    Packet old;
    try {
      if (!readFolderFile(disk, folder / name, bytes, packetSizeLimit + 1)) continue;  // sent meanwhile
    } catch (const RunTimeError&) {
      continue;
    }
    if (!readStoredPacket(bytes, old) || old.kind != PacketKind::bundle || old.board != config.self.number) continue;
    names.push_back(name);
    wantsWhole = wantsWhole || old.wantsWhole;
    for (const std::string& carried : old.carried) {
      Packet p;
      if (!readStoredPacket(carried, p) || (p.board == config.self.number && p.sequence >= ownFrom)) continue;
      addWaiting(all, waitingOf(p, std::make_shared<const std::string>(carried)));
    }
  }
  return all;
}

// What the hub's packet for a member carries at most, in bytes: room is left for its own header,
// so that it is never larger than a packet a member reads.
constexpr std::size_t bundlePartLimit = packetSizeLimit - 64 * 1024;

// The hub's packets for its members as a run spooled them: each (member, name), and for each
// member the unfetched packets the new one carries, to be removed once the new one is listed.
struct Bundles {
  std::vector<std::pair<int, std::string>> spooled;
  std::map<int, std::vector<std::string>> superseded;
};

// The hub's one packet for each member that has anything new waiting (or whose whole standings
// the hub asks for), signed, under the hub's next sequence, with what the hub holds of that
// member's standings and everything its unfetched packets carry. False when one cannot be
// written: what it would carry waits for the next run.
bool spoolBundles(Disk& disk, const Config& config, const std::filesystem::path& dir, const SecretKey& key,
                  std::map<int, std::vector<Waiting>>& waiting, const std::set<int>& wantsWhole,
                  const std::map<int, std::string>& boards, uint32_t ownFrom, uint32_t& next, const LocalTime& now,
                  Bundles& out, Log& log) {
  DeflatedCarried deflated;
  for (const Board& to : config.members) {
    auto mine = waiting.find(to.number);
    bool whole = wantsWhole.contains(to.number);
    if ((mine == waiting.end() || mine->second.empty()) && !whole) continue;
    std::vector<std::string> old;
    std::vector<Waiting> all = unfetched(disk, config, dir, to.number, ownFrom, old, whole);
    if (mine != waiting.end())
      for (Waiting& w : mine->second) addWaiting(all, std::move(w));
    // Where one packet would be larger than a member reads, several, each within that size, in
    // the order of what they carry (a member takes its inbound in the order of the names).
    std::vector<std::vector<Waiting>> parts(1);
    std::size_t size = 0;
    for (Waiting& w : all) {
      std::size_t n = w.bytes->size() + 4;
      if (size + n > bundlePartLimit && !parts.back().empty()) parts.emplace_back(), size = 0;
      parts.back().push_back(std::move(w));
      size += n;
    }
    auto held = boards.find(to.number);
    for (std::size_t k = 0; k < parts.size(); ++k) {
      Packet header{PacketKind::bundle, config.self.number, next++, now, config.league, {}, {}, {}};
      std::string bytes = bundleFor(header, to.number, held == boards.end() ? 0 : packetSequence(held->second),
                                    whole && k == 0, parts[k], key, deflated);
      std::string name = packetFileName(header.board, header.sequence), problem;
      if (!spool(disk, dir, to.number, name, bytes, problem)) {
        log.fault("the packet for " + boardLabel(to) + " is not written: " + problem +
                  " (nothing is lost: what it carries waits for the next run)");
        return false;
      }
      out.spooled.emplace_back(to.number, name);
      std::erase(old, name);
    }
    out.superseded[to.number] = std::move(old);
  }
  return true;
}

// A member that has fetched nothing from the hub for this many days is named in every run's
// lines, and in the status: its mailer has likely stopped polling.
constexpr int unfetchedDaysTold = 7;

// Since when each member has left the hub's packets unfetched: one whose spool held none of them
// when this run spooled its new one had fetched everything before. A member that has fetched
// nothing for a week is said.
void noteUnfetched(State& s, const Bundles& bundles, const Config& config, const LocalTime& now, Log& log) {
  for (const auto& [member, old] : bundles.superseded) {
    if (old.empty() || !s.unfetchedSince.contains(member)) s.unfetchedSince[member] = now;
    int days = daysFrom(s.unfetchedSince[member], now);
    if (days >= unfetchedDaysTold && config.member(member) != nullptr)
      log.notice(boardLabel(*config.member(member)) + " has fetched nothing from the hub since " +
               stampText(s.unfetchedSince[member]) + " (" + counted(static_cast<std::size_t>(days), "day", "days") +
               "): is its mailer polling?");
  }
}

// The unfetched packets of the hub's that a newer one carries, removed: once the newer one is
// listed for the mailer, and before that only where no flow file lists them either (a listed
// one the mailer may fetch meanwhile). Returns the ones removed.
std::vector<std::pair<int, std::string>> removeSuperseded(Disk& disk, const std::filesystem::path& dir,
                                                          const Bundles& bundles,
                                                          const std::vector<std::pair<int, std::string>>& unlisted) {
  auto isUnlisted = [&](int to, const std::string& name) {
    return std::find(unlisted.begin(), unlisted.end(), std::pair<int, std::string>(to, name)) != unlisted.end();
  };
  std::vector<std::pair<int, std::string>> removed;
  for (const auto& [member, old] : bundles.superseded) {
    int to = member;
    bool listed = std::none_of(bundles.spooled.begin(), bundles.spooled.end(),
                               [&](const auto& entry) { return entry.first == to && isUnlisted(to, entry.second); });
    for (const std::string& file : old)
      if ((listed || isUnlisted(to, file)) && disk.remove(spoolOf(dir, to) / file) == 0) removed.emplace_back(to, file);
  }
  return removed;
}

}  // namespace

ExchangeReport exportPackets(Disk& disk, const Config& config, const SecretKey& key,
                             const std::filesystem::path& dir, const LocalTime& now) {
  Log log(disk, dir, now, "export");
  std::vector<const Board*> to = destinations(config);
  if (to.empty()) {
    log.line("nothing queued: the league has no other board yet");
    return log.end("nothing queued: no other board");
  }
  ExchangeLock exchange(disk, dir);
  if (!exchange.held()) {
    log.line("another import or export is under way; nothing done");
    return log.end("another run under way");
  }
  // The league and the state as one locked read; the packets made from them outside the lock.
  State found;
  std::vector<RecordBytes> records;
  {
    LeagueSession league(disk, dir, true);
    found = settled(disk, dir, league, log);
    std::string tail;
    records = league.readAll(tail);
  }
  std::vector<Outgoing> packets = outgoing(disk, dir, config, key, found, records, now);
  std::size_t results = found.pendingResults.size(), champions = found.pendingChampions.size();
  // Their bytes in the spool, outside the league's lock; no flow file names them yet, so that a
  // run cut short here leaves nothing the mailer could send. The hub's go to each member inside
  // its one packet for that member, under the sequences after the packets' own.
  uint32_t next = packets.back().header.sequence + 1;
  Bundles bundles;
  if (config.isHub()) {
    std::map<int, std::vector<Waiting>> waiting;
    for (const Outgoing& out : packets) {
      Packet read;
      if (!readStoredPacket(out.bytes, read)) continue;  // cannot be: this board just signed it
      auto shared = std::make_shared<const std::string>(out.bytes);
      for (const Board* b : to) addWaiting(waiting[b->number], waitingOf(read, shared));
    }
    if (!spoolBundles(disk, config, dir, key, waiting, {}, readBoards(disk, dir), packets.front().header.sequence, next,
                      now, bundles, log))
      return log.end("stopped");
  } else {
    for (const Outgoing& out : packets)
      for (const Board* b : to) {
        std::string name = packetFileName(out.header.board, out.header.sequence), problem;
        if (!spool(disk, dir, b->number, name, out.bytes, problem)) {
          log.fault("export stopped: " + problem + " (nothing is lost: the next export sends it)");
          return log.end("stopped");
        }
        bundles.spooled.emplace_back(b->number, name);
      }
  }
  // The standings sent, then the sequences used and the results taken, saved with the packets
  // still to be listed. A cut between the two leaves Interboard.sent naming a sequence not yet
  // used, which only means whole standings at the next export; it is the exchange's own file,
  // written under the exchange's lock alone.
  std::vector<std::pair<int, std::string>> unlisted;
  if (!packets.front().sentAsBefore) writeFileAtomically(disk, dir, sentFileName, packets.front().sent);
  {
    LeagueSession league(disk, dir, true);
    State s = readState(disk, dir);
    s.next = next;
    // A caller's result queued meanwhile comes after the ones taken: it waits for the next export.
    s.resultGenerations.resize(s.pendingResults.size(), 0);
    s.pendingResults.erase(s.pendingResults.begin(), s.pendingResults.begin() + static_cast<long>(results));
    s.resultGenerations.erase(s.resultGenerations.begin(), s.resultGenerations.begin() + static_cast<long>(results));
    s.championGenerations.resize(s.pendingChampions.size(), 0);
    s.pendingChampions.erase(s.pendingChampions.begin(), s.pendingChampions.begin() + static_cast<long>(champions));
    s.championGenerations.erase(s.championGenerations.begin(),
                                s.championGenerations.begin() + static_cast<long>(champions));
    for (const auto& entry : bundles.spooled) s.unlisted.push_back(entry);
    noteUnfetched(s, bundles, config, now, log);
    writeState(disk, dir, s);
    unlisted = s.unlisted;
  }
  for (const Outgoing& out : packets)
    log.line("queued " + std::string(kindName(out.header.kind)) + " packet " +
             packetFileName(out.header.board, out.header.sequence) + " for the mailer (#" +
             std::to_string(out.header.sequence) + ", " + entriesOf(out) + ", " + counted(out.bytes.size(), "byte", "bytes") +
             ")" + (config.isHub() ? ", in the hub's packet for each member" : ""));
  std::vector<std::pair<int, std::string>> was = unlisted;
  std::set<int> busy;
  listForTheMailer(disk, config, dir, unlisted, busy, log);
  saveUnlisted(disk, dir, was, unlisted);
  removeSuperseded(disk, dir, bundles, unlisted);
  return log.end("queued " + counted(packets.size(), "packet", "packets") + " for the mailer (#" +
                 std::to_string(packets.front().header.sequence) + " to #" + std::to_string(packets.back().header.sequence) +
                 ")" + (unlisted.empty() ? "" : ", " + counted(unlisted.size(), "listing", "listings") + " waiting"));
}

namespace {

// A packet of the inbound that is for this board and not yet applied, as read.
std::map<int, std::vector<std::string>> readChains(Disk& disk, const std::filesystem::path& dir) {
  std::map<int, std::vector<std::string>> chains;
  std::string bytes;
  try {
    if (!readFolderFile(disk, findFile(disk, dir, chainFileName), bytes, interboardFileLimit)) return chains;
  } catch (const RunTimeError&) {
    return chains;
  }
  std::size_t at = 0;
  while (bytes.size() - at >= 4) {
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    at += 4;
    if (size > bytes.size() - at) break;
    std::string packet = bytes.substr(at, size);
    at += size;
    chains[packetBoard(packet)].push_back(std::move(packet));
  }
  return chains;
}

void writeChains(Disk& disk, const std::filesystem::path& dir, const std::map<int, std::vector<std::string>>& chains) {
  std::string out;
  for (const auto& [board, chain] : chains)
    for (const std::string& packet : chain) {
      auto size = static_cast<uint32_t>(packet.size());
      for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((size >> shift) & 0xFF);
      out += packet;
    }
  writeFileAtomically(disk, dir, chainFileName, out);
}

struct Arrival {
  std::filesystem::path file;
  Packet packet;
  std::string bytes;
  bool carried = false;  // one of the packets a hub's packet carries: its file goes with that one
};

// One import: the inbound checked, the boards' standings rebuilt and (on the hub) the packets for
// the members spooled, all outside the league's lock; then the packets applied to the league and
// the inter-board state in one change under it.
class Import {
 public:
  Import(Disk& disk, const Config& config, const std::filesystem::path& dir, Log& log, const SecretKey& key)
      : disk_(disk), config_(config), dir_(dir), log_(log), key_(key) {}

  void settle();
  void check(const std::filesystem::path& file, const LocalTime& now);
  void spoolForMembers(const LocalTime& now);
  void apply(const LocalTime& now);
  void listWaiting();
  void listForwarded();
  std::string summary() const;
  int refusedCount() const { return static_cast<int>(refusals_.size()); }
  int repeatCount() const { return repeats_; }

 private:
  bool readInbound(const std::filesystem::path& file, std::string& bytes, std::string& problem);
  void refuse(const std::filesystem::path& file, const std::string& bytes, const std::string& problem, bool moveAside,
              const LocalTime& now);
  std::string moveAside(const std::filesystem::path& file, const std::string& bytes, bool whole);
  bool taken(int board, uint32_t sequence) const;
  void repeat(const std::filesystem::path& file, uint32_t sequence, const Board& from);
  void checkBundle(const std::filesystem::path& file, const std::string& bytes, Packet& bundle, const LocalTime& now);
  void accept(const std::filesystem::path& file, Packet p, std::string bytes, bool carried);
  void takeStandings(const Packet& p, std::string&& bytes);
  void keepInChain(const Packet& p, const std::string& bytes);
  void sendChainsToNewMembers();
  void applyOne(const Arrival& a, State& s, ImportUnderWay& i, const LocalTime& now);
  void applyResult(const MatchResult& r, const std::string& boardName, ImportUnderWay& i);
  void writeLeague(LeagueSession& league);
  std::size_t findManager(const std::string& name);

  Disk& disk_;
  const Config& config_;
  std::filesystem::path dir_;
  Log& log_;
  const SecretKey& key_;  // the hub's, for its packets to the members
  State seenAtStart_;
  std::vector<Arrival> arrivals_;
  std::vector<std::string> refusals_;
  std::vector<std::pair<int, std::string>> unlisted_;  // spooled for the members, not yet listed
  std::vector<std::pair<int, std::string>> waitingStill_, superseded_;  // earlier runs' unlisted; removed
  std::set<int> busy_;
  std::vector<RecordBytes> records_;
  std::string tail_;
  std::map<int, std::string> boards_;
  std::map<int, std::vector<Waiting>> waiting_;  // on the hub, by member
  std::set<int> wantsWhole_;                     // members whose changes the hub could not make
  std::map<int, std::vector<std::string>> chains_;  // on the hub (see chainFileName)
  bool chainsChanged_ = false, keepsChains_ = false;
  Bundles bundles_;
  uint32_t next_ = 0;  // the hub's next sequence after its packets for the members
  std::unordered_map<std::string_view, std::size_t> byName_;  // names as the records hold them
  bool leagueChanged_ = false, boardsChanged_ = false;
  int applied_ = 0, carried_ = 0, repeats_ = 0;
};

// Settles what killed runs left, and reads the boards' standings: only the exchange writes them,
// and it holds its own lock, so they are read once, outside the league's lock.
void Import::settle() {
  {
    LeagueSession league(disk_, dir_, true);
    seenAtStart_ = settled(disk_, dir_, league, log_);
  }
  next_ = seenAtStart_.next;
  boards_ = readBoards(disk_, dir_);
  if (config_.isHub()) chains_ = readChains(disk_, dir_);
  // A hub of one member passes nothing on: it keeps no chains until a second member joins.
  keepsChains_ = config_.isHub() && config_.members.size() > 1;
}

// Packets that earlier runs could not list for a busy mailer, listed now where it lets them.
void Import::listWaiting() {
  waitingStill_ = seenAtStart_.unlisted;
  if (waitingStill_.empty()) return;
  listForTheMailer(disk_, config_, dir_, waitingStill_, busy_, log_);
  saveUnlisted(disk_, dir_, seenAtStart_.unlisted, waitingStill_);
}

bool Import::readInbound(const std::filesystem::path& file, std::string& bytes, std::string& problem) {
  // Through the one opener, as every file is: no link, no FIFO, a regular file of its own, and
  // never more read than one byte past the largest packet.
  try {
    if (!readFolderFile(disk_, file, bytes, packetSizeLimit + 1)) {
      problem = std::strerror(ENOENT);
      return false;
    }
  } catch (const RunTimeError& e) {
    problem = e.reason.empty() ? "cannot be read" : e.reason;
    return false;
  }
  if (bytes.size() > packetSizeLimit) {
    problem = "larger than a packet may be";
    return false;
  }
  return true;
}

// Moves a refused packet into the refused folder, under a name of its own there. Where the inbound
// is on another file system, the bytes read are written there instead, and only when they are
// the whole of a regular file: a link, a FIFO or an oversized file is never copied, only removed.
std::string Import::moveAside(const std::filesystem::path& file, const std::string& bytes, bool whole) {
  std::filesystem::path aside = dir_ / refusedFolderName;
  if (!makeFolders(disk_, aside)) {
    disk_.remove(file);
    return "; removed (" + withoutControlBytes(aside.string()) + ": " + errnoReason(errno) + ")";
  }
  std::filesystem::path target = aside / file.filename();
  FileStatus st {};
  for (int i = 2; disk_.statusOf(target, st) == 0; ++i) target = aside / (file.filename().string() + "." + std::to_string(i));
  if (disk_.rename(file, target) == 0) return "; moved to " + withoutControlBytes(target.string());
  if (errno == EXDEV && whole) {
    try {
      writeFileAtomically(disk_, aside, target.filename().string(), bytes);
      disk_.remove(file);
      return "; moved to " + withoutControlBytes(target.string());
    } catch (const RunTimeError&) {
    }
  }
  disk_.remove(file);
  return "; removed";
}

void Import::refuse(const std::filesystem::path& file, const std::string& bytes, const std::string& problem,
                    bool aside, const LocalTime& now) {
  refusals_.push_back(stampText(now) + " " + shown(file) + ": " + problem);
  std::string done;
  if (aside) {
    done = moveAside(file, bytes, problem.find("larger") == std::string::npos && !bytes.empty());
  } else {
    disk_.remove(file);
    done = "; removed";
  }
  if (aside)
    log_.refusal("refused " + shown(file) + ": " + problem + done);
  else
    log_.line("refused " + shown(file) + ": " + problem + done);
}

// A packet applied already that came again (a mailer sends a file again after a cut session, and
// a removal the power took back brings one back): nothing in it is new, so it is removed and said,
// not refused. A replay by anyone else changes nothing either.
void Import::repeat(const std::filesystem::path& file, uint32_t sequence, const Board& from) {
  disk_.remove(file);
  ++repeats_;
  log_.line("removed " + shown(file) + ": already applied (#" + std::to_string(sequence) + " from " + boardLabel(from) + ")");
}

// True when the packet was applied before, or is among this import's already.
bool Import::taken(int board, uint32_t sequence) const {
  auto seen = seenAtStart_.seen.find(board);
  if (seen != seenAtStart_.seen.end() && seen->second.has(sequence)) return true;
  return std::any_of(arrivals_.begin(), arrivals_.end(), [&](const Arrival& a) {
    return !(a.packet.kind == PacketKind::bundle) && a.packet.board == board && a.packet.sequence == sequence;
  });
}

void Import::check(const std::filesystem::path& file, const LocalTime& now) {
  std::string bytes, problem;
  if (!readInbound(file, bytes, problem)) return refuse(file, "", problem, true, now);
  int board = packetBoard(bytes);
  const Board* from = config_.member(board);
  if (from == nullptr)
    return refuse(file, bytes, board == config_.self.number ? "sent by this board" : "not from a member board", true, now);
  Packet p;
  if (!decodePacket(bytes, from->publicKey, p, problem, false)) return refuse(file, bytes, problem, true, now);
  if (p.league != config_.league) return refuse(file, bytes, "for another league (" + p.league + ")", true, now);
  // Each packet the hub's packet carries is taken once by its own sequence, however often the
  // hub's packet comes.
  if (p.kind == PacketKind::bundle) return checkBundle(file, bytes, p, now);
  if (taken(board, p.sequence)) return repeat(file, p.sequence, *from);
  accept(file, std::move(p), std::move(bytes), false);
}

// The hub's packet for this board: each packet it carries is taken as though it had come alone,
// checked with its own board's key.
void Import::checkBundle(const std::filesystem::path& file, const std::string& bundleBytes, Packet& bundle,
                         const LocalTime& now) {
  if (bundle.board != config_.hub || bundle.to != config_.self.number)
    return refuse(file, bundleBytes, "a hub's packet that is not this board's hub's for this board", true, now);
  for (std::string& bytes : bundle.carried) {
    int board = packetBoard(bytes);
    const Board* from = config_.member(board);
    Packet p;
    std::string problem;
    if (from == nullptr) problem = "not from a member board";
    else if (!decodePacket(bytes, from->publicKey, p, problem, false)) {}
    else if (p.league != config_.league) problem = "for another league";
    else if (p.kind == PacketKind::bundle) problem = "a hub's packet inside another";
    if (!problem.empty()) {
      refusals_.push_back(stampText(now) + " " + shown(file) + ": a packet it carried from board " +
                          std::to_string(board) + ": " + problem);
      log_.refusal("refused a packet the hub carried from board " + std::to_string(board) + ": " + problem);
      continue;
    }
    if (!taken(board, p.sequence)) accept(file, std::move(p), std::move(bytes), true);
  }
  // After a request for this board's whole standings, the next export sends them.
  if (bundle.wantsWhole) sendWholeStandingsNext(disk_, dir_);
  bundle.carried.clear();
  arrivals_.push_back({file, std::move(bundle), {}, false});
}

// A packet to apply: its standings made at once (they are taken once by their sequence, so that
// the boards file written before the league's change can never apply them twice), and on the
// hub, the packet waiting for every other member.
void Import::accept(const std::filesystem::path& file, Packet p, std::string bytes, bool carried) {
  if (config_.isHub()) {
    keepInChain(p, bytes);
    std::shared_ptr<const std::string> shared;
    for (const Board& to : config_.members) {
      if (to.number == p.board) continue;
      if (!shared) shared = std::make_shared<const std::string>(bytes);
      addWaiting(waiting_[to.number], waitingOf(p, shared));
    }
  }
  takeStandings(p, std::move(bytes));
  p.standings.clear();  // what the league's change needs of a packet is its results and champions
  arrivals_.push_back({file, std::move(p), {}, carried});
}

void Import::takeStandings(const Packet& p, std::string&& bytes) {
  auto held = boards_.find(p.board);
  uint32_t heldSequence = held == boards_.end() ? 0 : packetSequence(held->second);
  if (p.kind == PacketKind::standings && (held == boards_.end() || heldSequence < p.sequence)) {
    // Stored as the door reads them: never deflated.
    boards_[p.board] = p.compressed ? inflatedCopy(p) : std::move(bytes);
    boardsChanged_ = true;
  }
  if (p.kind != PacketKind::standingsChanges || (held != boards_.end() && heldSequence >= p.sequence)) return;
  std::string rebuilt, problem;
  if (changedStandings(held == boards_.end() ? std::string_view() : held->second, p, rebuilt, problem)) {
    boards_[p.board] = std::move(rebuilt);
    boardsChanged_ = true;
  } else {
    log_.line(config_.boardName(p.board) + ": " + problem + "; its whole standings are needed");
    wantsWhole_.insert(p.board);
  }
}

// A board's whole standings start its chain again; its changes join the chain when they are made
// on the chain's last packet. A packet kept already is not kept twice (an import run again).
void Import::keepInChain(const Packet& p, const std::string& bytes) {
  if (!keepsChains_ || (p.kind != PacketKind::standings && p.kind != PacketKind::standingsChanges)) return;
  std::vector<std::string>& chain = chains_[p.board];
  for (const std::string& kept : chain)
    if (packetSequence(kept) == p.sequence) return;
  if (p.kind == PacketKind::standings) {
    if (!chain.empty() && packetSequence(chain.front()) > p.sequence) return;
    chain.assign(1, bytes);
  } else if (!chain.empty() && packetSequence(chain.back()) == p.base) {
    chain.push_back(bytes);
  } else {
    return;
  }
  chainsChanged_ = true;
}

// A member whose first packet this import takes gets every other board's chain first in the
// hub's packet for it, then what else waits for it.
void Import::sendChainsToNewMembers() {
  for (const Board& to : config_.members) {
    if (seenAtStart_.last.contains(to.number)) continue;
    bool first = std::any_of(arrivals_.begin(), arrivals_.end(), [&](const Arrival& a) { return a.packet.board == to.number; });
    if (!first) continue;
    std::vector<Waiting> all;
    for (const auto& [board, chain] : chains_) {
      if (board == to.number) continue;
      for (const std::string& bytes : chain) {
        Packet p;
        if (readStoredPacket(bytes, p)) addWaiting(all, waitingOf(p, std::make_shared<const std::string>(bytes)));
      }
    }
    for (Waiting& w : waiting_[to.number]) addWaiting(all, std::move(w));
    waiting_[to.number] = std::move(all);
  }
}

// On the hub, the one packet for each member, spooled before anything is counted as taken: after
// a crash the next import takes the same packets again, and each member takes each packet once.
// When one cannot be written, nothing of this import is applied, and its packets wait in the
// inbound for the next one.
void Import::spoolForMembers(const LocalTime& now) {
  if (!config_.isHub()) return;
  sendChainsToNewMembers();
  bool written =
      spoolBundles(disk_, config_, dir_, key_, waiting_, wantsWhole_, boards_, seenAtStart_.next, next_, now, bundles_, log_);
  unlisted_ = bundles_.spooled;
  if (written) return;
  arrivals_.clear();
  boardsChanged_ = false;
}

// What this import spooled for the members, listed for the mailer destination by destination,
// each at one taking of its flag; the hub's packets the new ones carry are removed.
void Import::listForwarded() {
  listForTheMailer(disk_, config_, dir_, unlisted_, busy_, log_);
  std::vector<std::pair<int, std::string>> unlisted = unlisted_;
  unlisted.insert(unlisted.end(), waitingStill_.begin(), waitingStill_.end());
  superseded_ = removeSuperseded(disk_, dir_, bundles_, unlisted);
}

std::size_t Import::findManager(const std::string& name) {
  if (byName_.empty())
    for (std::size_t i = 0; i < records_.size(); ++i) byName_.emplace(nameKey(storedName(records_[i])), i);
  auto found = byName_.find(nameKey(name));
  return found == byName_.end() ? records_.size() : found->second;
}

void Import::applyResult(const MatchResult& r, const std::string& boardName, ImportUnderWay& i) {
  std::size_t k = findManager(r.target);
  if (k == records_.size()) {
    log_.line("a result for " + withoutControlBytes(r.target) + ", who is no longer here, is dropped");
    return;
  }
  RecordBytes theirs = records_[k];
  ManagerRecord home = decodeManager(theirs);
  RecordBytes base = encodeManager(home);
  if (interboard::applyResult(home, r)) {
    records_[k] = mergeRecord(base, encodeManager(home), theirs);
    leagueChanged_ = true;
  }
  i.matchLines.push_back(homeMatchLogLine(r, boardName));
}

void Import::applyOne(const Arrival& a, State& s, ImportUnderWay& i, const LocalTime& now) {
  const Packet& p = a.packet;
  if (p.kind == PacketKind::bundle) {
    // Its own sequence is not counted as seen: a packet of the hub's export may come under it.
    s.last[p.board] = {now, p.sequence};
    i.applied.push_back(a.file.string());
    log_.line("applied the hub's packet " + shown(a.file) + " (#" + std::to_string(p.sequence) + ", " +
              counted(static_cast<std::size_t>(carried_), "packet", "packets") + " new in it)");
    return;
  }
  if (s.seen[p.board].has(p.sequence)) return;  // cannot be: this run alone imports
  std::string boardName = config_.boardName(p.board);
  for (const MatchResult& r : p.results)
    if (r.homeBoard == config_.self.number) applyResult(r, boardName, i);
  for (const Champion& c : p.champions) i.fameLines.push_back(hallOfFameLine(c, boardName));
  s.seen[p.board].add(p.sequence);
  s.last[p.board] = {now, p.sequence};
  ++applied_;
  if (a.carried) return;
  i.applied.push_back(a.file.string());
  log_.line(std::string("applied ") + kindName(p.kind) + " packet " + shown(a.file) + " (#" + std::to_string(p.sequence) +
            " from " + boardLabel(*config_.member(p.board)) + ")");
}

// The changed league, re-ranked, as a new copy of the whole file.
void Import::writeLeague(LeagueSession& league) {
  Ranking ranking = rankingOf(records_);
  LeagueSession::Copy copy(league);
  eachRanked(records_, ranking, [&](std::size_t i, const RecordBytes& in, uint64_t rank) {
    RecordBytes out = rankedAs(in, i, rank);
    copy.append(out.data(), out.size());
    return true;
  });
  copy.append(reinterpret_cast<const uint8_t*>(tail_.data()), tail_.size());
  copy.commit();
}

// The one change: the standings of the boards first, outside the league's lock (taken once by
// their sequence, so that writing them early can never apply one twice), then under it the
// state with the import's part, then the league at the new generation, which commits it (an
// import that changes no record commits with the state); then the lines and the removals, and
// the state without that part.
void Import::apply(const LocalTime& now) {
  if (arrivals_.empty() && refusals_.empty() && unlisted_.empty() && superseded_.empty() && next_ == seenAtStart_.next)
    return;
  if (!arrivals_.empty() && boardsChanged_) writeBoards(disk_, dir_, boards_);
  if (!arrivals_.empty() && chainsChanged_) writeChains(disk_, dir_, chains_);
  LeagueSession league(disk_, dir_, true);
  State s = readState(disk_, dir_);
  settleQueued(s, league.generation());
  s.next = std::max(s.next, next_);
  s.refused.insert(s.refused.end(), refusals_.begin(), refusals_.end());
  for (const auto& entry : unlisted_)
    if (std::find(s.unlisted.begin(), s.unlisted.end(), entry) == s.unlisted.end()) s.unlisted.push_back(entry);
  std::erase_if(s.unlisted,
                [&](const auto& entry) { return std::find(superseded_.begin(), superseded_.end(), entry) != superseded_.end(); });
  noteUnfetched(s, bundles_, config_, now, log_);
  if (arrivals_.empty()) return writeState(disk_, dir_, s);
  bool results = std::any_of(arrivals_.begin(), arrivals_.end(), [&](const Arrival& a) {
    return std::any_of(a.packet.results.begin(), a.packet.results.end(),
                       [&](const MatchResult& r) { return r.homeBoard == config_.self.number; });
  });
  if (results) records_ = league.readAll(tail_);  // standings alone never read the league
  ImportUnderWay i{0, s.seen, s.last, {}, {}, {}};
  carried_ = static_cast<int>(std::count_if(arrivals_.begin(), arrivals_.end(), [](const Arrival& a) { return a.carried; }));
  for (const Arrival& a : arrivals_) applyOne(a, s, i, now);
  // An import that changes neither the league nor its logs (standings alone) is the state's own
  // change: the state with the packets seen commits it, with no part to end, and a packet it
  // never removed is seen already when the next import finds it.
  if (!leagueChanged_ && i.matchLines.empty() && i.fameLines.empty()) {
    writeState(disk_, dir_, s);
    removeApplied(disk_, i.applied);
    return;
  }
  // An import that leaves the league as it is commits with the state itself: its part names the
  // league's generation as it is, and a run that finds the part ends the import.
  i.generation = leagueChanged_ ? league.advanceGeneration() : league.generation();
  s.importing = i;
  writeState(disk_, dir_, s);
  if (leagueChanged_) writeLeague(league);
  appendOnce(disk_, dir_, matchLogFileName, i.matchLines);
  appendOnce(disk_, dir_, hallOfFameFileName, i.fameLines);
  removeApplied(disk_, i.applied);
  s.importing.reset();
  writeState(disk_, dir_, s);
}

std::string Import::summary() const {
  std::string text = counted(static_cast<std::size_t>(applied_), "packet", "packets") + " applied, " +
                     std::to_string(refusals_.size()) + " refused";
  if (repeats_ > 0) text += ", " + counted(static_cast<std::size_t>(repeats_), "repeat", "repeats") + " removed";
  if (!busy_.empty()) text += ", " + counted(busy_.size(), "mailer busy", "mailers busy");
  return text;
}

}  // namespace

ExchangeReport importPackets(Disk& disk, const Config& config, const std::filesystem::path& dir,
                             const LocalTime& now) {
  Log log(disk, dir, now, "import");
  ExchangeLock exchange(disk, dir);
  if (!exchange.held()) {
    log.line("another import or export is under way; nothing done");
    return log.end("another run under way");
  }
  // The hub signs its packets for the members; with one member, it never passes anything on.
  SecretKey key{};
  std::string problem;
  if (config.isHub() && config.members.size() > 1 && !readSecretKey(disk, config, key, problem)) {
    log.fault("import stopped: " + problem);
    return log.end("stopped");
  }
  Import import(disk, config, dir, log, key);
  import.settle();
  // The inbound as settling left it: an import cut short after the league changed has its
  // packets removed there.
  std::vector<std::string> names;
  if (disk.listFolder(config.inbound, names) != 0) {
    log.fault("import stopped: " + config.inbound.string() + ": " + errnoReason(errno));
    return log.end("stopped");
  }
  std::erase_if(names, [](const std::string& name) { return !isPacketName(name); });
  std::sort(names.begin(), names.end());
  import.listWaiting();
  if (names.empty()) log.line("nothing to import: the inbound " + config.inbound.string() + " has no packet");
  for (const std::string& name : names) import.check(config.inbound / name, now);
  import.spoolForMembers(now);
  import.listForwarded();
  import.apply(now);
  ExchangeReport report = log.end(import.summary());
  report.refused = import.refusedCount();
  report.repeats = import.repeatCount();
  return report;
}

std::string statusText(Disk& disk, const Config& config, const std::filesystem::path& dir, const LocalTime& now) {
  State s = readState(disk, dir);
  std::map<int, std::string> boards = readBoards(disk, dir);
  std::ostringstream out;
  out << "League " << config.league << ": this board is " << boardLabel(config.self) << " at "
      << addressText(config.self.address) << (config.isHub() ? ", the hub" : "") << "\n";
  for (const Board& b : config.members) {
    out << "  " << boardLabel(b) << " at " << addressText(b.address) << (b.number == config.hub ? " (hub)" : "");
    auto last = s.last.find(b.number);
    if (last == s.last.end()) {
      out << ": no packet yet\n";
      continue;
    }
    out << ": last packet #" << last->second.sequence << " on " << stampText(last->second.when);
    Packet p;
    if (boards.contains(b.number) && readStoredPacket(boards[b.number], p))
      out << "; standings of " << stampText(p.date) << ", " << counted(p.standings.size(), "manager", "managers");
    out << "\n";
  }
  // On the hub: what each member has still to fetch, and since when.
  for (const Board& b : config.isHub() ? config.members : std::vector<Board>{}) {
    std::vector<std::string> names;
    std::size_t packets = 0;
    FileOffset bytes = 0;
    if (isFolder(disk, spoolOf(dir, b.number)) && disk.listFolder(spoolOf(dir, b.number), names) == 0)
      for (const std::string& name : names) {
        FileStatus st;
        if (isPacketName(name) && disk.statusOf(spoolOf(dir, b.number) / name, st) == 0 && st.kind == FileKind::regular)
          ++packets, bytes += st.size;
      }
    if (packets == 0) continue;
    out << "  waiting for " << boardLabel(b) << ": " << counted(packets, "packet", "packets") << ", "
        << counted(static_cast<std::size_t>(bytes), "byte", "bytes");
    auto since = s.unfetchedSince.find(b.number);
    if (since != s.unfetchedSince.end()) {
      int days = daysFrom(since->second, now);
      out << ", unfetched since " << stampText(since->second);
      if (days >= unfetchedDaysTold) out << " (" << counted(static_cast<std::size_t>(days), "day", "days") << "): is its mailer polling?";
    }
    out << "\n";
  }
  out << "Waiting to be sent: " << counted(s.pendingResults.size(), "result", "results") << ", "
      << counted(s.pendingChampions.size(), "champion", "champions") << "; next sequence #" << s.next << "\n";
  if (!s.unlisted.empty()) out << "Waiting for the mailer's busy flag: " << counted(s.unlisted.size(), "packet", "packets") << "\n";
  out << "Refused: " << (s.refused.empty() ? "none" : std::to_string(s.refused.size())) << "\n";
  for (const std::string& line : s.refused) out << "  " << line << "\n";
  return out.str();
}

}  // namespace grodlin::interboard
