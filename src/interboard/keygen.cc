// A new signing key pair for this board, made with libsodium: only the sysop's tool makes one.
#include <sodium.h>

#include <cerrno>
#include <cstring>

#include "interboard/config.h"
#include "storage/disk.h"

namespace grodlin::interboard {

std::string createKeyPair(Disk& disk, const Config& config) {
  if (sodium_init() < 0) throw ConfigError{config.secretKeyFile.string(), "", "libsodium cannot start"};
  PublicKey pk;
  SecretKey sk;
  crypto_sign_keypair(pk.data(), sk.data());
  // Made where it stands, exclusively and never through a link, readable by the sysop alone.
  int fd = disk.open(config.secretKeyFile, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw ConfigError{config.secretKeyFile.string(), "", std::strerror(errno)};
  std::string text = toHex(sk.data(), sk.size()) + "\n";
  bool ok = disk.write(fd, text.data(), text.size(), 0) == static_cast<FileCount>(text.size()) && disk.flush(fd) == 0;
  disk.close(fd);
  sodium_memzero(sk.data(), sk.size());
  if (!ok) throw ConfigError{config.secretKeyFile.string(), "", "cannot be written"};
  return toHex(pk.data(), pk.size());
}

}  // namespace grodlin::interboard
