// Fuzzes the journal in the lock file: a damaged or hostile Grodlin.Lck beside a league of whole
// records. The input's first bytes build an entry of the lock file's documented form (the
// league's generations, its position, the records before and after, their bytes, the checksum);
// the rest damages it (bytes changed at chosen places, the file cut short); an input that starts
// with 0xff is the lock file as it is. A reader and the next change must agree on the league,
// which must be the league as it was or with the entry's store completed, and nothing may crash.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "base/program_end.h"
#include "fuzz_check.h"
#include "storage/league_file.h"
#include "support/harness.h"
#include "support/real_disk_files.h"

using namespace grodlin;

namespace {

constexpr std::size_t records = 4;

std::string leagueBytes() {
  std::string bytes;
  for (std::size_t k = 1; k <= records; ++k) {
    RecordBytes one = encodeManager(testing::starterManager("Manager " + std::to_string(k), static_cast<int16_t>(k)));
    bytes.append(one.begin(), one.end());
  }
  return bytes;
}

// The lock file's checksum: FNV-1a over 8-byte words, then the last bytes, each product's high
// half folded into its low half; mixed as MurmurHash3 ends and folded to 32 bits.
uint32_t checksum(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  auto step = [&hash](uint64_t word) {
    hash = (hash ^ word) * 1099511628211ull;
    hash ^= hash >> 32;
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    step(word);
  }
  for (; i < bytes.size(); ++i) step(static_cast<uint8_t>(bytes[i]));
  hash = (hash ^ (hash >> 33)) * 0xff51afd7ed558ccdull;
  hash = (hash ^ (hash >> 33)) * 0xc4ceb9fe1a85ec53ull;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

struct Built {
  std::string lock, completed;  // the lock file, and the league with the entry's store done
};

// An entry from the input's first bytes: k (1 to 5), the records after (1 to 3), how many of
// them are on file, and which byte of each "after" record changes.
Built buildEntry(const uint8_t* data, std::size_t size, const std::string& league) {
  Built built;
  auto at = [&](std::size_t i) { return i < size ? data[i] : uint8_t{0}; };
  std::size_t k = 1 + at(0) % (records + 1), after = 1 + at(1) % 3;
  std::size_t onFile = std::min(after, records + 1 - k);
  if (at(2) % 2 == 0 && k + after - 1 > records) after = onFile;  // no append
  std::string was = league.substr((k - 1) * managerRecordSize, onFile * managerRecordSize);
  std::string now = was;
  now.resize(after * managerRecordSize, static_cast<char>(at(3)));
  for (std::size_t r = 0; r < after; ++r) now[r * managerRecordSize + at(4 + r) % managerRecordSize] ^= 0x5a;
  std::string entry = "GLJ5";
  put32(entry, 1), put32(entry, 0);  // the league's generation without the store, and with it
  put32(entry, 2), put32(entry, 0);
  put32(entry, static_cast<uint32_t>(k));
  put32(entry, static_cast<uint32_t>(after));
  put32(entry, static_cast<uint32_t>(onFile));
  entry += was + now;
  put32(entry, checksum(entry));
  built.lock = entry;
  built.completed = league.substr(0, (k - 1) * managerRecordSize) + now;
  if (built.completed.size() < league.size()) built.completed += league.substr(built.completed.size());
  // Damage: pairs of (place, xor) bytes, and a last byte that may cut the file short.
  for (std::size_t i = 8; i + 1 < size; i += 2) {
    if (!built.lock.empty()) built.lock[data[i] % built.lock.size()] ^= static_cast<char>(data[i + 1]);
  }
  if (size > 8 && size % 2 == 1 && data[size - 1] < built.lock.size()) built.lock.resize(data[size - 1]);
  return built;
}

std::string seenBy(const LeagueImage& image) {
  std::string bytes;
  for (const RecordBytes& r : image.records) bytes.append(r.begin(), r.end());
  return bytes + image.tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  testing::Scenario s;
  const std::string league = leagueBytes();
  Built built;
  if (size == 0) return 0;
  if (data[0] == 0xff) {
    built.lock.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    built = buildEntry(data, size, league);
  }
  s.writeFile(leagueFileName, league);
  s.writeFile(leagueLockName, built.lock);
  try {
    std::string seen = seenBy(readLeague(s.dir.path));
    fuzzing::check(seen == league || seen == built.completed, "a reader sees the league as it was or completed");
    bool whole = data[0] != 0xff && size <= 8;  // an entry as a store writes it, undamaged
    fuzzing::check(!whole || seen == built.completed, "an entry whose store was cut short is completed");
    uint64_t generation = LeagueSession(systemDisk(), s.dir.path, false).generation();
    fuzzing::check(!whole || generation == 2, "a store that stands takes its generation");
    updateLeague(s.dir.path, [](LeagueImage&) { return false; });
    fuzzing::check(LeagueSession(systemDisk(), s.dir.path, false).generation() == generation,
                   "the next change keeps the generation the reader saw");
    fuzzing::check(s.file(leagueFileName) == seen, "the next change keeps what the reader saw");
    fuzzing::check(seenBy(readLeague(s.dir.path)) == seen, "and the entry is settled");
  } catch (const RunTimeError&) {
    fuzzing::check(false, "a lock file of any bytes is no failure");
  }
  return 0;
}
