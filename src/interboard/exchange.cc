// Export and import of packets.
#include "interboard/exchange.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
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

std::string flowExtension(Flavour f) { return f == Flavour::crash ? "clo" : f == Flavour::hold ? "hlo" : "flo"; }

std::string boardLabel(const Board& b) { return "board " + std::to_string(b.number) + " (" + b.name + ")"; }

void note(ExchangeReport& report, const std::filesystem::path& dir, const LocalTime& now, const std::string& line) {
  report.lines.push_back(line);
  appendTextLine(dir, sysopLogName, stampText(now) + " league: " + line);
}

std::vector<const Board*> destinations(const Config& config) {
  std::vector<const Board*> to;
  for (const Board& b : config.members)
    if (config.isHub() || b.number == config.hub) to.push_back(&b);
  return to;
}

// Puts the packet's bytes in the destination's spool folder and lists them in its flow file.
bool send(Disk& disk, const Config& config, const std::filesystem::path& dir, const Board& to,
          const std::string& name, const std::string& bytes, std::string& problem) {
  char folder[8];
  std::snprintf(folder, sizeof folder, "%03x", static_cast<unsigned>(to.number));
  std::filesystem::path spool = dir / spoolFolderName / folder;
  std::error_code ec;
  std::filesystem::create_directories(spool, ec);
  writeFileAtomically(disk, spool, name, bytes);
  std::filesystem::path flow =
      flowFile(config.outbound, config.self.address.zone, to.address, flowExtension(config.flavour));
  return addToFlowFile(flow, spool / name, problem);
}

// This board's packets of this export, signed, from the sequence the state gives on: its
// standings, then its results and champions when it has any.
struct Outgoing {
  Packet header;
  std::string bytes;
  std::size_t entries;
  std::string sent{};  // of standings: Interboard.sent once they have gone
};

std::vector<Outgoing> outgoing(const Config& config, const SecretKey& key, const State& s,
                               const std::vector<RecordBytes>& records, const LocalTime& now,
                               const std::filesystem::path& dir) {
  std::vector<Outgoing> packets;
  uint32_t sequence = s.next;
  auto header = [&](PacketKind kind) { return Packet{kind, config.self.number, sequence++, now, config.league, {}, {}, {}}; };
  Packet standings = header(PacketKind::standings);
  OutgoingStandings out = outgoingStandings(dir, standings, records, key);
  if (!out.whole) standings.kind = PacketKind::standingsChanges;
  packets.push_back({standings, std::move(out.bytes), out.entries, std::move(out.sent)});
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

// One packet to every destination, noted in the report; false when one of them fails.
bool sendEverywhere(Disk& disk, const Config& config, const std::filesystem::path& dir, const LocalTime& now,
                    const Outgoing& out, ExchangeReport& report) {
  const Packet& p = out.header;
  std::string name = packetFileName(p.board, p.sequence);
  for (const Board* to : destinations(config)) {
    std::string problem;
    if (send(disk, config, dir, *to, name, out.bytes, problem)) continue;
    note(report, dir, now, "export stopped: " + problem + " (nothing is lost: the next export sends it)");
    report.failed = true;
    return false;
  }
  note(report, dir, now,
       std::string("sent ") + kindName(p.kind) + " packet " + name + " (#" + std::to_string(p.sequence) + ", " +
           std::to_string(out.entries) + " entries, " + std::to_string(out.bytes.size()) + " bytes)");
  return true;
}

}  // namespace

ExchangeReport exportPackets(Disk& disk, const Config& config, const SecretKey& key,
                             const std::filesystem::path& dir, const LocalTime& now) {
  ExchangeReport report;
  if (destinations(config).empty()) {
    note(report, dir, now, "nothing sent: the league has no other board yet");
    return report;
  }
  LeagueSession league(disk, dir, true);
  State s = readState(dir);
  std::string tail;
  std::vector<Outgoing> packets = outgoing(config, key, s, league.readAll(tail), now, dir);
  for (const Outgoing& out : packets)
    if (!sendEverywhere(disk, config, dir, now, out, report)) return report;
  // Sent: the sequences are used, and what waited has gone.
  s.next = packets.back().header.sequence + 1;
  s.pendingResults.clear();
  s.pendingChampions.clear();
  writeState(disk, dir, s);
  writeFileAtomically(disk, dir, sentFileName, packets.front().sent);
  return report;
}

namespace {

// Where an import that changes the league keeps its intent while it replaces the league.
constexpr const char* intentFileName = "Interboard.intent";

using Digest = std::array<uint8_t, 32>;

Digest digestOf(const std::vector<RecordBytes>& records, const std::string& tail) {
  Digest d;
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, d.size());
  for (const RecordBytes& r : records) crypto_generichash_update(&hash, r.data(), r.size());
  crypto_generichash_update(&hash, reinterpret_cast<const uint8_t*>(tail.data()), tail.size());
  crypto_generichash_final(&hash, d.data(), d.size());
  return d;
}

std::string wholeFile(const std::filesystem::path& dir, std::string_view name) {
  std::string bytes;
  readFolderFile(findFile(dir, name), bytes, interboardFileLimit);
  return bytes;
}

bool isPacketName(const std::filesystem::path& file);

// One import: the league and the inter-board files in memory, changed packet by packet under
// the league's exclusive lock, and written when every packet has been seen.
class Import {
 public:
  Import(Disk& disk, const Config& config, const std::filesystem::path& dir, const LocalTime& now,
         const SecretKey& key)
      : disk_(disk), config_(config), dir_(dir), now_(now), league_(disk, dir, true), key_(key) {
    finishCutShortImport();
    state_ = readState(dir);
    boards_ = readBoards(dir);
  }

  void take(const std::filesystem::path& file);
  ExchangeReport finish();

 private:
  bool readInbound(const std::filesystem::path& file, std::string& bytes, std::string& problem);
  void refuse(const std::filesystem::path& file, const std::string& problem, bool moveAside);
  void apply(const Packet& p, const std::string& bytes);
  void takeBundle(const std::filesystem::path& file, const Packet& bundle);
  void takeCarried(const std::string& bytes);
  void applyResult(const MatchResult& r, const std::string& boardName);
  void hold(const Packet& p, const std::string& bytes);
  std::vector<Waiting> unfetched(const Board& to, std::vector<std::filesystem::path>& files);
  void writeBundles();
  void writeLeague();
  void finishCutShortImport();
  void loadLeague();
  std::size_t findManager(const std::string& name);

  Disk& disk_;
  const Config& config_;
  std::filesystem::path dir_;
  LocalTime now_;
  LeagueSession league_;
  State state_;
  std::map<int, std::string> boards_;
  std::vector<RecordBytes> records_;
  std::string tail_;
  Digest onFile_;  // of the league as this import found it
  std::unordered_map<std::string_view, std::size_t> byName_;  // names as the records hold them
  bool leagueLoaded_ = false, leagueChanged_ = false, boardsChanged_ = false;
  SecretKey key_{};                              // the hub's, for its packets to the members
  std::map<int, std::vector<Waiting>> waiting_;  // on the hub, by member
  std::set<int> wantsWhole_;
  std::vector<std::string> matchLines_, fameLines_;
  std::vector<std::filesystem::path> done_;
  ExchangeReport report_;
};

bool Import::readInbound(const std::filesystem::path& file, std::string& bytes, std::string& problem) {
  // Through the one opener, as every file is: no link, no FIFO, a regular file of its own, and
  // never more read than one byte past the largest packet.
  try {
    if (!readFolderFile(file, bytes, packetSizeLimit + 1)) {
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

void Import::refuse(const std::filesystem::path& file, const std::string& problem, bool moveAside) {
  std::string name = withoutControlBytes(file.filename().string());  // a name any sender may choose
  ++report_.refused;
  state_.refused.push_back(stampText(now_) + " " + name + ": " + problem);
  std::error_code ec;
  if (!moveAside) {
    std::filesystem::remove(file, ec);
    note(report_, dir_, now_, "refused " + name + ": " + problem + "; removed");
    return;
  }
  std::filesystem::path aside = dir_ / refusedFolderName;
  std::filesystem::create_directories(aside, ec);
  std::filesystem::path target = aside / file.filename();
  for (int i = 2; std::filesystem::exists(target, ec); ++i)
    target = aside / (file.filename().string() + "." + std::to_string(i));
  std::filesystem::rename(file, target, ec);
  if (ec) {  // another file system: a copy, then the original goes
    std::filesystem::copy_file(file, target, ec);
    std::filesystem::remove(file, ec);
  }
  note(report_, dir_, now_, "refused " + name + ": " + problem + "; moved to " + withoutControlBytes(target.string()));
}

void Import::take(const std::filesystem::path& file) {
  std::string bytes, problem;
  if (!readInbound(file, bytes, problem)) return refuse(file, problem, true);
  int board = packetBoard(bytes);
  const Board* from = config_.member(board);
  if (from == nullptr)
    return refuse(file, board == config_.self.number ? "sent by this board" : "not from a member board", true);
  Packet p;
  if (!decodePacket(bytes, from->publicKey, p, problem)) return refuse(file, problem, true);
  if (p.league != config_.league) return refuse(file, "for another league (" + p.league + ")", true);
  // Each packet the hub's packet carries is taken once by its own sequence, however often the
  // hub's packet comes.
  if (p.kind == PacketKind::bundle) return takeBundle(file, p);
  if (state_.seen[board].has(p.sequence))
    return refuse(file, "already applied (#" + std::to_string(p.sequence) + " from " + boardLabel(*from) + ")", false);
  // The hub passes a packet on before it applies it: one it cannot pass on to every member stays
  // in the inbound for the next import (a member that got it already takes it once).
  if (config_.isHub()) hold(p, bytes);
  apply(p, bytes);
  state_.seen[board].add(p.sequence);
  state_.last[board] = {now_, p.sequence};
  done_.push_back(file);
  note(report_, dir_, now_,
       std::string("applied ") + kindName(p.kind) + " packet " + withoutControlBytes(file.filename().string()) + " (#" +
           std::to_string(p.sequence) + " from " + boardLabel(*from) + ")");
}

// The hub's packet for this board: each packet it carries is taken as though it had come alone,
// checked with its own board's key.
void Import::takeBundle(const std::filesystem::path& file, const Packet& bundle) {
  if (bundle.board != config_.hub || bundle.to != config_.self.number)
    return refuse(file, "a hub's packet that is not this board's hub's for this board", true);
  for (const std::string& bytes : bundle.carried) takeCarried(bytes);
  if (bundle.wantsWhole) sendWholeStandingsNext(disk_, dir_);
  // Its own sequence is not counted as seen: a packet of the hub's export may come under it.
  state_.last[bundle.board] = {now_, bundle.sequence};
  done_.push_back(file);
  note(report_, dir_, now_,
       "applied the hub's packet " + withoutControlBytes(file.filename().string()) + " (#" +
           std::to_string(bundle.sequence) + ", " + std::to_string(bundle.carried.size()) + " packets)");
}

void Import::takeCarried(const std::string& bytes) {
  int board = packetBoard(bytes);
  const Board* from = config_.member(board);
  Packet p;
  std::string problem;
  if (from == nullptr) problem = "not from a member board";
  else if (!decodePacket(bytes, from->publicKey, p, problem)) {}
  else if (p.league != config_.league) problem = "for another league";
  else if (p.kind == PacketKind::bundle) problem = "a hub's packet inside another";
  if (!problem.empty()) {
    ++report_.refused;
    note(report_, dir_, now_, "refused a packet the hub carried from board " + std::to_string(board) + ": " + problem);
    return;
  }
  if (state_.seen[board].has(p.sequence)) return;
  apply(p, bytes);
  state_.seen[board].add(p.sequence);
  state_.last[board] = {now_, p.sequence};
}

void Import::apply(const Packet& p, const std::string& bytes) {
  std::string boardName = config_.boardName(p.board);
  if (p.kind == PacketKind::standings) {
    bool newer = !boards_.contains(p.board) || packetSequence(boards_[p.board]) < p.sequence;
    // Stored as the door reads them: never deflated.
    if (newer) boards_[p.board] = p.compressed ? inflatedCopy(p) : bytes, boardsChanged_ = true;
  }
  if (p.kind == PacketKind::standingsChanges) {
    auto held = boards_.find(p.board);
    std::string rebuilt, problem;
    if (changedStandings(held == boards_.end() ? std::string_view() : held->second, p, rebuilt, problem))
      boards_[p.board] = std::move(rebuilt), boardsChanged_ = true;
    else
      note(report_, dir_, now_, boardName + ": " + problem + "; its whole standings are needed"),
          wantsWhole_.insert(p.board);
  }
  for (const MatchResult& r : p.results)
    if (r.homeBoard == config_.self.number) applyResult(r, boardName);
  for (const Champion& c : p.champions)
    fameLines_.push_back(hallOfFameLine(c, boardName));
}

std::size_t Import::findManager(const std::string& name) {
  if (byName_.empty())
    for (std::size_t i = 0; i < records_.size(); ++i) byName_.emplace(nameKey(storedName(records_[i])), i);
  auto found = byName_.find(nameKey(name));
  return found == byName_.end() ? records_.size() : found->second;
}

// The league as this import found it, read on first need: standings alone never read it.
void Import::loadLeague() {
  if (leagueLoaded_) return;
  records_ = league_.readAll(tail_);
  onFile_ = digestOf(records_, tail_);
  leagueLoaded_ = true;
}

void Import::applyResult(const MatchResult& r, const std::string& boardName) {
  loadLeague();
  std::size_t i = findManager(r.target);
  if (i == records_.size()) {
    note(report_, dir_, now_, "a result for " + withoutControlBytes(r.target) + ", who is no longer here, is dropped");
    return;
  }
  RecordBytes theirs = records_[i];
  ManagerRecord home = decodeManager(theirs);
  RecordBytes base = encodeManager(home);
  if (interboard::applyResult(home, r)) {
    records_[i] = mergeRecord(base, encodeManager(home), theirs);
    leagueChanged_ = true;
  }
  matchLines_.push_back(homeMatchLogLine(r, boardName));
}

// The hub passes every member's packet on to every other member, in its one packet for each.
void Import::hold(const Packet& p, const std::string& bytes) {
  auto shared = std::make_shared<const std::string>(bytes);
  for (const Board& to : config_.members)
    if (to.number != p.board) addWaiting(waiting_[to.number], waitingOf(p, shared));
}

// What the hub's packets for a member still in its spool folder carry: the mailer has not
// fetched them, and the next one carries it all instead.
std::vector<Waiting> Import::unfetched(const Board& to, std::vector<std::filesystem::path>& files) {
  char folder[8];
  std::snprintf(folder, sizeof folder, "%03x", static_cast<unsigned>(to.number));
  std::vector<Waiting> all;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / spoolFolderName / folder, ec)) {
    std::string bytes;
    Packet old;
    if (!isPacketName(entry.path()) || !readFolderFile(entry.path(), bytes, bundleSizeLimit + signatureSize) ||
        !readStoredPacket(bytes, old) || old.kind != PacketKind::bundle || old.board != config_.self.number)
      continue;
    files.push_back(entry.path());
    for (const std::string& carried : old.carried) {
      Packet p;
      if (readStoredPacket(carried, p)) addWaiting(all, waitingOf(p, std::make_shared<const std::string>(carried)));
    }
  }
  return all;
}

// The hub's one packet for each member that has anything new waiting, signed, with what the hub
// holds of its standings. One that the mailer's flag keeps out of the flow file stays in the
// spool folder, and the next import's packet for that member carries it all.
void Import::writeBundles() {
  for (const Board& to : config_.members) {
    bool whole = wantsWhole_.contains(to.number);
    if (waiting_[to.number].empty() && !whole) continue;
    std::vector<std::filesystem::path> old;
    std::vector<Waiting> all = unfetched(to, old);
    for (Waiting& w : waiting_[to.number]) addWaiting(all, std::move(w));
    auto held = boards_.find(to.number);
    Packet header{PacketKind::bundle, config_.self.number, state_.next++, now_, config_.league, {}, {}, {}};
    std::string bytes = bundleFor(header, to.number, held == boards_.end() ? 0 : packetSequence(held->second), whole,
                                  all, key_);
    std::string name = packetFileName(header.board, header.sequence), problem;
    if (!send(disk_, config_, dir_, to, name, bytes, problem)) {
      note(report_, dir_, now_, "the packet for " + boardLabel(to) + " waits in " + spoolFolderName + ": " + problem);
      report_.failed = true;
      continue;
    }
    for (const std::filesystem::path& file : old)
      if (file.filename() != name) disk_.remove(file);
  }
}

// The changed league, re-ranked, as a new copy of the whole file. Before the copy replaces the
// league, the intent file says what the league was and will be, and holds the state as it was,
// so that an import cut short between the league and the state is settled by the next one.
void Import::writeLeague() {
  Digest will;
  Ranking ranking = rankingOf(records_);
  LeagueSession::Copy copy(league_);
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, will.size());
  eachRanked(records_, ranking, [&](std::size_t i, const RecordBytes& in, uint64_t rank) {
    RecordBytes out = rankedAs(in, i, rank);
    copy.append(out.data(), out.size());
    crypto_generichash_update(&hash, out.data(), out.size());
    return true;
  });
  copy.append(reinterpret_cast<const uint8_t*>(tail_.data()), tail_.size());
  crypto_generichash_update(&hash, reinterpret_cast<const uint8_t*>(tail_.data()), tail_.size());
  crypto_generichash_final(&hash, will.data(), will.size());
  std::string intent = toHex(onFile_.data(), onFile_.size()) + " " + toHex(will.data(), will.size()) + "\n";
  writeFileAtomically(disk_, dir_, intentFileName, intent + stateBytes(readState(dir_)));
  writeState(disk_, dir_, state_);
  copy.commit();
}

// An intent left by an import cut short: when the league is still what it was, the state goes
// back to what it was (the packets are still in the inbound and are applied again); otherwise
// the league was replaced, and its results stand.
void Import::finishCutShortImport() {
  if (!fileExists(dir_, intentFileName)) return;
  loadLeague();
  std::string intent = wholeFile(dir_, intentFileName);
  std::size_t end = intent.find('\n');
  Digest was{};
  bool before = end != std::string::npos && fromHex(intent.substr(0, 64), was.data(), was.size()) && was == onFile_;
  if (before) writeFileAtomically(disk_, dir_, stateFileName, intent.substr(end + 1));
  note(report_, dir_, now_, before ? "an import cut short before the league changed is done again"
                                   : "an import cut short after the league changed stands");
  std::filesystem::remove(findFile(dir_, intentFileName));
}

ExchangeReport Import::finish() {
  // The hub's packets for its members go before anything is counted as taken: after a crash the
  // next import takes the same packets again, and each member takes each packet once.
  if (config_.isHub()) writeBundles();
  // Standings are taken once by their sequence: writing them first can never apply one twice.
  if (boardsChanged_) writeBoards(disk_, dir_, boards_);
  if (leagueChanged_)
    writeLeague();
  else
    writeState(disk_, dir_, state_);
  for (const std::string& line : matchLines_) appendTextLine(dir_, matchLogFileName, line);
  for (const std::string& line : fameLines_) appendTextLine(dir_, hallOfFameFileName, line);
  std::error_code ec;
  if (leagueChanged_) std::filesystem::remove(findFile(dir_, intentFileName), ec);
  for (const std::filesystem::path& file : done_) std::filesystem::remove(file, ec);
  return std::move(report_);
}

bool isPacketName(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char ch) { return upperCase(ch); });
  return ext == packetExtension;
}

}  // namespace

ExchangeReport importPackets(Disk& disk, const Config& config, const std::filesystem::path& dir,
                             const LocalTime& now) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(config.inbound, ec))
    if (isPacketName(entry.path())) files.push_back(entry.path());
  if (ec) {
    ExchangeReport report;
    note(report, dir, now, "import stopped: " + config.inbound.string() + ": " + ec.message());
    report.failed = true;
    return report;
  }
  std::sort(files.begin(), files.end());
  // The hub signs its packets for the members; with one member, it never passes anything on.
  SecretKey key{};
  std::string problem;
  if (config.isHub() && config.members.size() > 1 && !readSecretKey(config, key, problem)) {
    ExchangeReport report;
    note(report, dir, now, "import stopped: " + problem);
    report.failed = true;
    return report;
  }
  Import import(disk, config, dir, now, key);
  for (const std::filesystem::path& file : files) import.take(file);
  return import.finish();
}

std::string statusText(const Config& config, const std::filesystem::path& dir) {
  State s = readState(dir);
  std::map<int, std::string> boards = readBoards(dir);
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
      out << "; standings of " << stampText(p.date) << ", " << p.standings.size() << " managers";
    out << "\n";
  }
  out << "Waiting to be sent: " << s.pendingResults.size() << " results, " << s.pendingChampions.size()
      << " champions; next sequence #" << s.next << "\n";
  out << "Refused: " << (s.refused.empty() ? "none" : std::to_string(s.refused.size())) << "\n";
  for (const std::string& line : s.refused) out << "  " << line << "\n";
  return out.str();
}

}  // namespace grodlin::interboard
