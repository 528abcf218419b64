// The packet codec: explicit little-endian encoding, strict decoding, Ed25519 signatures.
#include "interboard/packet.h"

#include <sodium.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "storage/manager_record.h"

namespace grodlin::interboard {
namespace {

constexpr std::string_view magic = "GRLP";
constexpr std::size_t headerSize = 19;  // magic to date
constexpr int lastGoods = 15;

void sodiumReady() {
  [[maybe_unused]] static const int ready = sodium_init();
}

struct Writer {
  std::string out;
  void u8(unsigned v) { out += static_cast<char>(v & 0xFF); }
  void u16(unsigned v) { u8(v), u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void money(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u32(static_cast<uint32_t>(bits)), u32(static_cast<uint32_t>(bits >> 32));
  }
  void text(std::string_view v, std::size_t capacity) {
    std::string cut = cutTo(v, capacity);
    u8(static_cast<unsigned>(cut.size()));
    out += cut;
  }
  void time(const LocalTime& t) {
    u16(static_cast<unsigned>(t.year));
    for (int v : {t.month, t.day, t.hour, t.minute, t.second}) u8(static_cast<unsigned>(v));
  }
};

// Reads fields off the front of the bytes; any field out of range or past the end marks it bad,
// and every later read returns zeros.
struct Reader {
  std::string_view in;
  bool bad = false;
  const char* problem = nullptr;
  void fail(const char* why) {
    if (!bad) problem = why;
    bad = true;
    in = {};
  }
  unsigned u8() {
    if (in.empty()) return fail("cut short"), 0;
    unsigned v = static_cast<uint8_t>(in.front());
    in.remove_prefix(1);
    return v;
  }
  unsigned u16() { return u8() | (u8() << 8); }
  uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
  int16_t i16() { return static_cast<int16_t>(static_cast<uint16_t>(u16())); }
  double money() {
    uint64_t bits = u32();
    bits |= static_cast<uint64_t>(u32()) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) fail("money that is not a number");
    return v;
  }
  std::string text(std::size_t capacity) {
    std::size_t size = u8();
    if (size > capacity) return fail("a text longer than its capacity"), std::string();
    if (in.size() < size) return fail("cut short"), std::string();
    std::string v(in.substr(0, size));
    in.remove_prefix(size);
    return withoutControlBytes(v);
  }
  int16_t goods() {
    int v = static_cast<int>(u8());
    if (v < 1 || v > lastGoods) fail("a catalogue index out of range");
    return static_cast<int16_t>(v);
  }
  int16_t ranged(int low, int high) {
    int16_t v = i16();
    if (v < low || v > high) fail("a number out of range");
    return v;
  }
  LocalTime time() {
    LocalTime t;
    t.year = static_cast<int>(u16());
    t.month = static_cast<int>(u8()), t.day = static_cast<int>(u8());
    t.hour = static_cast<int>(u8()), t.minute = static_cast<int>(u8()), t.second = static_cast<int>(u8());
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60)
      fail("a date out of range");
    return t;
  }
};

void writeStanding(Writer& w, const Standing& s) {
  w.text(s.name, managerNameCapacity);
  w.u8(static_cast<unsigned>(s.contractIndex)), w.u8(static_cast<unsigned>(s.holdIndex));
  w.i16(s.contender), w.i16(s.rank), w.i16(s.fightsLeft);
  w.money(s.pocketMoney), w.money(s.lockerMoney);
  w.text(s.lastPinnedBy, managerNameCapacity);
}

Standing readStanding(Reader& r) {
  Standing s;
  s.name = r.text(managerNameCapacity);
  s.contractIndex = r.goods(), s.holdIndex = r.goods();
  s.contender = r.i16(), s.rank = r.ranged(0, 32767), s.fightsLeft = r.i16();
  s.pocketMoney = r.money(), s.lockerMoney = r.money();
  s.lastPinnedBy = r.text(managerNameCapacity);
  return s;
}

void writeHeld(Writer& w, const HeldFields& h) {
  w.i16(h.contender), w.i16(h.fightsLeft);
  w.u8(static_cast<unsigned>(h.contractIndex)), w.u8(static_cast<unsigned>(h.holdIndex));
  w.money(h.pocketMoney);
}

HeldFields readHeld(Reader& r) {
  HeldFields h;
  h.contender = r.i16(), h.fightsLeft = r.i16();
  h.contractIndex = r.goods(), h.holdIndex = r.goods();
  h.pocketMoney = r.money();
  return h;
}

void writeResult(Writer& w, const MatchResult& m) {
  w.u16(static_cast<unsigned>(m.homeBoard));
  w.text(m.target, managerNameCapacity), w.text(m.attacker, managerNameCapacity);
  w.u8(m.attackerWon ? 1 : 2);
  w.time(m.when);
  writeHeld(w, m.before), writeHeld(w, m.after);
}

MatchResult readResult(Reader& r) {
  MatchResult m;
  m.homeBoard = static_cast<int>(r.u16());
  if (m.homeBoard < 1 || m.homeBoard > boardNumberLimit) r.fail("a board number out of range");
  m.target = r.text(managerNameCapacity), m.attacker = r.text(managerNameCapacity);
  unsigned outcome = r.u8();
  if (outcome != 1 && outcome != 2) r.fail("an outcome that is neither a win nor a loss");
  m.attackerWon = outcome == 1;
  m.when = r.time();
  m.before = readHeld(r), m.after = readHeld(r);
  return m;
}

uint32_t limitOf(PacketKind kind) {
  switch (kind) {
    case PacketKind::standings: return standingsLimit;
    case PacketKind::results: return resultsLimit;
    case PacketKind::champions: return championsLimit;
  }
  return 0;
}

void readEntries(Reader& r, Packet& p) {
  uint32_t count = r.u32();
  if (count > limitOf(p.kind)) return r.fail("more entries than a packet may carry");
  for (uint32_t i = 0; i < count && !r.bad; ++i) {
    if (p.kind == PacketKind::standings) p.standings.push_back(readStanding(r));
    if (p.kind == PacketKind::results) p.results.push_back(readResult(r));
    if (p.kind == PacketKind::champions) p.champions.push_back({r.text(managerNameCapacity), r.time()});
  }
}

// Everything but the signature.
bool readBody(std::string_view body, Packet& p, std::string& problem) {
  Reader r{body};
  if (r.in.substr(0, magic.size()) != magic) return problem = "not a packet of this game", false;
  r.in.remove_prefix(magic.size());
  if (r.u8() != packetVersion) return problem = "a packet version this door does not know", false;
  unsigned kind = r.u8();
  if (kind < 1 || kind > 3) return problem = "a packet kind this door does not know", false;
  p.kind = static_cast<PacketKind>(kind);
  p.board = static_cast<int>(r.u16());
  p.sequence = r.u32();
  p.date = r.time();
  p.league = r.text(leagueNameCapacity);
  readEntries(r, p);
  if (!r.bad && !r.in.empty()) r.fail("bytes after the last entry");
  if (r.bad) problem = r.problem;
  return !r.bad;
}

}  // namespace

std::string encodePacket(const Packet& p, const SecretKey& key) {
  sodiumReady();
  Writer w;
  w.out.reserve(64 + p.standings.size() * 60 + p.results.size() * 90);
  w.out += magic;
  w.u8(packetVersion), w.u8(static_cast<unsigned>(p.kind));
  w.u16(static_cast<unsigned>(p.board)), w.u32(p.sequence);
  w.time(p.date);
  w.text(p.league, leagueNameCapacity);
  if (p.kind == PacketKind::standings) {
    w.u32(static_cast<uint32_t>(p.standings.size()));
    for (const Standing& s : p.standings) writeStanding(w, s);
  } else if (p.kind == PacketKind::results) {
    w.u32(static_cast<uint32_t>(p.results.size()));
    for (const MatchResult& m : p.results) writeResult(w, m);
  } else {
    w.u32(static_cast<uint32_t>(p.champions.size()));
    for (const Champion& c : p.champions) w.text(c.name, managerNameCapacity), w.time(c.when);
  }
  unsigned char signature[signatureSize];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(w.out.data()), w.out.size(),
                       key.data());
  w.out.append(reinterpret_cast<const char*>(signature), signatureSize);
  return std::move(w.out);
}

std::string resultBytes(const MatchResult& result) {
  Writer w;
  writeResult(w, result);
  return std::move(w.out);
}

bool resultFromBytes(std::string_view bytes, MatchResult& result) {
  Reader r{bytes};
  result = readResult(r);
  return !r.bad && r.in.empty();
}

std::string championBytes(const Champion& champion) {
  Writer w;
  w.text(champion.name, managerNameCapacity), w.time(champion.when);
  return std::move(w.out);
}

bool championFromBytes(std::string_view bytes, Champion& champion) {
  Reader r{bytes};
  champion.name = r.text(managerNameCapacity);
  champion.when = r.time();
  return !r.bad && r.in.empty();
}

int packetBoard(std::string_view bytes) {
  if (bytes.size() < headerSize || bytes.substr(0, magic.size()) != magic) return 0;
  return static_cast<uint8_t>(bytes[6]) | (static_cast<uint8_t>(bytes[7]) << 8);
}

bool decodePacket(std::string_view bytes, const PublicKey& key, Packet& packet, std::string& problem) {
  if (bytes.size() > packetSizeLimit) return problem = "larger than a packet may be", false;
  if (bytes.size() < headerSize + signatureSize) return problem = "too short to be a packet", false;
  sodiumReady();
  std::string_view body = bytes.substr(0, bytes.size() - signatureSize);
  const auto* signature = reinterpret_cast<const unsigned char*>(bytes.data() + body.size());
  if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                                  key.data()) != 0)
    return problem = "the signature does not match the sending board's key", false;
  packet = Packet{};
  return readBody(body, packet, problem);
}

bool readStoredPacket(std::string_view bytes, Packet& packet) {
  if (bytes.size() < headerSize + signatureSize) return false;
  std::string problem;
  packet = Packet{};
  return readBody(bytes.substr(0, bytes.size() - signatureSize), packet, problem);
}

std::string packetFileName(int board, uint32_t sequence) {
  char name[16];
  std::snprintf(name, sizeof name, "%03X%05X", static_cast<unsigned>(board) & 0xFFF, sequence & 0xFFFFF);
  return name + std::string(packetExtension);
}

}  // namespace grodlin::interboard
