// config.json, the product's per-user configuration: the records and their JSON form. The
// file is shared with the product's programs, so its form is a compatibility contract:
//
// Reading: keys are matched exactly and unknown keys are ignored (and so dropped on the next
// save); a known key given twice in one object is an error; null is accepted only for the three
// optional strings; `last_success_unix` takes only integers 0..2^64-1; a `recent_targets` element
// is either a bare device-number string (the older form) or a full object. Whatever the reader
// rejects is rejected whole, so a file the product cannot understand is never half-applied.
//
// Writing: pretty-printed with two-space indentation, `"key": value`, fields in the order below,
// null for absent optional strings, `[]` for empty arrays, UTF-8 without BOM, no final newline.
//
// Plain C++ (no Win32): also built natively for the fuzzer.
#pragma once

#include "core/failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

// The product's rendezvous server: a host the product runs, on the product's fixed port.
inline constexpr std::string_view DEFAULT_RENDEZVOUS_HOST = "rendezvous.korvanta.com";
inline constexpr std::uint16_t RENDEZVOUS_PORT = 6100;
inline constexpr std::string_view DEFAULT_SERVER_ADDR = "rendezvous.korvanta.com:6100";
inline constexpr std::string_view DEFAULT_THEME = "light";
// Used for display_name (and the device name proposal) when the host name is unavailable.
inline constexpr std::string_view FALLBACK_DEVICE_NAME = "ZORV-PC";

// The exact reader message for a recent_targets element of neither accepted form.
inline constexpr std::string_view RECENT_TARGET_MISMATCH =
    "data did not match any variant of untagged enum RecentTargetDe";

struct SavedSecret {
  std::string device_id;
  std::string secret_b64;

  bool operator==(const SavedSecret&) const = default;
};

struct RecentTarget {
  std::string device_id;
  std::string name;
  std::string takma_ad;
  std::uint64_t last_success_unix = 0;
  bool favori = false;
  bool buluttan = false;

  bool operator==(const RecentTarget&) const = default;
};

struct AppConfig {
  std::string device_id;
  std::string ed25519_seed_hex;
  std::string tls_cert_pem;
  std::string tls_key_pem;
  std::string server_addr;
  std::optional<std::string> unattended_hash;
  bool autostart = false;
  std::string display_name;
  std::string alias;
  std::optional<std::string> account_token;
  std::optional<std::string> account_email;
  std::vector<SavedSecret> saved_secrets;
  std::vector<RecentTarget> recent_targets;
  std::string theme{DEFAULT_THEME};

  bool operator==(const AppConfig&) const = default;
};

// Parses one JSON document into an AppConfig. The failure's text is the reader's message
// (e.g. "missing field `server_addr`", "duplicate field `theme`", RECENT_TARGET_MISMATCH).
// The text must already be known to be UTF-8; a leading byte-order mark is a JSON error.
Result<AppConfig> parse_app_config(std::string_view text);

// The file's bytes for a configuration. Fails only for strings that are not valid UTF-8.
Result<std::string> app_config_to_json(const AppConfig& config);

}  // namespace korvanta
