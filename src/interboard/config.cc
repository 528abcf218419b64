// Reading "Interboard.toml" with toml++, each key checked, and the board's signing key.
#include "interboard/config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <initializer_list>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <toml++/toml.h>

#include "base/program_end.h"
#include "base/text.h"
#include "storage/files.h"

namespace grodlin::interboard {
namespace {

// Holds the file name by reference, so that string must outlive the reader. The getters put prefix
// before the key in an error: "member[2]." and "number" are reported as member[2].number. Since
// fail never returns, the code after a check can rely on what it checked.
struct Reader {
  const std::string& file;
  [[noreturn]] void fail(const std::string& key, const std::string& reason) const {
    throw ConfigError{file, key, reason};
  }

  // An optional key that is absent gives an empty text, just as one written as "" does, so callers
  // cannot tell the two apart; a value of another type fails even when the key is optional.
  std::string text(const toml::table& t, const std::string& prefix, const char* key, std::size_t capacity,
                   bool required = true) const {
    const toml::node* node = t.get(key);
    if (node == nullptr) {
      if (required) fail(prefix + key, "missing");
      return {};
    }
    std::optional<std::string> value = node->value<std::string>();
    if (!value) fail(prefix + key, "not a text");
    // Emptiness and length are judged after the control bytes are taken out: a required text of
    // nothing but control bytes fails as empty. The capacity counts bytes, so a letter outside
    // ASCII uses up more than one.
    std::string shown = withoutControlBytes(*value);
    if (shown.empty() && required) fail(prefix + key, "empty");
    if (shown.size() > capacity) fail(prefix + key, "longer than " + std::to_string(capacity) + " characters");
    return shown;
  }

  int number(const toml::table& t, const std::string& prefix, const char* key) const {
    const toml::node* node = t.get(key);
    if (node == nullptr) fail(prefix + key, "missing");
    // value_exact takes a TOML integer alone, where value would also convert such things as 3.0.
    std::optional<int64_t> value = node->value_exact<int64_t>();
    if (!value) fail(prefix + key, "not a whole number");
    // The range is checked while the value still has 64 bits; narrowed to int first, a huge number
    // could wrap into the range.
    if (*value < 1 || *value > boardNumberLimit)
      fail(prefix + key, "not a board number from 1 to " + std::to_string(boardNumberLimit));
    return static_cast<int>(*value);
  }

  FtnAddress address(const toml::table& t, const std::string& prefix) const {
    std::string value = text(t, prefix, "address", 60);
    std::optional<FtnAddress> a = parseAddress(value);
    if (!a) fail(prefix + "address", "'" + value + "' is not an address such as 2:250/10 or 2:250/10.1");
    return *a;
  }

  Board board(const toml::table& t, const std::string& prefix, bool needsKey) const {
    Board b;
    b.number = number(t, prefix, "number");
    b.name = text(t, prefix, "name", boardNameCapacity);
    b.address = address(t, prefix);
    // This board's own table has no public_key, so its publicKey stays all zeros; the members'
    // tables must each give one.
    if (!needsKey) return b;
    // 64 digits are the 32 bytes of a key. The capacity stops a longer text here, and fromHex
    // refuses a shorter one.
    std::string key = text(t, prefix, "public_key", 64);
    if (!fromHex(key, b.publicKey.data(), b.publicKey.size()))
      fail(prefix + "public_key", "not 64 hexadecimal digits");
    return b;
  }

  const toml::table& table(const toml::table& t, const char* key) const {
    // get_as gives null both for an absent key and for one that is not a table, so the message
    // covers both.
    const toml::table* found = t.get_as<toml::table>(key);
    if (found == nullptr) fail(key, "missing: a table [" + std::string(key) + "]");
    return *found;
  }

  std::filesystem::path folder(const toml::table& t, const char* key, const std::filesystem::path& dir) const {
    std::filesystem::path p = text(t, "", key, 4096);
    return p.is_absolute() ? p : dir / p;
  }
};

// A key the file does not know is a mistake the sysop wants to hear of (a misspelt optional key
// would otherwise be passed over in silence).
void onlyKnownKeys(const Reader& r, const toml::table& t, const std::string& prefix,
                   std::initializer_list<std::string_view> known) {
  // Looks at one level only: a table inside this one needs a call of its own with its own prefix
  // and keys, as [board] and every [[member]] get.
  for (const auto& [key, value] : t) {
    if (std::find(known.begin(), known.end(), key.str()) == known.end())
      r.fail(prefix + std::string(key.str()), "not a key of this file");
  }
}

// An absent or empty flavour means normal. The names are compared exactly, so "Crash" is refused.
Flavour flavourOf(const Reader& r, const toml::table& t) {
  std::string value = r.text(t, "", "flavour", 10, false);
  if (value.empty() || value == "normal") return Flavour::normal;
  if (value == "crash") return Flavour::crash;
  if (value == "hold") return Flavour::hold;
  r.fail("flavour", "'" + value + "' is not normal, crash or hold");
}

std::vector<Board> membersOf(const Reader& r, const toml::table& t, const Board& self) {
  std::vector<Board> members;
  const toml::node* node = t.get("member");
  if (node == nullptr) return members;
  const toml::array* list = node->as_array();
  if (list == nullptr) r.fail("member", "not a list of [[member]] tables");
  // Starting the set with this board's number makes a member that claims it fail as a duplicate,
  // so no number in the league stands for two boards.
  std::set<int> numbers{self.number};
  for (std::size_t i = 0; i < list->size(); ++i) {
    // Members are counted from 1 in errors, as a reader of the file counts them: index 0 is
    // member[1].
    std::string prefix = "member[" + std::to_string(i + 1) + "].";
    const toml::table* m = (*list)[i].as_table();
    // The prefix ends in a dot for the keys that follow it; here the entry itself is at fault, so
    // the dot is cut off.
    if (m == nullptr) r.fail(prefix.substr(0, prefix.size() - 1), "not a table");
    onlyKnownKeys(r, *m, prefix, {"number", "name", "address", "public_key"});
    Board b = r.board(*m, prefix, true);
    if (!numbers.insert(b.number).second) r.fail(prefix + "number", "board " + std::to_string(b.number) + " twice");
    members.push_back(b);
  }
  return members;
}

}  // namespace

// The pointer leads into members and holds only while that vector is unchanged. This board's own
// number gives null, since membersOf keeps it out of the list.
const Board* Config::member(int number) const {
  for (const Board& b : members)
    if (b.number == number) return &b;
  return nullptr;
}

const Board* Config::board(int number) const { return number == self.number ? &self : member(number); }

std::string Config::boardName(int number) const {
  const Board* b = board(number);
  return b != nullptr ? b->name : "board " + std::to_string(number);
}

std::string ConfigError::message() const {
  std::string text = file + ": ";
  if (!key.empty()) text += key + ": ";
  return text + reason;
}

bool isConfigured(Disk& disk, const std::filesystem::path& dir) { return fileExists(disk, dir, configFileName); }

Config parseConfig(std::string_view text, const std::string& file, const std::filesystem::path& dir) {
  toml::table t;
  try {
    t = toml::parse(text, file);
  } catch (const toml::parse_error& e) {
    // The line takes the key's place, so that message() reads as file, line, reason.
    throw ConfigError{file, "line " + std::to_string(e.source().begin.line), std::string(e.description())};
  }
  Reader r{file};
  onlyKnownKeys(r, t, "", {"league", "hub", "outbound", "inbound", "secret_key", "flavour", "board", "member"});
  Config c;
  c.league = r.text(t, "", "league", leagueNameCapacity);
  onlyKnownKeys(r, r.table(t, "board"), "board.", {"number", "name", "address"});
  // The order matters from here: membersOf needs this board's number to find duplicates, and the
  // hub check needs both this board and the members.
  c.self = r.board(r.table(t, "board"), "board.", false);
  c.members = membersOf(r, t, c.self);
  c.hub = r.number(t, "", "hub");
  if (!c.isHub() && c.member(c.hub) == nullptr) r.fail("hub", "board " + std::to_string(c.hub) + " is not a member");
  c.outbound = r.folder(t, "outbound", dir);
  c.inbound = r.folder(t, "inbound", dir);
  // Only the key file's path is settled here. The file is not opened before readSecretKey, so a
  // configuration parses without it.
  std::string key = r.text(t, "", "secret_key", 4096, false);
  std::filesystem::path keyFile = key.empty() ? std::filesystem::path(secretKeyFileName) : std::filesystem::path(key);
  c.secretKeyFile = keyFile.is_absolute() ? keyFile : dir / keyFile;
  c.flavour = flavourOf(r, t);
  return c;
}

std::optional<Config> loadConfig(Disk& disk, const std::filesystem::path& dir) {
  if (!isConfigured(disk, dir)) return std::nullopt;
  std::filesystem::path path = findFile(disk, dir, configFileName);
  std::string text;
  // The ConfigError thrown inside is not a RunTimeError, so it passes the handler below unchanged.
  try {
    // Through the folder's one opener, and only as much as a configuration can need: a link, a
    // FIFO or a huge file planted under its name never holds up or feeds the door.
    if (!readFolderFile(disk, path, text, configFileLimit)) throw ConfigError{path.string(), "", "cannot be read"};
  } catch (const RunTimeError& e) {
    throw ConfigError{path.string(), "", e.reason.empty() ? "cannot be read" : e.reason};
  }
  return parseConfig(text, path.string(), dir);
}

std::string toHex(const uint8_t* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: the byte 175 gives 175 >> 4 = 10 and 175 & 15 = 15, so "af".
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// Here size counts the bytes wanted, not the digits. On a bad digit the bytes before it are
// already written to out, so out means nothing after false.
bool fromHex(std::string_view text, uint8_t* out, std::size_t size) {
  if (text.size() != 2 * size) return false;
  auto digit = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < size; ++i) {
    int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // For example "2f" gives 2 * 16 + 15 = 47.
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

bool readSecretKey(Disk& disk, const Config& config, SecretKey& key, std::string& problem) {
  std::string text;
  bool read = false;
  // A thrown error leaves read false, so a file that is absent and one that fails to open end in
  // the same message below.
  try {
    read = readFolderFile(disk, config.secretKeyFile, text, 4096);
  } catch (const RunTimeError&) {
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
  if (!read || text.empty()) {
    problem = config.secretKeyFile.string() + ": cannot be read (make one with 'grodlin-sysop league keygen')";
    return false;
  }
  // The white space around the digits is gone by now, so a key file ending in a newline still has
  // the exact length fromHex demands.
  if (!fromHex(text, key.data(), key.size())) {
    problem = config.secretKeyFile.string() + ": not a signing key (128 hexadecimal digits)";
    return false;
  }
  return true;
}

}  // namespace grodlin::interboard
