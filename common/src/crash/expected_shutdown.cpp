#include "crash/expected_shutdown.h"

#include "config/config_paths.h"
#include "config/environment.h"
#include "config/file_io.h"
#include "core/safe_file.h"
#include "core/text.h"

#include <windows.h>

#include <array>
#include <exception>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvanta {

namespace {

constexpr std::array<std::string_view, SHUTDOWN_REASON_COUNT> REASON_NAMES = {
    "USER_EXIT",
    "TRAY_EXIT",
    "INSTALLER_SHUTDOWN",
    "UPDATE_SHUTDOWN",
    "WINDOWS_SHUTDOWN",
    "SINGLE_INSTANCE_HANDOFF",
    "CONTROLLED_RELAUNCH",
    "RUNTIME_PANIC",
    "NATIVE_EXCEPTION",
    "FATAL_RUNTIME_ERROR",
    "RENDER_FAILURE",
    "GRAPHICS_BACKEND_FAILURE",
    "OUT_OF_MEMORY",
    "STACK_OVERFLOW",
    "UNEXPECTED_PROCESS_EXIT",
    "EXTERNAL_TERMINATION",
    "UNKNOWN_ABRUPT_TERMINATION",
    "UNKNOWN",
};

// The last expected reason; everything after it is an abnormal end.
constexpr auto LAST_EXPECTED_REASON = ShutdownReason::CONTROLLED_RELAUNCH;

constexpr std::string_view LOGS_DIR_NAME = "logs";
constexpr std::string_view PRODUCT_DATA_DIR_NAME = "Korvanta";

std::optional<std::string> executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= 32768) return std::nullopt;  // longer than any Windows path
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string_view shutdown_reason_name(ShutdownReason reason) {
  const auto value = static_cast<std::uint32_t>(reason);
  return value < REASON_NAMES.size() ? REASON_NAMES[value] : REASON_NAMES.back();
}

bool is_expected_shutdown(ShutdownReason reason) {
  return static_cast<std::uint32_t>(reason) <= static_cast<std::uint32_t>(LAST_EXPECTED_REASON);
}

std::string expected_shutdown_json(const ExpectedShutdown& record) {
  nlohmann::ordered_json json;
  json["pid"] = record.pid;
  json["generation"] = record.generation;
  json["reason"] = record.reason;
  return json.dump();
}

std::string logs_dir() {
  if (auto exe = executable_path()) {
    if (auto folder = parent_dir(*exe)) return join_path(*folder, LOGS_DIR_NAME);
  }
  return join_path(config_dir(), LOGS_DIR_NAME);
}

std::string shared_logs_dir() {
  if (auto programdata = env_var(L"PROGRAMDATA")) {
    return join_path(join_path(programdata->utf8, PRODUCT_DATA_DIR_NAME), LOGS_DIR_NAME);
  }
  return std::string(DEFAULT_SHARED_LOGS_DIR);
}

Status write_marker_file(std::string_view path, const ExpectedShutdown& record) {
  const auto folder_path = parent_dir(path);
  if (!folder_path) return fail_os(ERROR_BAD_PATHNAME);
  const std::string_view name = path.substr(path.find_last_of("\\/") + 1);
  std::string bytes;
  try {
    bytes = expected_shutdown_json(record);
  } catch (const std::exception& error) {
    return fail(error.what());  // e.g. a reason text that is not valid UTF-8
  }
  // Both folders may have been made by anybody: the folder is reached by handle, the old
  // marker removed through its own handle, the new one created fresh beside it. A link on the
  // way or at the marker's name stops the write.
  auto folder = SafeFolder::open(*folder_path, IfMissing::Create);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (auto removed = folder->delete_file(name); !removed && !is_not_found(removed.error())) {
    return removed;
  }
  auto file = folder->create_new_file(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE);
  if (!file) return std::unexpected(std::move(file.error()));
  return write_all(file->get(), bytes);
}

bool write_json_file(std::string_view path, const ExpectedShutdown& record) {
  return write_marker_file(path, record).has_value();
}

std::vector<MarkerRefusal> write_expected_shutdown(std::uint32_t pid, std::uint64_t generation,
                                                   ShutdownReason reason) {
  std::vector<MarkerRefusal> refused;
  if (!is_expected_shutdown(reason)) return refused;
  try {
    const ExpectedShutdown record{pid, generation, std::string(shutdown_reason_name(reason))};
    for (const std::string& path : {join_path(logs_dir(), EXPECTED_SHUTDOWN_FILE_NAME),
                                    join_path(shared_logs_dir(), EXPECTED_SHUTDOWN_FILE_NAME)}) {
      const Status written = write_marker_file(path, record);
      if (written) continue;
      const std::string_view why = refusal_reason(written.error());
      if (!why.empty()) refused.push_back({path, std::string(why)});
    }
  } catch (...) {
    // Out of memory while building a path: the marker is best effort, the shutdown goes on.
  }
  return refused;
}

}  // namespace korvanta
