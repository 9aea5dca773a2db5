// Which of the product's programs are running, where their images live, in which session and
// at which integrity level. Every call reads the process table afresh: the product's programs
// start and stop concurrently with the installer, so no answer is ever reused. Nothing here
// fails towards the caller; what cannot be read only narrows the answer (missing records, an
// empty path, "?" as the integrity label, session 0).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::setup {

// One running process that carries one of the product's program names.
struct ProcessRecord {
  std::string name;       // as the process table reports it, letter case included
  std::string integrity;  // "Medium", "High", "SYSTEM", "0x<RID>", or "?"
  std::string path;       // Win32 image path; empty when unreadable
  std::uint32_t pid = 0;
  std::uint32_t session_id = 0;  // 0 when unreadable

  friend bool operator==(const ProcessRecord&, const ProcessRecord&) = default;
};

// The program names looked for, in the order of the raw inventory's records.
inline constexpr std::array<std::string_view, 4> PRODUCT_PROCESS_NAMES = {
    "Korvanta.exe", "zorv-remote.exe", "KorvantaService.exe", "KorvantaAgent.exe"};
// The desktop application, under its current and its earlier file name.
inline constexpr std::array<std::string_view, 2> UI_PROCESS_NAMES = {"Korvanta.exe",
                                                                      "zorv-remote.exe"};
inline constexpr std::string_view AGENT_PROCESS_NAME = "KorvantaAgent.exe";

// Folder prefixes of the current and the earlier install folders. A plain prefix test: a
// sibling such as "C:\Program Files\Korvanta2" counts too.
inline constexpr std::array<std::string_view, 3> PRODUCT_FOLDERS = {
    "C:\\Program Files\\Korvanta", "C:\\Program Files\\ZORV-REMOTE", "C:\\KORVANTA"};
// A path that contains the installer's own file name (lower case) is never a product path.
inline constexpr std::string_view INSTALLER_FILE_LOWER = "korvantasetup.exe";

// Poll interval of wait_for_agent_process.
inline constexpr int AGENT_POLL_MS = 200;

// The integrity label of a mandatory-label RID: 0x2000 "Medium", 0x3000 "High", 0x4000
// "SYSTEM", else "0x" and the RID in upper-case hexadecimal.
std::string integrity_label(std::uint32_t rid);

// Builds the record of one process from its pid and table name.
ProcessRecord make_process_record(std::uint32_t pid, std::string name);

// The raw inventory: every process (the installer excepted) named in PRODUCT_PROCESS_NAMES,
// grouped by name in table order, then in process-table order; any image path.
std::vector<ProcessRecord> snapshot_processes();

// Whether an image path lies in PRODUCT_FOLDERS ("/" taken as "\", ASCII case folded) and does
// not contain the installer's file name.
bool is_product_path(std::string_view path);
bool is_ui_process_name(std::string_view name);

// Raw inventory filtered by is_product_path.
std::vector<ProcessRecord> product_processes();
// Desktop applications whose path is a product path OR unreadable (a process that cannot be
// inspected is still asked to close and killed).
std::vector<ProcessRecord> ui_processes();
std::size_t ui_process_count();
// Pids of product_processes() that are desktop applications (unreadable paths dropped).
std::vector<std::uint32_t> ui_pids();
// Pids of product_processes() with that name (ASCII case-insensitive).
std::vector<std::uint32_t> pids_named(std::string_view name);
// Whether the raw inventory has that pid with a product path.
bool is_product_pid(std::uint32_t pid);

// Whether a product "KorvantaAgent.exe" appears within `timeout_ms`, polling every 200 ms;
// one last check after the time is up.
bool wait_for_agent_process(int timeout_ms);

// "[SETUP PROCESS] snapshot={label}", then one line per raw-inventory record.
void log_process_snapshot(std::string_view label);

std::vector<std::uint32_t> pids_of(const std::vector<ProcessRecord>& records);

}  // namespace korvanta::setup
