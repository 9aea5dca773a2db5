#include "app/respawn_watcher.h"

#include <windows.h>

#include <cwchar>

#include "common/knobs.h"
#include "common/program_paths.h"
#include "core/failure.h"
#include "core/text.h"
#include "core/win_handle.h"

namespace korvanta::standin {
namespace {

constexpr wchar_t WATCHER_PREFIX[] = L"standin-watcher-";
constexpr std::string_view WATCHER_PROGRAM = "app-watcher";

std::wstring temp_folder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(buffer, length);  // ends with a backslash
}

// Watcher copies of earlier runs; the ones still running are in use and stay.
void delete_old_watcher_copies(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  FindHandle search(FindFirstFileW((folder + WATCHER_PREFIX + L"*.exe").c_str(), &found));
  if (!search) return;
  do {
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search.get(), &found));
}

Result<UniqueHandle> start_process(const std::wstring& image, std::wstring command_line,
                                   bool inherit_handles, DWORD& pid) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(image.c_str(), command_line.data(), nullptr, nullptr,
                      inherit_handles ? TRUE : FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return fail("start " + narrow(image), Failure::last_os_error());
  }
  UniqueHandle thread(info.hThread);
  pid = info.dwProcessId;
  return UniqueHandle(info.hProcess);
}

}  // namespace

void start_respawn_watcher(std::int64_t respawns, const EventLog& log) {
  const std::wstring folder = temp_folder();
  const std::wstring self = own_image_path();
  if (folder.empty() || self.empty()) {
    log.line("respawn watcher not started: no temp folder or image path");
    return;
  }
  delete_old_watcher_copies(folder);
  const std::wstring watcher =
      folder + WATCHER_PREFIX + std::to_wstring(GetCurrentProcessId()) + L".exe";
  if (!CopyFileW(self.c_str(), watcher.c_str(), FALSE)) {
    log.line("respawn watcher not copied: " + Failure::last_os_error().full_text());
    return;
  }
  // The only inheritable handle of this process: the watcher's view of the application.
  HANDLE inheritable = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &inheritable,
                       SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
    log.line("respawn watcher not started: " + Failure::last_os_error().full_text());
    return;
  }
  UniqueHandle self_handle(inheritable);
  const std::wstring command_line =
      quoted(watcher) + L" " + WATCH_SWITCH + L" " +
      std::to_wstring(reinterpret_cast<std::uintptr_t>(inheritable)) + L" " +
      std::to_wstring(respawns) + L" " + quoted(self);
  DWORD pid = 0;
  auto started = start_process(watcher, command_line, true, pid);
  if (!started) {
    log.line("respawn watcher not started: " + started.error().full_text());
    return;
  }
  log.line("respawn watcher pid=" + std::to_string(pid) + " respawns=" + std::to_string(respawns));
}

int run_respawn_watcher(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  const EventLog log(WATCHER_PROGRAM, Knobs::load(APP_PROGRAM).text("log"));
  const auto handle_value = static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 10));
  const long long respawns = std::wcstoll(argv[3], nullptr, 10);
  const std::wstring app_path = argv[4];
  UniqueHandle watched(reinterpret_cast<HANDLE>(handle_value));
  for (long long done = 0; done < respawns; ++done) {
    WaitForSingleObject(watched.get(), INFINITE);
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(watched.get(), &exit_code) || exit_code == 0) {
      log.line("application exited normally");
      return 0;
    }
    DWORD pid = 0;
    auto started =
        start_process(app_path, quoted(app_path) + L" " + RESPAWNED_SWITCH, false, pid);
    if (!started) {
      log.line("respawn failed: " + started.error().full_text());
      return 1;
    }
    log.line("respawned pid=" + std::to_string(pid) + " after exit_code=" +
             std::to_string(exit_code) + " respawn=" + std::to_string(done + 1) + "/" +
             std::to_string(respawns));
    watched = std::move(*started);
  }
  log.line("respawns used up");
  return 0;
}

}  // namespace korvanta::standin
