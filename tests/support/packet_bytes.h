// Packets as docs/packets.md lays them out, written by hand in the tests: bytes from hexadecimal
// pairs, and the signature the document states (Ed25519 of the BLAKE2b-512 digest of the body).
#pragma once

#include <sodium.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "interboard/packet.h"

namespace grodlin::interboard {

// The bytes of hexadecimal pairs, blanks between them ignored.
inline std::string bytesOf(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (hex[i] == ' ') continue;
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    ++i;
  }
  return out;
}

inline std::string signatureOf(const std::string& body, const SecretKey& sk) {
  unsigned char digest[crypto_generichash_BYTES_MAX], signature[crypto_sign_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(body.data()), body.size(), nullptr,
                     0);
  crypto_sign_detached(signature, nullptr, digest, sizeof digest, sk.data());
  return std::string(reinterpret_cast<const char*>(signature), sizeof signature);
}

}  // namespace grodlin::interboard
