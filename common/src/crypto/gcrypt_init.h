// One-time initialisation of libgcrypt for this process. Every unit that calls libgcrypt calls
// ensure_gcrypt() first; it is cheap after the first call and safe from any thread.
#pragma once

#include <string>

#include <gcrypt.h>

namespace korvanta {

void ensure_gcrypt();

// libgcrypt's text for an error code ("Invalid value", ...).
std::string gcrypt_error_text(gcry_error_t error);

}  // namespace korvanta
