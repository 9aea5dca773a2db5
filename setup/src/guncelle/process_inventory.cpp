#include "guncelle/process_inventory.h"

#include "core/clock.h"
#include "core/text.h"
#include "guncelle/proc_system.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

namespace {

constexpr std::uint32_t RID_MEDIUM = 0x2000;
constexpr std::uint32_t RID_HIGH = 0x3000;
constexpr std::uint32_t RID_SYSTEM = 0x4000;

std::string fold_path(std::string_view path) {
  std::string folded = ascii_lower(path);
  for (char& c : folded) {
    if (c == '/') c = '\\';
  }
  return folded;
}

}  // namespace

std::string integrity_label(std::uint32_t rid) {
  switch (rid) {
    case RID_MEDIUM: return "Medium";
    case RID_HIGH: return "High";
    case RID_SYSTEM: return "SYSTEM";
    default: break;
  }
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string digits;
  do {
    digits.insert(digits.begin(), HEX[rid & 0xF]);
    rid >>= 4;
  } while (rid != 0);
  return "0x" + digits;
}

ProcessRecord make_process_record(std::uint32_t pid, std::string name) {
  ProcSystem& os = proc_system();
  ProcessRecord record;
  record.name = std::move(name);
  record.pid = pid;
  record.session_id = os.process_session_id(pid).value_or(0);
  record.path = os.process_image_path(pid);
  const auto rid = os.process_integrity_rid(pid);
  record.integrity = rid ? integrity_label(*rid) : "?";
  return record;
}

std::vector<ProcessRecord> snapshot_processes() {
  ProcSystem& os = proc_system();
  const std::uint32_t self = os.current_process_id();
  // One snapshot serves the four passes: the record order (table name first, then snapshot
  // order) is the same as with a snapshot per name, and the answer is one consistent moment.
  const std::vector<ProcessEntry> table = os.list_processes();
  std::vector<ProcessRecord> records;
  for (std::string_view wanted : PRODUCT_PROCESS_NAMES) {
    for (const ProcessEntry& entry : table) {
      if (entry.pid != self && ascii_iequals(entry.name, wanted)) {
        records.push_back(make_process_record(entry.pid, entry.name));
      }
    }
  }
  return records;
}

bool is_product_path(std::string_view path) {
  if (path.empty()) return false;
  const std::string folded = fold_path(path);
  if (folded.find(INSTALLER_FILE_LOWER) != std::string::npos) return false;
  for (std::string_view folder : PRODUCT_FOLDERS) {
    if (folded.starts_with(fold_path(folder))) return true;
  }
  return false;
}

bool is_ui_process_name(std::string_view name) {
  for (std::string_view ui : UI_PROCESS_NAMES) {
    if (ascii_iequals(name, ui)) return true;
  }
  return false;
}

std::vector<ProcessRecord> product_processes() {
  std::vector<ProcessRecord> result;
  for (ProcessRecord& record : snapshot_processes()) {
    if (is_product_path(record.path)) result.push_back(std::move(record));
  }
  return result;
}

std::vector<ProcessRecord> ui_processes() {
  std::vector<ProcessRecord> result;
  for (ProcessRecord& record : snapshot_processes()) {
    if (is_ui_process_name(record.name) && (record.path.empty() || is_product_path(record.path))) {
      result.push_back(std::move(record));
    }
  }
  return result;
}

std::size_t ui_process_count() { return ui_processes().size(); }

std::vector<std::uint32_t> ui_pids() {
  std::vector<std::uint32_t> pids;
  for (const ProcessRecord& record : product_processes()) {
    if (is_ui_process_name(record.name)) pids.push_back(record.pid);
  }
  return pids;
}

std::vector<std::uint32_t> pids_named(std::string_view name) {
  std::vector<std::uint32_t> pids;
  for (const ProcessRecord& record : product_processes()) {
    if (ascii_iequals(record.name, name)) pids.push_back(record.pid);
  }
  return pids;
}

bool is_product_pid(std::uint32_t pid) {
  for (const ProcessRecord& record : snapshot_processes()) {
    if (record.pid == pid && is_product_path(record.path)) return true;
  }
  return false;
}

bool wait_for_agent_process(int timeout_ms) {
  const Millis start = clock().now();
  while (elapsed_since(start) < Millis(timeout_ms)) {
    if (!pids_named(AGENT_PROCESS_NAME).empty()) return true;
    clock().sleep(Millis(AGENT_POLL_MS));
  }
  return !pids_named(AGENT_PROCESS_NAME).empty();
}

void log_process_snapshot(std::string_view label) {
  setup_log("[SETUP PROCESS] snapshot=" + std::string(label));
  for (const ProcessRecord& r : snapshot_processes()) {
    setup_log("[SETUP PROCESS] name=" + r.name + " pid=" + std::to_string(r.pid) +
              " session_id=" + std::to_string(r.session_id) + " elevated/system=" + r.integrity +
              " path=" + r.path);
  }
}

std::vector<std::uint32_t> pids_of(const std::vector<ProcessRecord>& records) {
  std::vector<std::uint32_t> pids;
  pids.reserve(records.size());
  for (const ProcessRecord& record : records) pids.push_back(record.pid);
  return pids;
}

}  // namespace korvanta::setup
