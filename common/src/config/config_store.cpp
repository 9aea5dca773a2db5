#include "config/config_store.h"

#include "config/config_paths.h"
#include "config/device_id.h"
#include "config/environment.h"
#include "config/file_io.h"
#include "config/unicode_text.h"
#include "core/safe_file.h"
#include "core/text.h"

#include <windows.h>

#include <optional>

namespace korvanta {

namespace {

// The configuration held in a file's bytes, with its identity.
Result<LoadedConfig> config_from_text(const std::string& text) {
  if (!is_valid_utf8(text)) {
    return fail(std::string(CONFIG_READ_FAILED), Failure(std::string(NOT_UTF8_MESSAGE)));
  }
  auto config = parse_app_config(text);
  if (!config) return fail(std::string(CONFIG_JSON_BROKEN), std::move(config.error()));
  auto identity =
      identity_from_config(config->ed25519_seed_hex, config->tls_cert_pem, config->tls_key_pem);
  if (!identity) return std::unexpected(std::move(identity.error()));
  return LoadedConfig{std::move(*config), std::move(*identity)};
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<std::string> read_config_file(const SafeFolder& folder, std::string_view name) {
  auto file = folder.open_file(name, GENERIC_READ, SHARE_ALL);
  if (!file) return std::unexpected(std::move(file.error()));
  return read_all(file->get(), CONFIG_MAX_BYTES);
}

// Overwrites config.json in place (for when another program holds it so that it cannot be
// replaced by a rename) and waits until the bytes are on the disk.
Status overwrite_in_place(const SafeFolder& folder, std::string_view bytes) {
  auto file = folder.open_file(CONFIG_FILE_NAME, GENERIC_WRITE, SHARE_ALL);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!SetEndOfFile(file->get())) return fail_last_os();
  if (auto written = write_all(file->get(), bytes); !written) return written;
  if (!FlushFileBuffers(file->get())) return fail_last_os();
  return {};
}

// config.json is what a copy cut short leaves of `whole`: its beginning, possibly followed by
// zero bytes (a file extended before its data reached the disk), and never all of it.
bool is_cut_short_copy_of(std::string_view config, std::string_view whole) {
  const std::size_t kept = config.find_last_not_of('\0');
  const std::string_view prefix = config.substr(0, kept == std::string_view::npos ? 0 : kept + 1);
  return prefix.size() < whole.size() && whole.starts_with(prefix);
}

// A save whose copy onto config.json was cut short (a kill or a power cut while another program
// held config.json, see save_config) leaves config.json a torn prefix of the new content and
// the whole new content, written and flushed before the copy began, in config.json.tmp. The
// save is finished from there. Nothing happens unless config.json is exactly such a prefix and
// config.json.tmp is a whole, usable configuration: any other broken config.json stays as it is.
std::optional<LoadedConfig> finish_interrupted_save(const SafeFolder& folder,
                                                    std::string_view config_bytes) {
  auto text = read_config_file(folder, CONFIG_TMP_FILE_NAME);
  if (!text || !is_cut_short_copy_of(config_bytes, *text)) return std::nullopt;
  auto loaded = config_from_text(*text);
  if (!loaded) return std::nullopt;
  if (!folder.rename_replace(CONFIG_TMP_FILE_NAME, CONFIG_FILE_NAME)) {
    // Still held: overwritten in place again, and on the disk before config.json.tmp goes.
    if (!overwrite_in_place(folder, *text)) return std::nullopt;
    (void)folder.delete_file(CONFIG_TMP_FILE_NAME);
  }
  return std::move(*loaded);
}

}  // namespace

Result<LoadedConfig> load_or_create_config() {
  // The folder and the file are reached by handle and never through a link: the installer runs
  // elevated, and the folder may be somebody else's.
  auto folder = SafeFolder::open(config_dir());
  if (folder) {
    auto text = read_config_file(*folder, CONFIG_FILE_NAME);
    if (text) {
      auto loaded = config_from_text(*text);
      if (!loaded) {
        if (auto finished = finish_interrupted_save(*folder, *text)) return std::move(*finished);
      }
      return loaded;
    }
    // Only a definite "not found" counts as absent: a file that is there but cannot be seen
    // is never replaced by a new identity.
    if (!is_not_found(text.error())) {
      return fail(std::string(CONFIG_READ_FAILED), std::move(text.error()));
    }
  } else if (!is_not_found(folder.error())) {
    return fail(std::string(CONFIG_READ_FAILED), std::move(folder.error()));
  }
  auto created = create_config();
  if (!created) return created;
  if (auto saved = save_config(created->config); !saved) return std::unexpected(saved.error());
  return created;
}

Status save_config(const AppConfig& config) {
  auto folder = SafeFolder::open(config_dir(), IfMissing::Create);
  if (!folder) return fail(std::string(CONFIG_DIR_FAILED), std::move(folder.error()));
  auto text = app_config_to_json(config);
  if (!text) return std::unexpected(std::move(text.error()));
  // A fresh config.json.tmp, flushed before the rename: after a power cut config.json is the
  // old or the new file, never an empty one that would make every later load fail.
  {
    // A folder in the way is left for the create to fail on with the system's error.
    if (auto removed = folder->delete_file(CONFIG_TMP_FILE_NAME);
        !removed && !is_not_found(removed.error()) &&
        refusal_reason(removed.error()) != REFUSED_WRONG_KIND) {
      return fail(std::string(CONFIG_WRITE_FAILED), std::move(removed.error()));
    }
    auto tmp = folder->create_new_file(CONFIG_TMP_FILE_NAME, GENERIC_WRITE, SHARE_ALL);
    if (!tmp) return fail(std::string(CONFIG_WRITE_FAILED), std::move(tmp.error()));
    Status written = write_all(tmp->get(), *text);
    if (written && !FlushFileBuffers(tmp->get())) written = fail_last_os();
    if (!written) return fail(std::string(CONFIG_WRITE_FAILED), std::move(written.error()));
  }
  if (const Status renamed = folder->rename_replace(CONFIG_TMP_FILE_NAME, CONFIG_FILE_NAME);
      !renamed) {
    // A link at config.json is left alone, not written through.
    if (!refusal_reason(renamed.error()).empty()) return renamed;
    // The rename can fail while another program holds config.json open; overwriting in place
    // then still delivers the new content.
    if (auto copied = overwrite_in_place(*folder, *text); !copied) return copied;
  }
  // After a copy, config.json.tmp stays until the copy is on the disk: a copy cut short leaves
  // it for the next load to finish the save (finish_interrupted_save).
  (void)folder->delete_file(CONFIG_TMP_FILE_NAME);
  return {};
}

std::string host_display_name() {
  const auto host = physical_dns_host_name();
  if (!host || !is_valid_utf16(*host)) return std::string(FALLBACK_DEVICE_NAME);
  return narrow(*host);
}

Result<LoadedConfig> create_config() {
  auto identity = generate_identity();
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto device_id = derive_device_id();
  if (!device_id) return std::unexpected(std::move(device_id.error()));
  AppConfig config;
  config.device_id = std::move(*device_id);
  config.ed25519_seed_hex = hex_encode(identity->signing_key.seed);
  config.tls_cert_pem = identity->cert_pem;
  config.tls_key_pem = identity->key_pem;
  config.server_addr = std::string(DEFAULT_SERVER_ADDR);
  config.display_name = host_display_name();
  return LoadedConfig{std::move(config), std::move(*identity)};
}

}  // namespace korvanta
