#include "lib/link_refusal.h"

#include <string>

#include "core/safe_file.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

void log_link_skipped(std::string_view path, std::string_view reason) {
  setup_log("[SETUP] link skipped path=" + std::string(path) + " reason=" + std::string(reason));
}

bool log_if_refused(std::string_view path, const Failure& failure) {
  const std::string_view reason = refusal_reason(failure);
  if (reason.empty()) return false;
  log_link_skipped(path, reason);
  return true;
}

}  // namespace korvanta::setup
