// Test helper for the independent check (crypto_verify.py): makes a fresh identity and the hash
// of a password given in hex (so any UTF-8 survives the command line), reloads the identity
// through identity_from_config, and prints everything on stdout byte for byte:
//   seed=<hex>\n phc=<phc>\n <certificate PEM><key PEM>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "crypto/identity.h"
#include "crypto/password_hash.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the PEM texts carry their own CR LF
#endif
  using namespace korvanta;
  if (argc != 2) {
    std::fprintf(stderr, "usage: crypto_identity_dump <password as hex>\n");
    return 2;
  }
  auto password = hex_decode(argv[1]);
  if (!password) {
    std::fprintf(stderr, "password hex: %s\n", password.error().full_text().c_str());
    return 2;
  }
  auto identity = generate_identity();
  if (!identity) {
    std::fprintf(stderr, "generate_identity: %s\n", identity.error().full_text().c_str());
    return 1;
  }
  const std::string seed_hex = hex_encode(identity->signing_key.seed);
  auto reloaded = identity_from_config(seed_hex, identity->cert_pem, identity->key_pem);
  if (!reloaded || reloaded->signing_key.public_key != identity->signing_key.public_key ||
      reloaded->cert_der != identity->cert_der || reloaded->key_der != identity->key_der) {
    std::fprintf(stderr, "identity_from_config did not rebuild the identity\n");
    return 1;
  }
  auto phc = hash_unattended_password(
      std::string_view(reinterpret_cast<const char*>(password->data()), password->size()));
  if (!phc) {
    std::fprintf(stderr, "hash_unattended_password: %s\n", phc.error().full_text().c_str());
    return 1;
  }
  const std::string out = "seed=" + seed_hex + "\nphc=" + *phc + "\n" + identity->cert_pem + identity->key_pem;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
