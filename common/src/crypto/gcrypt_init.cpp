#include "crypto/gcrypt_init.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace korvanta {

namespace {

// libgcrypt's random gatherer prints informational notes on Windows (e.g. about "diskperf");
// the installer is a GUI program whose stderr nobody reads, so only real errors are kept.
void log_handler(void*, int level, const char* format, va_list args) {
  if (level == GCRY_LOG_INFO || level == GCRY_LOG_DEBUG || level == GCRY_LOG_CONT) return;
  std::vfprintf(stderr, format, args);
}

void initialise() {
  gcry_set_log_handler(log_handler, nullptr);
  // The static library linked into this program is the one whose header we compiled against;
  // a mismatch here is a broken build, not a runtime condition.
  if (gcry_check_version(GCRYPT_VERSION) == nullptr) std::abort();
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

}  // namespace

void ensure_gcrypt() {
  static std::once_flag once;
  std::call_once(once, initialise);
}

std::string gcrypt_error_text(gcry_error_t error) { return gcry_strerror(error); }

}  // namespace korvanta
