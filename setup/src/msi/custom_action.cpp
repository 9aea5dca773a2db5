// The custom actions of KorvantaSetup.msi, a DLL in the package's Binary table. Both run
// deferred, in the system context, told the carried KorvantaSetup.exe's path and the package's
// codes (ActionData): "KorvantaInstall" runs it with --sessiz, "KorvantaUninstall" with
// --sessiz --uninstall. Each waits for it (bounded), says in the package's log what happened,
// and answers Windows Installer with success, success with a restart at the end (3010 from
// msiexec), or ERROR_INSTALL_FAILURE (1603).
//
// The removal of an earlier package during an upgrade must leave the product alone. Windows
// Installer says so with UPGRADINGPRODUCTCODE (the action's condition); an installer that does
// not set it in the removed package's session (Wine's) is covered too: the upgrade removes the
// earlier package after the new one is registered, and "KorvantaUninstall" leaves the product in
// place while another package of the same UpgradeCode is installed.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <optional>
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

std::vector<std::string> related_products(const std::string& upgrade_code) {
  std::vector<std::string> codes;
  wchar_t code[39];
  for (DWORD i = 0; ::MsiEnumRelatedProductsW(widen(upgrade_code).c_str(), 0, i, code) == ERROR_SUCCESS; ++i) {
    codes.push_back(narrow(code));
  }
  return codes;
}

UINT run_setup(MSIHANDLE install, const std::vector<std::string>& args, bool uninstall) {
  const std::optional<ActionData> data = parse_action_data(custom_action_data(install));
  if (!data) {
    log_to_package(install, "CustomActionData is not \"installer|UpgradeCode|ProductCode\"");
    return ERROR_INSTALL_FAILURE;
  }
  if (uninstall) {
    const std::vector<std::string> related = related_products(data->upgrade_code);
    if (another_package_carries_product(related, data->product_code)) {
      log_to_package(install, "another package of the product is installed: the product stays");
      return ERROR_SUCCESS;
    }
  }
  const std::string& program = data->program;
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
  return korvanta::msi::run_setup(install, {"--sessiz"}, false);
}

extern "C" __declspec(dllexport) UINT __stdcall KorvantaUninstall(MSIHANDLE install) {
  return korvanta::msi::run_setup(install, {"--sessiz", "--uninstall"}, true);
}
