// libFuzzer target: PEM reading as identity_from_config does it on a stored key text, plus the
// writer/reader round trip. Properties: no crash or sanitizer report on any input; a block that
// decodes survives der_to_pem -> pem_to_der unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crypto/pem.h"
#include "crypto/pkcs8.h"

using namespace korvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view label : {"CERTIFICATE", "PRIVATE KEY", "EC PRIVATE KEY"}) {
    auto der = pem_to_der(text, label);
    if (!der) continue;
    auto again = pem_to_der(der_to_pem(*der, label), label);
    if (!again || *again != *der) std::abort();
  }
  if (auto block = first_pem_block(text)) {
    (void)parse_pkcs8_private_key(block->der);
    if (block->label.find("-----") == std::string::npos) {
      auto again = pem_to_der(der_to_pem(block->der, block->label), block->label);
      if (!again || *again != block->der) std::abort();
    }
  }
  return 0;
}
