// The inter-board league's configuration: the file "Interboard.toml" in the league folder. Without
// it the door plays its local league alone and the inter-board league does not exist; with it,
// this board is one member of a league of boards that exchange packets through the board's own
// mailer (its outbound and secure inbound folders). docs/interboard.md lists every key.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "interboard/ftn.h"

namespace grodlin::interboard {

inline constexpr const char* configFileName = "Interboard.toml";
inline constexpr const char* secretKeyFileName = "Interboard.key";
// The most of the configuration file that is read: a league of hundreds of members needs far less.
inline constexpr std::size_t configFileLimit = 1 << 20;

inline constexpr std::size_t leagueNameCapacity = 40;
inline constexpr std::size_t boardNameCapacity = 40;
// Board numbers fit in three hexadecimal digits of a packet's 8.3 name.
inline constexpr int boardNumberLimit = 4095;

using PublicKey = std::array<uint8_t, 32>;
using SecretKey = std::array<uint8_t, 64>;

struct Board {
  int number = 0;
  std::string name;
  FtnAddress address;
  PublicKey publicKey{};
};

// The flow file's flavour for this board's packets: how its mailer treats them.
enum class Flavour { normal, crash, hold };

struct Config {
  std::string league;
  Board self;
  int hub = 0;                           // the hub's board number (this board's own when it is the hub)
  std::filesystem::path outbound;        // the mailer's outbound for this board's own zone
  std::filesystem::path inbound;         // the mailer's secure inbound
  std::filesystem::path secretKeyFile;   // this board's signing key (default Interboard.key)
  Flavour flavour = Flavour::normal;
  std::vector<Board> members;            // every other board of the league, the hub among them

  bool isHub() const { return hub == self.number; }
  const Board* member(int number) const;
  const Board* board(int number) const;  // a member, or this board
  std::string boardName(int number) const;
};

// What is wrong with a configuration: the file, the key and the reason.
struct ConfigError {
  std::string file;
  std::string key;
  std::string reason;
  std::string message() const;
};

// True when the league folder on disk has a configuration file (well formed or not).
bool isConfigured(Disk& disk, const std::filesystem::path& dir);
// The configuration from the league folder; nullopt without a file; a ConfigError thrown for a
// file that cannot be read or used. Relative folders are taken from the league folder.
std::optional<Config> loadConfig(Disk& disk, const std::filesystem::path& dir);
// Parses a configuration text; file names the file in errors.
Config parseConfig(std::string_view text, const std::string& file, const std::filesystem::path& dir);

// The signing key: 64 bytes as 128 hexadecimal digits. False when the file cannot be read.
bool readSecretKey(Disk& disk, const Config& config, SecretKey& key, std::string& problem);
// A new key pair: the secret key written to its file (mode 0600, never replacing one), the public
// key returned as hexadecimal for the members' configuration files.
std::string createKeyPair(Disk& disk, const Config& config);

std::string toHex(const uint8_t* bytes, std::size_t size);
bool fromHex(std::string_view text, uint8_t* out, std::size_t size);

}  // namespace grodlin::interboard
