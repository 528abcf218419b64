// The libraries the Windows door and tool link, each once through its main path: telnet
// commands taken out of the caller's bytes, an Ed25519 signature made and checked, a TOML
// configuration read. Exit code 0 when all three work.
#include <cstddef>  // libtelnet.h uses size_t without it
#include <cstdio>
#include <string>

#include <libtelnet.h>
#include <sodium.h>
#include <toml++/toml.h>

namespace {

struct Seen {
  std::string data;
  int will = -1;
};

void onTelnet(telnet_t*, telnet_event_t* event, void* user) {
  auto* seen = static_cast<Seen*>(user);
  if (event->type == TELNET_EV_DATA) seen->data.append(event->data.buffer, event->data.size);
  if (event->type == TELNET_EV_WILL) seen->will = event->neg.telopt;
}

bool telnetWorks() {
  static const telnet_telopt_t options[] = {{TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO}, {-1, 0, 0}};
  Seen seen;
  telnet_t* telnet = telnet_init(options, onTelnet, 0, &seen);
  if (!telnet) return false;
  const char bytes[] = "a\xff\xfb\x01" "b\xff\xff";
  telnet_recv(telnet, bytes, sizeof bytes - 1);
  telnet_free(telnet);
  return seen.data == "ab\xff" && seen.will == TELNET_TELOPT_ECHO;
}

bool sodiumWorks() {
  if (sodium_init() < 0) return false;
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(publicKey, secretKey);
  const unsigned char message[] = "standings";
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, message, sizeof message, secretKey);
  bool good = crypto_sign_verify_detached(signature, message, sizeof message, publicKey) == 0;
  signature[0] ^= 1;
  bool forgedRefused = crypto_sign_verify_detached(signature, message, sizeof message, publicKey) != 0;
  return good && forgedRefused;
}

bool tomlWorks() {
  try {
    toml::table config = toml::parse("[board]\nname = \"Night Owl\"\nzone = 21\n");
    return config["board"]["name"].value_or(std::string()) == "Night Owl" && config["board"]["zone"].value_or(0) == 21;
  } catch (const toml::parse_error&) {
    return false;
  }
}

}  // namespace

int main() {
  struct Check {
    const char* name;
    bool (*works)();
  };
  const Check checks[] = {{"libtelnet", telnetWorks}, {"libsodium", sodiumWorks}, {"toml++", tomlWorks}};
  int failed = 0;
  for (const Check& c : checks) {
    bool ok = c.works();
    std::printf("%s: %s\n", c.name, ok ? "works" : "FAILED");
    failed += ok ? 0 : 1;
  }
  return failed == 0 ? 0 : 1;
}
