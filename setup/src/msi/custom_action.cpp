// The custom actions of KorvantaSetup.msi, a DLL in the package's Binary table. Both run
// deferred, in the system context, with the carried KorvantaSetup.exe's path as their
// CustomActionData: "KorvantaInstall" runs it with --sessiz, "KorvantaUninstall" with
// --sessiz --uninstall. Each waits for it (bounded), says in the package's log what happened,
// and answers Windows Installer with success, success with a restart at the end (3010 from
// msiexec), or ERROR_INSTALL_FAILURE (1603).
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "core/win_handle.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"
#include "msi/setup_outcome.h"

namespace korvanta::msi {
namespace {

struct MsiHandleTraits {
  using type = MSIHANDLE;
  static type invalid() { return 0; }
  static bool is_valid(type h) { return h != 0; }
  static void close(type h) { ::MsiCloseHandle(h); }
};
using MsiHandle = Owned<MsiHandleTraits>;

void log_to_package(MSIHANDLE install, const std::string& line) {
  MsiHandle record(::MsiCreateRecord(1));
  if (!record) return;
  ::MsiRecordSetStringW(record.get(), 0, widen("KorvantaSetup.msi: " + line).c_str());
  ::MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.get());
}

std::string custom_action_data(MSIHANDLE install) {
  DWORD length = 0;
  wchar_t empty[1] = L"";
  if (::MsiGetPropertyW(install, L"CustomActionData", empty, &length) != ERROR_MORE_DATA) return {};
  std::wstring value(length + 1, L'\0');
  ++length;
  if (::MsiGetPropertyW(install, L"CustomActionData", value.data(), &length) != ERROR_SUCCESS) {
    return {};
  }
  value.resize(length);
  return narrow(value);
}

UINT run_setup(MSIHANDLE install, const std::vector<std::string>& args) {
  const std::string program = custom_action_data(install);
  if (program.empty()) {
    log_to_package(install, "no installer path in CustomActionData");
    return ERROR_INSTALL_FAILURE;
  }
  std::string shown = "\"" + program + "\"";
  for (const std::string& arg : args) shown += " " + arg;
  const std::string log_path = setup::install_path(setup::LOG_FILE_NAME);
  const std::uint64_t offset = log_size(log_path);
  log_to_package(install, "running " + shown);
  const Result<std::uint32_t> exit_code = run_bounded(program, args, SETUP_RUN_LIMIT);
  const SetupOutcome outcome = outcome_of(exit_code, log_since(log_path, offset));
  if (!exit_code) {
    log_to_package(install, shown + " failed: " + exit_code.error().full_text());
    setup::setup_log("[SETUP] msi hata=" + exit_code.error().full_text());
  } else {
    log_to_package(install, shown + " exit code " + std::to_string(*exit_code));
  }
  switch (outcome) {
    case SetupOutcome::Done:
      log_to_package(install, "done");
      break;
    case SetupOutcome::RebootRequired:
      log_to_package(install, "the new programs are swapped in at the next system start: restart required");
      ::MsiSetMode(install, MSIRUNMODE_REBOOTATEND, TRUE);
      return ERROR_SUCCESS;
    case SetupOutcome::Failed:
      log_to_package(install, "failed; the reason is in " + log_path);
      break;
  }
  return installer_result(outcome);
}

}  // namespace
}  // namespace korvanta::msi

extern "C" __declspec(dllexport) UINT __stdcall KorvantaInstall(MSIHANDLE install) {
  return korvanta::msi::run_setup(install, {"--sessiz"});
}

extern "C" __declspec(dllexport) UINT __stdcall KorvantaUninstall(MSIHANDLE install) {
  return korvanta::msi::run_setup(install, {"--sessiz", "--uninstall"});
}
