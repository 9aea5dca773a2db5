// The installer's part in the device identity: what name to propose in the device form, and
// writing the user's answer (a new name and optionally a connection password, or "keep what is
// saved") into config.json, setting the startup flag either way. The key material is never
// touched here; it was created once by the first load of the configuration.
//
// Both writing operations rewrite the whole file and log one line on success only; on failure
// the configuration's own error comes back unchanged and config.json keeps its content, so the
// user can try again.
#pragma once

#include "config/app_config.h"
#include "core/failure.h"
#include "lib/device_name.h"  // normalize_device_name, shared with the installer window

#include <optional>
#include <string>
#include <string_view>

namespace korvanta::setup {

inline constexpr std::string_view IDENTITY_APPLIED_LOG = "[SETUP] cihaz adi ve acilis bayragi yazildi";
inline constexpr std::string_view IDENTITY_KEPT_LOG = "[SETUP] eski cihaz adi ve sifre korundu";

struct IdentityDefaults {
  std::string proposed_name;        // shown in the form; not normalized
  bool has_saved_password = false;  // a password hash is stored, so a new one may be left out
  bool has_saved_identity = false;  // an earlier install set a name or a password
};

// The trimmed alias, else the trimmed display name, else default_device_name().
IdentityDefaults identity_defaults(const AppConfig& config);

// %COMPUTERNAME%, or "ZORV-PC" when it is not set or not valid Unicode.
std::string default_device_name();

// Stores the normalized, trimmed name as display_name and alias, sets autostart, and replaces
// the password hash when a password is given (taken exactly as entered).
Status apply_identity(std::string_view name, const std::optional<std::string>& password);

// Sets autostart and rewrites config.json with everything else as it was.
Status keep_saved_identity();

}  // namespace korvanta::setup
