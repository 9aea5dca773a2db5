#include "main/identity_provisioning.h"

#include "config/config_store.h"
#include "config/environment.h"
#include "config/unicode_text.h"
#include "core/text.h"
#include "crypto/password_hash.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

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
