// Fuzzes the inter-board packet: any bytes read as a stored packet either fail or give texts
// within their capacities and without control bytes, and such a packet signed again decodes to
// the same or is refused for a field outside the game's ranges; no bytes ever pass the signature
// check of a key that did not sign them.
#include <sodium.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "interboard/changes.h"
#include "interboard/packet.h"

using namespace grodlin;
using namespace grodlin::interboard;

namespace {

bool clean(const std::string& text, std::size_t capacity) {
  if (text.size() > capacity) return false;
  for (char ch : text)
    if (static_cast<unsigned char>(ch) < 32 || ch == 127) return false;
  return true;
}

bool cleanPacket(const Packet& p) {
  bool ok = clean(p.league, leagueNameCapacity);
  for (const Standing& s : p.standings) ok = ok && clean(s.name, 25) && clean(s.lastPinnedBy, 25);
  for (const MatchResult& r : p.results) ok = ok && clean(r.target, 25) && clean(r.attacker, 25);
  for (const Champion& c : p.champions) ok = ok && clean(c.name, 25);
  for (const std::string& name : p.removed) ok = ok && clean(name, 25);
  return ok;
}

struct Keys {
  PublicKey pk;
  SecretKey sk;
  Keys() {
    fuzzing::check(sodium_init() >= 0, "libsodium starts");
    crypto_sign_keypair(pk.data(), sk.data());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Keys keys;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Packet p, again;
  std::string problem;
  fuzzing::check(!decodePacket(bytes, keys.pk, p, problem), "only a signed packet passes its key");
  if (!readStoredPacket(bytes, p)) return 0;
  fuzzing::check(cleanPacket(p), "texts fit their capacities and carry no control byte");
  if (p.kind == PacketKind::standingsChanges) {
    // Changes made on a few standings either rebuild the standings their digest names or are
    // refused.
    std::vector<Standing> base = {{"Bob", 3, 4, 7, 1, 55, 10, 0, "No one"}, {"Dan", 1, 1, 1, 2, 10, 10, 0, "No one"}};
    std::vector<Standing> rebuilt;
    if (applyChanges(base, p, rebuilt, problem))
      fuzzing::check(standingsDigest(rebuilt) == p.digest && rebuilt.size() <= standingsLimit,
                     "rebuilt standings are the ones the changes name");
  }
  std::string signedAgain = encodePacket(p, keys.sk);
  bool read = decodePacket(signedAgain, keys.pk, again, problem);
  // An import checks whole standings without keeping them: the same verdict, for the same reason.
  Packet checked;
  std::string checkedProblem;
  fuzzing::check(decodePacket(signedAgain, keys.pk, checked, checkedProblem, false) == read && checkedProblem == problem,
                 "checking the entries alone judges them as reading them does");
  fuzzing::check(!read || p.kind != PacketKind::standings || p.compressed || checked.standings.empty(),
                 "whole standings checked alone keep no entry");
  if (!read) {
    fuzzing::check(problem.find(" is outside ") != std::string::npos,
                   "a stored packet signed again is refused only for a field outside the game's ranges");
    return 0;
  }
  fuzzing::check(again.standings == p.standings && again.results == p.results && again.champions == p.champions,
                 "signed again, it reads the same");
  return 0;
}
