// A new signing key pair for this board, made with libsodium: only the sysop's tool makes one.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "interboard/config.h"

namespace grodlin::interboard {

std::string createKeyPair(const Config& config) {
  if (sodium_init() < 0) throw ConfigError{config.secretKeyFile.string(), "", "libsodium cannot start"};
  PublicKey pk;
  SecretKey sk;
  crypto_sign_keypair(pk.data(), sk.data());
  int fd = ::open(config.secretKeyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw ConfigError{config.secretKeyFile.string(), "", std::strerror(errno)};
  std::string text = toHex(sk.data(), sk.size()) + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  sodium_memzero(sk.data(), sk.size());
  if (!ok) throw ConfigError{config.secretKeyFile.string(), "", "cannot be written"};
  return toHex(pk.data(), pk.size());
}

}  // namespace grodlin::interboard
