#include "config/config_store.h"

#include "config/config_paths.h"
#include "config/device_id.h"
#include "config/environment.h"
#include "config/file_io.h"
#include "config/unicode_text.h"
#include "core/text.h"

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

// A save whose copy onto config.json was cut short (a kill or a power cut while another program
// held config.json, see save_config) leaves config.json a torn prefix of the new content and
// the whole new content, written and flushed before the copy began, in config.json.tmp. The
// save is finished from there; nothing happens unless config.json.tmp is itself a whole,
// usable configuration.
std::optional<LoadedConfig> finish_interrupted_save(const std::string& path) {
  const std::string tmp = join_path(config_dir(), CONFIG_TMP_FILE_NAME);
  if (!path_exists(tmp)) return std::nullopt;
  auto text = read_file(tmp, CONFIG_MAX_BYTES);
  if (!text) return std::nullopt;
  auto loaded = config_from_text(*text);
  if (!loaded) return std::nullopt;
  if (!move_replace(tmp, path)) {
    // Still held: overwritten in place again; config.json.tmp stays until that is done.
    if (!copy_replace(tmp, path)) return std::nullopt;
    (void)delete_file(tmp);
  }
  return std::move(*loaded);
}

}  // namespace

Result<LoadedConfig> load_or_create_config() {
  const std::string path = config_path();
  if (path_exists(path)) {
    auto text = read_file(path, CONFIG_MAX_BYTES);
    if (!text) return fail(std::string(CONFIG_READ_FAILED), std::move(text.error()));
    auto loaded = config_from_text(*text);
    if (!loaded) {
      if (auto finished = finish_interrupted_save(path)) return std::move(*finished);
    }
    return loaded;
  }
  auto created = create_config();
  if (!created) return created;
  if (auto saved = save_config(created->config); !saved) return std::unexpected(saved.error());
  return created;
}

Status save_config(const AppConfig& config) {
  const std::string dir = config_dir();
  if (auto made = create_dir_all(dir); !made) {
    return fail(std::string(CONFIG_DIR_FAILED), std::move(made.error()));
  }
  const std::string tmp = join_path(dir, CONFIG_TMP_FILE_NAME);
  const std::string target = join_path(dir, CONFIG_FILE_NAME);
  auto text = app_config_to_json(config);
  if (!text) return std::unexpected(std::move(text.error()));
  // Flushed before the move: after a power cut config.json is the old or the new file, never
  // an empty one that would make every later load fail.
  if (auto written = write_file(tmp, *text, Durability::FlushToDisk); !written) {
    return fail(std::string(CONFIG_WRITE_FAILED), std::move(written.error()));
  }
  if (!move_replace(tmp, target)) {
    // The move can fail while another program holds config.json open; overwriting in place
    // then still delivers the new content.
    if (auto copied = copy_replace(tmp, target); !copied) return copied;
  }
  // After a copy, config.json.tmp stays until the copy is complete: a copy cut short leaves
  // it for the next load to finish the save (finish_interrupted_save).
  (void)delete_file(tmp);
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
