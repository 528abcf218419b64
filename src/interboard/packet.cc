// The packet codec: explicit little-endian encoding, strict decoding, Ed25519 signatures.
#include "interboard/packet.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "interboard/compress.h"
#include "storage/manager_record.h"
#include "storage/real6.h"

namespace grodlin::interboard {
namespace {

constexpr std::string_view magic = "GRLP";
constexpr std::size_t headerSize = 19;  // magic to date
constexpr int lastGoods = 15;

void sodiumReady() {
  [[maybe_unused]] static const int ready = sodium_init();
}

// What is signed: the BLAKE2b-512 digest of the packet's bytes before the signature, one fast
// pass over a packet of any size.
using Digest = std::array<unsigned char, crypto_generichash_BYTES_MAX>;
Digest digestOf(std::string_view body) {
  Digest d;
  crypto_generichash(d.data(), d.size(), reinterpret_cast<const unsigned char*>(body.data()), body.size(), nullptr, 0);
  return d;
}

// Writes fields at the end of a buffer that grows in large steps, a byte at a time without a
// call per byte.
struct Writer {
  std::string out;
  std::size_t at = 0;
  void room(std::size_t n) {
    if (out.size() < at + n) out.resize(std::max<std::size_t>(2 * out.size(), at + n + 4096));
  }
  // Unchecked: the caller has made room for the entry it writes.
  void u8(unsigned v) { out[at++] = static_cast<char>(v & 0xFF); }
  void u16(unsigned v) { u8(v), u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  // Money as the league file holds it: the game's 6-byte real.
  void money(double v) {
    Real6 real = toReal6(v);
    for (uint8_t b : real) u8(b);
  }
  void bytes(std::string_view v) {
    room(v.size());
    std::memcpy(out.data() + at, v.data(), v.size());
    at += v.size();
  }
  void text(std::string_view v, std::size_t capacity) {
    if (v.size() > capacity) v = v.substr(0, capacity);
    room(1 + v.size());
    u8(static_cast<unsigned>(v.size()));
    bytes(v);
  }
  void time(const LocalTime& t) {
    u16(static_cast<unsigned>(t.year));
    for (int v : {t.month, t.day, t.hour, t.minute, t.second}) u8(static_cast<unsigned>(v));
  }
  std::string finish() {
    out.resize(at);
    return std::move(out);
  }
};

// Reads fields off the front of the bytes; any field out of range or past the end marks it bad,
// with the reason, and every later read returns zeros. A packet from another board has every
// number checked against what the game holds (strict): what a member says is never taken on
// trust. What this board stored itself is read as a record from disk is, the levels and money
// as they are.
struct Reader {
  explicit Reader(std::string_view bytes, bool strict = false) : in(bytes), strict(strict) {}
  std::string_view in;
  bool strict;
  bool keepWholeStandings = true;  // false: a whole standings packet's entries checked, not kept
  bool bad = false;
  std::string problem;
  void fail(std::string why) {
    if (!bad) problem = std::move(why);
    bad = true;
    in = {};
  }
  unsigned u8() {
    if (in.empty()) return fail("cut short"), 0;
    unsigned v = static_cast<uint8_t>(in.front());
    in.remove_prefix(1);
    return v;
  }
  // Each byte read in turn: the operands of | are not read in any set order.
  unsigned u16() {
    unsigned low = u8();
    return low | u8() << 8;
  }
  uint32_t u32() {
    uint32_t low = u16();
    return low | static_cast<uint32_t>(u16()) << 16;
  }
  int16_t i16() { return static_cast<int16_t>(static_cast<uint16_t>(u16())); }
  void outside(const char* field, double v, double low, double high) {
    char why[160];
    std::snprintf(why, sizeof why, "%s %.16g is outside %.16g to %.16g", field, v, low, high);
    fail(why);
  }
  double money(const char* field) {
    Real6 real;
    if (in.size() < real.size()) return fail("cut short"), 0;
    std::memcpy(real.data(), in.data(), real.size());
    in.remove_prefix(real.size());
    double v = fromReal6(real);
    if (strict && !(v >= 0 && v <= moneyLimit)) outside(field, v, 0, moneyLimit);
    return v;
  }
  // A text as the records hold it: at most its capacity, control bytes dropped.
  std::string text(std::size_t capacity) {
    std::size_t size = u8();
    if (size > capacity) return fail("a text longer than its capacity"), std::string();
    if (in.size() < size) return fail("cut short"), std::string();
    std::string_view v = in.substr(0, size);
    in.remove_prefix(size);
    bool clean = std::all_of(v.begin(), v.end(), [](char ch) {
      auto byte = static_cast<unsigned char>(ch);
      return byte >= 32 && byte != 127 && byte != 255;
    });
    return clean ? std::string(v) : withoutControlBytes(v);
  }
  // A text checked for its size alone, as text reads it, and passed over.
  void skipText(std::size_t capacity) {
    std::size_t size = u8();
    if (size > capacity) return fail("a text longer than its capacity");
    if (in.size() < size) return fail("cut short");
    in.remove_prefix(size);
  }
  int16_t goods(const char* field) {
    int v = static_cast<int>(u8());
    if (!bad && (v < 1 || v > lastGoods)) outside(field, v, 1, lastGoods);
    return static_cast<int16_t>(v);
  }
  int16_t ranged(const char* field, int low, int high) {
    int16_t v = i16();
    if (!bad && (v < low || v > high)) outside(field, v, low, high);
    return v;
  }
  int16_t level(const char* field) { return strict ? ranged(field, 1, highestLevel) : i16(); }
  int16_t levelPoints(const char* field) { return strict ? ranged(field, 1, 32767) : i16(); }
  LocalTime time(const char* field) {
    LocalTime t;
    t.year = static_cast<int>(u16());
    t.month = static_cast<int>(u8()), t.day = static_cast<int>(u8());
    t.hour = static_cast<int>(u8()), t.minute = static_cast<int>(u8()), t.second = static_cast<int>(u8());
    bool wrong = t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31;
    wrong = wrong || t.hour > 23 || t.minute > 59 || t.second > 60;
    if (!bad && wrong) fail(std::string(field) + " out of range");
    return t;
  }
};

// The most bytes an entry's fixed fields take.
constexpr std::size_t entryRoom = 64;

void writeStanding(Writer& w, const Standing& s) {
  w.text(s.name, managerNameCapacity);
  w.room(entryRoom);
  w.u8(static_cast<unsigned>(s.contractIndex)), w.u8(static_cast<unsigned>(s.holdIndex));
  w.i16(s.contender), w.i16(s.rank), w.i16(s.fightsLeft);
  w.money(s.pocketMoney), w.money(s.lockerMoney);
  w.text(s.lastPinnedBy, managerNameCapacity);
}

// A standings entry straight from a league record's bytes (see storage/manager_record.h), the
// way decodeManager reads them: a catalogue index outside the table as the starting entry. A
// level, rank, level points or money outside what the game holds goes as the nearest value it
// holds, so that one odd record never has every other board refuse this board's standings.
void writeStanding(Writer& w, const RecordBytes& r) {
  auto text = [&](std::size_t at) {
    return std::string_view(reinterpret_cast<const char*>(r.data()) + at + 1,
                            std::min<std::size_t>(r[at], managerNameCapacity));
  };
  auto field = [&](std::size_t at) { return static_cast<int16_t>(static_cast<uint16_t>(r[at] | r[at + 1] << 8)); };
  auto goods = [&](std::size_t at) {
    int16_t v = field(at);
    return static_cast<unsigned>(v < 1 || v > lastGoods ? 1 : v);
  };
  // Money within what the game holds goes as its bytes; any other (a sign, a huge value) as its
  // nearest bound, as check reads it.
  auto money = [&](std::size_t at) {
    Real6 real;
    std::memcpy(real.data(), r.data() + at, real.size());
    double v = fromReal6(real);
    if (v >= 0 && v <= moneyLimit)
      w.bytes(std::string_view(reinterpret_cast<const char*>(r.data()) + at, sizeof(Real6)));
    else
      w.money(v > 0 ? moneyLimit : 0);
  };
  auto within = [&](std::size_t at, int low, int high) {
    return static_cast<int16_t>(std::clamp<int>(field(at), low, high));
  };
  w.text(text(0), managerNameCapacity);
  w.room(entryRoom);
  w.u8(goods(32)), w.u8(goods(34));
  w.i16(within(36, 1, highestLevel)), w.i16(within(28, 0, 32767)), w.i16(within(44, 1, 32767));
  money(50), money(56);
  w.text(text(73), managerNameCapacity);
}

// Every field of an entry checked as readStanding checks it, nothing kept.
void checkStanding(Reader& r) {
  r.skipText(managerNameCapacity);
  r.goods("grodler"), r.goods("hold");
  r.level("level"), r.ranged("rank", 0, 32767), r.levelPoints("level points");
  r.money("money in pocket"), r.money("money in the locker");
  r.skipText(managerNameCapacity);
}

Standing readStanding(Reader& r) {
  Standing s;
  s.name = r.text(managerNameCapacity);
  s.contractIndex = r.goods("grodler"), s.holdIndex = r.goods("hold");
  s.contender = r.level("level"), s.rank = r.ranged("rank", 0, 32767), s.fightsLeft = r.levelPoints("level points");
  s.pocketMoney = r.money("money in pocket"), s.lockerMoney = r.money("money in the locker");
  s.lastPinnedBy = r.text(managerNameCapacity);
  return s;
}

void writeHeld(Writer& w, const HeldFields& h) {
  w.room(entryRoom);
  w.i16(h.contender), w.i16(h.fightsLeft);
  w.u8(static_cast<unsigned>(h.contractIndex)), w.u8(static_cast<unsigned>(h.holdIndex));
  w.money(h.pocketMoney);
}

// The copy's fields before or after the match; the names say which.
struct HeldNames {
  const char *level, *levelPoints, *grodler, *hold, *pocket;
};
constexpr HeldNames beforeNames{"level before", "level points before", "grodler before", "hold before",
                                "money in pocket before"};
constexpr HeldNames afterNames{"level after", "level points after", "grodler after", "hold after",
                               "money in pocket after"};

HeldFields readHeld(Reader& r, const HeldNames& names) {
  HeldFields h;
  h.contender = r.level(names.level), h.fightsLeft = r.levelPoints(names.levelPoints);
  h.contractIndex = r.goods(names.grodler), h.holdIndex = r.goods(names.hold);
  h.pocketMoney = r.money(names.pocket);
  return h;
}

void writeResult(Writer& w, const MatchResult& m) {
  w.room(entryRoom);
  w.u16(static_cast<unsigned>(m.homeBoard));
  w.text(m.target, managerNameCapacity), w.text(m.attacker, managerNameCapacity);
  w.room(entryRoom);
  w.u8(m.attackerWon ? 1 : 2);
  w.time(m.when);
  writeHeld(w, m.before), writeHeld(w, m.after);
}

MatchResult readResult(Reader& r) {
  MatchResult m;
  m.homeBoard = static_cast<int>(r.u16());
  if (!r.bad && (m.homeBoard < 1 || m.homeBoard > boardNumberLimit))
    r.outside("home board", m.homeBoard, 1, boardNumberLimit);
  m.target = r.text(managerNameCapacity), m.attacker = r.text(managerNameCapacity);
  unsigned outcome = r.u8();
  if (outcome != 1 && outcome != 2) r.fail("an outcome that is neither a win nor a loss");
  m.attackerWon = outcome == 1;
  m.when = r.time("the match's date");
  m.before = readHeld(r, beforeNames), m.after = readHeld(r, afterNames);
  return m;
}

uint32_t limitOf(PacketKind kind) {
  switch (kind) {
    case PacketKind::standings: return standingsLimit;
    case PacketKind::results: return resultsLimit;
    case PacketKind::champions: return championsLimit;
    case PacketKind::standingsChanges: return standingsLimit;
    case PacketKind::bundle: return bundleLimit;
  }
  return 0;
}

Champion readChampion(Reader& r) {
  Champion c;
  c.name = r.text(managerNameCapacity);
  c.when = r.time("the date of his win");
  return c;
}

const char* kindWord(PacketKind kind) {
  switch (kind) {
    case PacketKind::standings: return "standings";
    case PacketKind::results: return "results";
    case PacketKind::champions: return "champions";
    case PacketKind::standingsChanges: return "standings changes";
    case PacketKind::bundle: return "packet for a member";
  }
  return "packet";
}

// Where a bad field lies, for the sysop: the sending board, the kind, the entry and its names.
std::string entryPlace(const Packet& p, uint32_t entry) {
  std::string place = "board " + std::to_string(p.board) + "'s " + kindWord(p.kind) + ", entry " +
                      std::to_string(entry + 1);
  auto named = [&](const std::string& name) { return name.empty() ? place : place + " (" + name + ")"; };
  bool standings = p.kind == PacketKind::standings || p.kind == PacketKind::standingsChanges;
  if (standings && entry < p.standings.size()) return named(p.standings[entry].name);
  if (p.kind == PacketKind::results && entry < p.results.size())
    return named(p.results[entry].attacker + " against " + p.results[entry].target);
  if (p.kind == PacketKind::champions && entry < p.champions.size()) return named(p.champions[entry].name);
  return place;
}

// Kind 4: the base, the digest, the names gone, then the managers new or changed, each after its
// place in the standings now.
void readChanges(Reader& r, Packet& p) {
  p.base = r.u32();
  if (!r.bad && (p.base == 0 || p.base >= p.sequence))
    r.fail("changes on a standings packet that cannot come before them");
  for (uint8_t& b : p.digest) b = static_cast<uint8_t>(r.u8());
  unsigned removed = r.u16();
  if (removed > standingsLimit) return r.fail("more managers gone than standings may hold");
  for (unsigned i = 0; i < removed && !r.bad; ++i) p.removed.push_back(r.text(managerNameCapacity));
  uint32_t count = r.u32();
  if (count > standingsLimit) return r.fail("more entries than a packet may carry");
  std::size_t room = std::min<std::size_t>(count, r.in.size() / 11);
  p.standings.reserve(room), p.positions.reserve(room);
  for (uint32_t i = 0; i < count && !r.bad; ++i) {
    uint16_t at = static_cast<uint16_t>(r.u16());
    if (!r.bad && (at < 1 || at > standingsLimit)) r.outside("place", at, 1, standingsLimit);
    p.positions.push_back(at);
    p.standings.push_back(readStanding(r));
    if (r.bad) r.problem = entryPlace(p, i) + ": " + r.problem;
  }
}

// Kind 5: the member it is for, what the hub holds of his, and the packets carried.
void readBundle(Reader& r, Packet& p) {
  p.to = static_cast<int>(r.u16());
  if (!r.bad && (p.to < 1 || p.to > boardNumberLimit)) r.outside("the member it is for", p.to, 1, boardNumberLimit);
  p.heldStandings = r.u32();
  unsigned whole = r.u8();
  if (!r.bad && whole > 1) r.fail("a request for whole standings that is neither yes nor no");
  p.wantsWhole = whole == 1;
  uint32_t count = r.u32();
  if (count > bundleLimit) return r.fail("more packets than a packet for a member may carry");
  for (uint32_t i = 0; i < count && !r.bad; ++i) {
    uint32_t size = r.u32();
    if (size > r.in.size() || size > packetSizeLimit) return r.fail("a carried packet cut short or too large");
    p.carried.emplace_back(r.in.substr(0, size));
    r.in.remove_prefix(size);
  }
}

// A whole standings packet as it came, every entry checked and none kept: its bytes are what the
// boards file stores. The entry a bad field is in is read again for the sysop's line to name.
void checkStandings(Reader& r, const Packet& p, uint32_t count) {
  for (uint32_t i = 0; i < count && !r.bad; ++i) {
    std::string_view entry = r.in;
    checkStanding(r);
    if (!r.bad) continue;
    Reader again(entry, r.strict);
    std::string name = readStanding(again).name;
    r.problem = entryPlace(p, i) + (name.empty() ? "" : " (" + name + ")") + ": " + r.problem;
  }
}

void readEntries(Reader& r, Packet& p) {
  if (p.kind == PacketKind::standingsChanges) return readChanges(r, p);
  if (p.kind == PacketKind::bundle) return readBundle(r, p);
  uint32_t count = r.u32();
  if (count > limitOf(p.kind)) return r.fail("more entries than a packet may carry");
  // Room for as many entries as the bytes left can hold (an entry takes 9 bytes at the least).
  std::size_t room = std::min<std::size_t>(count, r.in.size() / 9);
  if (p.kind == PacketKind::standings && !r.keepWholeStandings && !p.compressed) return checkStandings(r, p, count);
  if (p.kind == PacketKind::standings) p.standings.reserve(room);
  if (p.kind == PacketKind::results) p.results.reserve(room);
  for (uint32_t i = 0; i < count && !r.bad; ++i) {
    if (p.kind == PacketKind::standings) p.standings.push_back(readStanding(r));
    if (p.kind == PacketKind::results) p.results.push_back(readResult(r));
    if (p.kind == PacketKind::champions) p.champions.push_back(readChampion(r));
    if (r.bad) r.problem = entryPlace(p, i) + ": " + r.problem;
  }
}

// Everything but the signature.
bool readBody(std::string_view body, Packet& p, std::string& problem, bool strict, bool keepWholeStandings = true) {
  Reader r(body, strict);
  r.keepWholeStandings = keepWholeStandings;
  if (r.in.substr(0, magic.size()) != magic) return problem = "not a packet of this game", false;
  r.in.remove_prefix(magic.size());
  unsigned version = r.u8();
  if (version < 1 || version > latestPacketVersion) return problem = "a packet version this door does not know", false;
  unsigned kind = r.u8();
  if (kind < 1 || kind > (version == 1 ? 3u : 5u)) return problem = "a packet kind this door does not know", false;
  p.kind = static_cast<PacketKind>(kind);
  p.board = static_cast<int>(r.u16());
  p.sequence = r.u32();
  p.date = r.time("the packet's date");
  p.league = r.text(leagueNameCapacity);
  std::string inflated;  // what r reads from here on, when the rest is deflated
  if (version == 2 && !r.bad) {
    unsigned form = r.u8();
    if (form > 1) return problem = "a packet form this door does not know", false;
    if (form == 1) {
      uint32_t size = r.u32();
      std::size_t limit = p.kind == PacketKind::bundle ? bundleSizeLimit : packetSizeLimit;
      if (r.bad || size > limit || !inflateBytes(r.in, size, inflated))
        return problem = "deflated bytes that do not inflate to the size they say", false;
      r.in = inflated;
      p.compressed = true;
    }
  }
  readEntries(r, p);
  if (!r.bad && !r.in.empty()) r.fail("bytes after the last entry");
  if (r.bad) problem = r.problem;
  return !r.bad;
}

// Kinds 1 to 3 uncompressed keep version 1, which every board reads.
unsigned versionOf(const Packet& p) {
  return p.compressed || p.kind == PacketKind::standingsChanges || p.kind == PacketKind::bundle ? 2 : 1;
}

// The header up to the league's name, and the form of what follows in version 2.
void writeLead(Writer& w, const Packet& p) {
  w.room(64);
  w.bytes(magic);
  w.u8(versionOf(p)), w.u8(static_cast<unsigned>(p.kind));
  w.u16(static_cast<unsigned>(p.board)), w.u32(p.sequence);
  w.time(p.date);
  w.text(p.league, leagueNameCapacity);
  w.room(1);
  if (versionOf(p) == 2) w.u8(p.compressed ? 1 : 0);
}

void writeHeader(Writer& w, const Packet& p, std::size_t count) {
  writeLead(w, p);
  w.room(4);
  w.u32(static_cast<uint32_t>(count));
}

std::string withSignature(std::string& out, const Digest& digest, const SecretKey& key) {
  sodiumReady();
  unsigned char signature[signatureSize];
  crypto_sign_detached(signature, nullptr, digest.data(), digest.size(), key.data());
  out.append(reinterpret_cast<const char*>(signature), signatureSize);
  return std::move(out);
}

std::string signedBytes(Writer& w, const SecretKey& key) {
  std::string out = w.finish();
  return withSignature(out, digestOf(out), key);
}

// The bytes of the standings entries of these records, and of the header before them at most.
std::size_t standingsSize(const std::vector<RecordBytes>& records) {
  std::size_t size = 64;
  for (const RecordBytes& r : records)
    size += 22 + std::min<std::size_t>(r[0], managerNameCapacity) + std::min<std::size_t>(r[73], managerNameCapacity);
  return size;
}

// The digest of a buffer while it is still being written: a thread of its own follows the writer
// a block behind, so that a large packet costs the longer of its encoding and its digest rather
// than both. The buffer must not move while it runs; written() says how far it is ready.
class BackgroundDigest {
 public:
  explicit BackgroundDigest(const char* bytes) : bytes_(bytes), thread_([this] { run(); }) {}
  ~BackgroundDigest() {
    if (thread_.joinable()) finish(ready_);
  }
  BackgroundDigest(const BackgroundDigest&) = delete;
  BackgroundDigest& operator=(const BackgroundDigest&) = delete;

  void written(std::size_t upto) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_ = upto;
    }
    wake_.notify_one();
  }
  // The digest of the first size bytes.
  Digest finish(std::size_t size) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_ = size;
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
    return digest_;
  }

 private:
  void run() {
    crypto_generichash_state hash;
    crypto_generichash_init(&hash, nullptr, 0, digest_.size());
    for (std::size_t hashed = 0;;) {
      std::size_t upto;
      bool done;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return ready_ > hashed || done_; });
        upto = ready_, done = done_;
      }
      crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(bytes_) + hashed, upto - hashed);
      hashed = upto;
      if (done) break;
    }
    crypto_generichash_final(&hash, digest_.data(), digest_.size());
  }

  const char* bytes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t ready_ = 0;
  bool done_ = false;
  Digest digest_{};
  std::thread thread_;  // last: it starts once everything above is ready
};

// How much the writer gets ahead before the digest's thread is told.
constexpr std::size_t digestBlock = 64 * 1024;

}  // namespace

// Everything after the header's lead (and its form): the count and the entries of the kind.
void writeRest(Writer& w, const Packet& p) {
  w.room(entryRoom);
  switch (p.kind) {
    case PacketKind::standings:
      w.u32(static_cast<uint32_t>(p.standings.size()));
      for (const Standing& s : p.standings) writeStanding(w, s);
      break;
    case PacketKind::results:
      w.u32(static_cast<uint32_t>(p.results.size()));
      for (const MatchResult& m : p.results) writeResult(w, m);
      break;
    case PacketKind::champions:
      w.u32(static_cast<uint32_t>(p.champions.size()));
      for (const Champion& c : p.champions) w.text(c.name, managerNameCapacity), w.room(entryRoom), w.time(c.when);
      break;
    case PacketKind::standingsChanges:
      w.u32(p.base);
      for (uint8_t b : p.digest) w.u8(b);
      w.u16(static_cast<unsigned>(p.removed.size()));
      for (const std::string& name : p.removed) w.text(name, managerNameCapacity);
      w.room(4);
      w.u32(static_cast<uint32_t>(p.standings.size()));
      for (std::size_t i = 0; i < p.standings.size(); ++i) {
        w.room(2);
        w.u16(i < p.positions.size() ? p.positions[i] : 0);
        writeStanding(w, p.standings[i]);
      }
      break;
    case PacketKind::bundle:
      w.bytes(bundleHead(p, p.carried.size()));
      for (const std::string& carried : p.carried) {
        w.room(4);
        w.u32(static_cast<uint32_t>(carried.size()));
        w.bytes(carried);
      }
      break;
  }
}

std::string encodePacket(const Packet& p, const SecretKey& key) {
  Writer w;
  writeLead(w, p);
  if (!p.compressed) {
    writeRest(w, p);
    return signedBytes(w, key);
  }
  Writer rest;
  writeRest(rest, p);
  std::string plain = rest.finish();
  std::string deflated = deflateBytes(plain);
  w.room(4);
  w.u32(static_cast<uint32_t>(plain.size()));
  w.bytes(deflated);
  return signedBytes(w, key);
}

std::string bundleHead(const Packet& p, std::size_t carried) {
  Writer w;
  w.room(entryRoom);
  w.u16(static_cast<unsigned>(p.to)), w.u32(p.heldStandings), w.u8(p.wantsWhole ? 1 : 0);
  w.u32(static_cast<uint32_t>(carried));
  return w.finish();
}

std::string encodeDeflated(Packet p, std::size_t restSize, std::string_view stream, const SecretKey& key) {
  p.compressed = true;
  Writer w;
  writeLead(w, p);
  w.room(4);
  w.u32(static_cast<uint32_t>(restSize));
  w.bytes(stream);
  return signedBytes(w, key);
}

std::string storedPacketBytes(const Packet& p) {
  Writer w;
  writeLead(w, p);
  writeRest(w, p);
  std::string out = w.finish();
  return out.append(signatureSize, '\0');
}

std::string inflatedCopy(Packet p) {
  p.compressed = false;
  return storedPacketBytes(p);
}

std::string standingsEntryBytes(const std::vector<Standing>& standings) {
  Writer w;
  for (const Standing& s : standings) writeStanding(w, s);
  return w.finish();
}

StandingsDigest standingsDigest(const std::vector<Standing>& standings) {
  std::string bytes = standingsEntryBytes(standings);
  StandingsDigest d;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  crypto_generichash(d.data(), d.size(), data, bytes.size(), nullptr, 0);
  return d;
}

std::string encodeStandings(const Packet& header, const std::vector<RecordBytes>& records, const SecretKey& key) {
  Writer w;
  Packet p = header;
  p.kind = PacketKind::standings;
  // The buffer takes its whole size first, so that it never moves under the digest's thread.
  w.room(standingsSize(records) + entryRoom);
  writeHeader(w, p, records.size());
  BackgroundDigest digest(w.out.data());
  std::size_t told = 0;
  for (const RecordBytes& r : records) {
    writeStanding(w, r);
    if (w.at - told >= digestBlock) digest.written(told = w.at);
  }
  Digest d = digest.finish(w.at);
  std::string out = w.finish();
  return withSignature(out, d, key);
}

std::string resultBytes(const MatchResult& result) {
  Writer w;
  writeResult(w, result);
  return w.finish();
}

bool resultFromBytes(std::string_view bytes, MatchResult& result) {
  Reader r{bytes};
  result = readResult(r);
  return !r.bad && r.in.empty();
}

std::string championBytes(const Champion& champion) {
  Writer w;
  w.text(champion.name, managerNameCapacity), w.room(entryRoom), w.time(champion.when);
  return w.finish();
}

bool championFromBytes(std::string_view bytes, Champion& champion) {
  Reader r{bytes};
  champion = readChampion(r);
  return !r.bad && r.in.empty();
}

int packetBoard(std::string_view bytes) {
  if (bytes.size() < headerSize || bytes.substr(0, magic.size()) != magic) return 0;
  return static_cast<uint8_t>(bytes[6]) | (static_cast<uint8_t>(bytes[7]) << 8);
}

uint32_t packetSequence(std::string_view bytes) {
  if (bytes.size() < headerSize || bytes.substr(0, magic.size()) != magic) return 0;
  uint32_t sequence = 0;
  for (int i = 3; i >= 0; --i) sequence = sequence << 8 | static_cast<uint8_t>(bytes[8 + static_cast<std::size_t>(i)]);
  return sequence;
}

bool decodePacket(std::string_view bytes, const PublicKey& key, Packet& packet, std::string& problem,
                  bool keepWholeStandings) {
  if (bytes.size() > packetSizeLimit) return problem = "larger than a packet may be", false;
  if (bytes.size() < headerSize + signatureSize) return problem = "too short to be a packet", false;
  sodiumReady();
  std::string_view body = bytes.substr(0, bytes.size() - signatureSize);
  const auto* signature = reinterpret_cast<const unsigned char*>(bytes.data() + body.size());
  // A large packet is read while its digest is taken beside it; nothing read counts until the
  // signature has checked. A deflated one is inflated only once it has.
  Packet read;
  std::string readProblem;
  bool readWell = false;
  Digest digest;
  bool beside = body.size() >= digestBlock && static_cast<uint8_t>(body[4]) == 1;
  if (beside) {
    BackgroundDigest digesting(body.data());
    digesting.written(body.size());
    readWell = readBody(body, read, readProblem, true, keepWholeStandings);
    digest = digesting.finish(body.size());
  } else {
    digest = digestOf(body);
  }
  if (crypto_sign_verify_detached(signature, digest.data(), digest.size(), key.data()) != 0)
    return problem = "the signature does not match the sending board's key", false;
  if (!beside) readWell = readBody(body, read, readProblem, true, keepWholeStandings);
  packet = std::move(read);
  problem = std::move(readProblem);
  return readWell;
}

bool readStoredPacket(std::string_view bytes, Packet& packet) {
  if (bytes.size() < headerSize + signatureSize) return false;
  std::string problem;
  packet = Packet{};
  return readBody(bytes.substr(0, bytes.size() - signatureSize), packet, problem, false);
}

std::string packetFileName(int board, uint32_t sequence) {
  char name[16];
  std::snprintf(name, sizeof name, "%03X%05X", static_cast<unsigned>(board) & 0xFFF, sequence & 0xFFFFF);
  return name + std::string(packetExtension);
}

}  // namespace grodlin::interboard
