// Loading, creating and saving config.json. A present file is only ever read, never repaired
// from anything but the remains of the installer's own save: if it cannot be read or understood
// every load fails, so the device's identity (number, keys, certificate) is never silently
// replaced. Only an absent file leads to a new configuration with a fresh identity, saved at
// once. Saving writes "config.json.tmp" and moves it over config.json, so readers never see a
// half-written file; when another program holds config.json so that it cannot be replaced, the
// content is copied over it instead, and config.json.tmp is removed only once that copy is
// complete.
#pragma once

#include "config/app_config.h"
#include "core/failure.h"
#include "crypto/identity.h"

#include <string_view>

namespace korvanta {

// Context texts of the failures (the cause follows after ": ").
inline constexpr std::string_view CONFIG_READ_FAILED = "config okunamadi";
inline constexpr std::string_view CONFIG_JSON_BROKEN = "config json bozuk";
inline constexpr std::string_view CONFIG_DIR_FAILED = "config klasoru acilamadi";
inline constexpr std::string_view CONFIG_WRITE_FAILED = "config yazilamadi";
// The cause of CONFIG_READ_FAILED for a file that is not UTF-8.
inline constexpr std::string_view NOT_UTF8_MESSAGE = "stream did not contain valid UTF-8";
// Larger files are refused as unreadable rather than read into memory.
inline constexpr std::size_t CONFIG_MAX_BYTES = 256u * 1024 * 1024;

struct LoadedConfig {
  AppConfig config;
  DeviceIdentity identity;
};

// Reads config.json when anything exists at its path (errors: CONFIG_READ_FAILED,
// CONFIG_JSON_BROKEN, the identity material's own texts; the file is never written then).
// One exception: a config.json that was read but is not a usable configuration, beside a
// config.json.tmp that is one, is what a copy cut short leaves (see save_config); that save is
// finished and the configuration in it returned. Otherwise creates and saves a new
// configuration.
Result<LoadedConfig> load_or_create_config();

// Writes the whole configuration atomically. Errors: CONFIG_DIR_FAILED, CONFIG_WRITE_FAILED,
// the serialiser's message, or the copy's system error when neither the move nor the copy of
// the temporary file onto config.json worked.
Status save_config(const AppConfig& config);

// A new configuration: fresh identity, derived device number, default server, host name as
// display name, everything else empty. Not saved.
Result<LoadedConfig> create_config();

// The machine's physical DNS host name for display_name; FALLBACK_DEVICE_NAME when it is
// unavailable or not valid Unicode.
std::string host_display_name();

}  // namespace korvanta
