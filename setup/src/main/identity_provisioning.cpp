#include "main/identity_provisioning.h"

#include "config/config_store.h"
#include "config/environment.h"
#include "config/unicode_text.h"
#include "core/text.h"
#include "crypto/password_hash.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

namespace {

// The replacement of one character of a device name; '\0' = dropped.
char normalized_char(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<char>(c - L'a' + 'A');
  if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-') return static_cast<char>(c);
  switch (c) {
    case L' ': return '-';
    case L'\u00C7': case L'\u00E7': return 'C';
    case L'\u00D6': case L'\u00F6': return 'O';
    case L'\u00DC': case L'\u00FC': return 'U';
    case L'\u011E': case L'\u011F': return 'G';
    case L'\u0130': case L'\u0131': return 'I';
    case L'\u015E': case L'\u015F': return 'S';
    default: return '\0';
  }
}

}  // namespace

std::string default_device_name() {
  const auto name = env_var(L"COMPUTERNAME");
  if (!name || !name->valid_unicode) return std::string(FALLBACK_DEVICE_NAME);
  return name->utf8;
}

IdentityDefaults identity_defaults(const AppConfig& config) {
  IdentityDefaults defaults;
  defaults.has_saved_password = config.unattended_hash.has_value();
  const std::string_view alias = trim_unicode_whitespace(config.alias);
  const std::string_view display = trim_unicode_whitespace(config.display_name);
  if (!alias.empty()) {
    defaults.proposed_name = alias;
  } else if (!display.empty()) {
    defaults.proposed_name = display;
  } else {
    defaults.proposed_name = default_device_name();
  }
  defaults.has_saved_identity = !alias.empty() || defaults.has_saved_password;
  return defaults;
}

std::string normalize_device_name(std::string_view name) {
  // Every character of the table lies in the Basic Multilingual Plane; surrogate halves (and
  // the U+FFFD of invalid UTF-8) fall under "any other character".
  std::string out;
  for (const wchar_t c : widen(name)) {
    if (const char kept = normalized_char(c); kept != '\0') out += kept;
  }
  return out;
}

Status apply_identity(std::string_view name, const std::optional<std::string>& password) {
  auto loaded = load_or_create_config();
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  AppConfig& config = loaded->config;
  const std::string normalized = normalize_device_name(trim_unicode_whitespace(name));
  config.display_name = normalized;
  config.alias = normalized;
  config.autostart = true;
  if (password) {
    auto hash = hash_unattended_password(*password);
    if (!hash) return std::unexpected(std::move(hash.error()));
    config.unattended_hash = std::move(*hash);
  }
  if (auto saved = save_config(config); !saved) return saved;
  setup_log(IDENTITY_APPLIED_LOG);
  return {};
}

Status keep_saved_identity() {
  auto loaded = load_or_create_config();
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  loaded->config.autostart = true;
  if (auto saved = save_config(loaded->config); !saved) return saved;
  setup_log(IDENTITY_KEPT_LOG);
  return {};
}

}  // namespace korvanta::setup
