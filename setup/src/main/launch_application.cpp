#include "main/launch_application.h"

#include <windows.h>
#include <userenv.h>

#include <memory>
#include <utility>

#include "core/text.h"
#include "guncelle/component_shutdown.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"
#include "main/child_process.h"

namespace korvanta::setup {

namespace {

// Access the duplicated token needs to become a new process's primary token.
constexpr DWORD PRIMARY_TOKEN_ACCESS =
    TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
    TOKEN_ADJUST_SESSIONID;

class RealLaunchStarter final : public LaunchStarter {
 public:
  Result<std::optional<UniqueHandle>> shell_token(std::string& no_shell_reason) override {
    const HWND shell = ::GetShellWindow();
    if (shell == nullptr) {
      no_shell_reason = "no shell window";
      return std::nullopt;
    }
    DWORD shell_pid = 0;
    ::GetWindowThreadProcessId(shell, &shell_pid);
    if (shell_pid == 0) return fail("shell window without a process", Failure::last_os_error());
    DWORD shell_session = 0;
    DWORD own_session = 0;
    if (!::ProcessIdToSessionId(shell_pid, &shell_session) ||
        !::ProcessIdToSessionId(::GetCurrentProcessId(), &own_session)) {
      return fail("session of the shell", Failure::last_os_error());
    }
    if (shell_session != own_session) {
      no_shell_reason = "shell in session " + std::to_string(shell_session) +
                        ", installer in session " + std::to_string(own_session);
      return std::nullopt;
    }
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shell_pid));
    if (!process) return fail("open shell process", Failure::last_os_error());
    UniqueHandle token;
    if (!::OpenProcessToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY, token.put())) {
      return fail("open shell token", Failure::last_os_error());
    }
    UniqueHandle primary;
    if (!::DuplicateTokenEx(token.get(), PRIMARY_TOKEN_ACCESS, nullptr, SecurityImpersonation,
                            TokenPrimary, primary.put())) {
      return fail("duplicate shell token", Failure::last_os_error());
    }
    return std::optional<UniqueHandle>(std::move(primary));
  }

  Status start_with_token(HANDLE token, const std::string& app_path) override {
    // The user's own environment, not the installer's: an administrator who elevated the
    // installer over the user's session has another profile (APPDATA, TEMP, ...).
    void* raw_environment = nullptr;
    if (!::CreateEnvironmentBlock(&raw_environment, token, FALSE)) {
      return fail("environment of the shell's user", Failure::last_os_error());
    }
    const std::unique_ptr<void, decltype(&::DestroyEnvironmentBlock)> environment(
        raw_environment, &::DestroyEnvironmentBlock);
    const std::wstring application = widen(app_path);
    std::wstring command_line = L"\"" + application + L"\"";
    const std::wstring folder = widen(INSTALL_DIR);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessWithTokenW(token, 0, application.c_str(), command_line.data(),
                                   CREATE_UNICODE_ENVIRONMENT, environment.get(), folder.c_str(),
                                   &startup, &info)) {
      return fail("start with the shell token", Failure::last_os_error());
    }
    const UniqueHandle process(info.hProcess);
    const UniqueHandle thread(info.hThread);
    return {};
  }

  Status start_with_own_token(const std::string& app_path) override {
    return start_detached(app_path, std::string(INSTALL_DIR));
  }
};

}  // namespace

LaunchStarter& real_launch_starter() {
  static RealLaunchStarter starter;
  return starter;
}

void start_application(const std::string& app_path, LaunchStarter& starter) {
  std::string no_shell_reason;
  const Result<std::optional<UniqueHandle>> token = starter.shell_token(no_shell_reason);
  if (token && !token->has_value()) {
    setup_log("[SETUP] launch user_token=none reason=" + no_shell_reason +
              " start=installer_token");
    (void)starter.start_with_own_token(app_path);
    return;
  }
  const Status started =
      token ? starter.start_with_token((*token)->get(), app_path) : Status(std::unexpected(token.error()));
  if (!started) {
    setup_log("[SETUP] launch user_token=failed reason=" + started.error().full_text() +
              " start=none");
  }
}

void launch_application(const std::string& app_path) {
  setup_log(LAUNCH_LOG);
  // Whatever still runs is closed again; the new program starts even if something stays.
  (void)stop_desktop_app_and_wait();
  // No arguments and no show request: the application decides how it opens.
  start_application(app_path, real_launch_starter());
  setup_log(SUCCESS_LOG);
}

}  // namespace korvanta::setup
