#include "msi/setup_outcome.h"

#include <windows.h>

#include "core/text.h"
#include "core/win_handle.h"

namespace korvanta::msi {

namespace {

bool has_line_starting(std::string_view text, std::string_view start) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(begin, end - begin).starts_with(start)) return true;
    begin = end + 1;
  }
  return false;
}

std::wstring quoted_command_line(const std::string& program, const std::vector<std::string>& args) {
  // Our own switches and a path without quotes in it: no argument needs escaping.
  std::wstring line = L"\"" + widen(program) + L"\"";
  for (const std::string& arg : args) line += L" " + widen(arg);
  return line;
}

// The log file opened for reading, without following a link, and only if the handle resolves to
// the path asked for.
UniqueHandle open_log(const std::string& log_path) {
  UniqueHandle file(::CreateFileW(widen(log_path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return {};
  wchar_t final_path[MAX_PATH + 8];
  const DWORD length = ::GetFinalPathNameByHandleW(file.get(), final_path, MAX_PATH + 8, 0);
  if (length == 0 || length >= MAX_PATH + 8) return {};
  std::wstring resolved(final_path, length);
  if (resolved.starts_with(L"\\\\?\\")) resolved.erase(0, 4);
  if (::CompareStringOrdinal(resolved.c_str(), -1, widen(log_path).c_str(), -1, TRUE) != CSTR_EQUAL) {
    return {};
  }
  return file;
}

}  // namespace

SetupOutcome outcome_of(const Result<std::uint32_t>& exit_code, std::string_view run_log) {
  if (!exit_code) return SetupOutcome::Failed;
  if (*exit_code == 0) return SetupOutcome::Done;
  if (*exit_code == 2 && has_line_starting(run_log, REBOOT_SCHEDULED_LINE) &&
      has_line_starting(run_log, REBOOT_FAILURE_LINE)) {
    return SetupOutcome::RebootRequired;
  }
  return SetupOutcome::Failed;
}

std::uint32_t installer_result(SetupOutcome outcome) {
  switch (outcome) {
    case SetupOutcome::Done: return ERROR_SUCCESS;
    case SetupOutcome::RebootRequired: return ERROR_SUCCESS_REBOOT_REQUIRED;
    case SetupOutcome::Failed: break;
  }
  return ERROR_INSTALL_FAILURE;
}

Result<std::uint32_t> run_bounded(const std::string& program, const std::vector<std::string>& args,
                                  std::chrono::milliseconds limit) {
  std::wstring line = quoted_command_line(program, args);
  std::wstring folder = widen(program);
  folder.resize(folder.find_last_of(L'\\') == std::wstring::npos ? 0 : folder.find_last_of(L'\\'));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(widen(program).c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, folder.empty() ? nullptr : folder.c_str(),
                        &startup, &started)) {
    return fail_last_os();
  }
  const UniqueHandle process(started.hProcess);
  const UniqueHandle thread(started.hThread);
  const Millis start = clock().now();
  while (::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
    if (elapsed_since(start) >= limit) {
      ::TerminateProcess(process.get(), ERROR_TIMEOUT);
      return fail("KorvantaSetup.exe " + std::to_string(limit.count()) +
                  " ms icinde bitmedi, sonlandirildi");
    }
    clock().sleep(SETUP_RUN_POLL);
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) return fail_last_os();
  return static_cast<std::uint32_t>(code);
}

std::uint64_t log_size(const std::string& log_path) {
  const UniqueHandle file = open_log(log_path);
  LARGE_INTEGER size{};
  if (!file || !::GetFileSizeEx(file.get(), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::string log_since(const std::string& log_path, std::uint64_t offset) {
  const UniqueHandle file = open_log(log_path);
  LARGE_INTEGER size{};
  if (!file || !::GetFileSizeEx(file.get(), &size)) return {};
  // A log that shrank was replaced: all of it is this run's.
  if (static_cast<std::uint64_t>(size.QuadPart) < offset) offset = 0;
  LARGE_INTEGER from{};
  from.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(file.get(), from, nullptr, FILE_BEGIN)) return {};
  std::string text;
  char buffer[64 * 1024];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

}  // namespace korvanta::msi
