// The real Win32 side where it is cheap under Wine: the installer's own process (integrity,
// path, exclusion from the inventory), the shutdown events under the product's security
// descriptor, the single-instance mutex probe, process waits, and a service that is not
// installed.
#include <windows.h>

#include <sddl.h>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/text.h"
#include "core/win_handle.h"
#include "guncelle/named_objects.h"
#include "guncelle/proc_system.h"
#include "guncelle/process_control.h"
#include "guncelle/process_inventory.h"
#include "guncelle/process_table.h"
#include "guncelle/service_control.h"
#include "lib/setup_log.h"

namespace korvanta::setup {
namespace {

using Lines = std::vector<std::string>;

std::string own_exe_name() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::string path = narrow(std::wstring_view(buffer, n));
  return path.substr(path.find_last_of('\\') + 1);
}

TEST(Win32Inventory, OwnProcessRecordIsHighIntegrityWithItsImagePath) {
  const ProcessRecord self = make_process_record(GetCurrentProcessId(), "self.exe");
  EXPECT_EQ(self.integrity, "High");
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  EXPECT_TRUE(ascii_iequals(self.path, narrow(std::wstring_view(buffer, n)))) << self.path;
  DWORD session = 99;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
  EXPECT_EQ(self.session_id, session);

  const ProcessRecord gone = make_process_record(0x7FFFFFF0, "gone.exe");
  EXPECT_EQ(gone.integrity, "?");
  EXPECT_EQ(gone.path, "");
  EXPECT_EQ(gone.session_id, 0u);
}

TEST(Win32Inventory, ProcessTableListsThisProgramUnderItsOwnName) {
  const auto entries = proc_system().list_processes();
  const std::string name = own_exe_name();
  bool found = false;
  for (const ProcessEntry& e : entries) {
    if (e.pid == GetCurrentProcessId()) {
      found = true;
      EXPECT_TRUE(ascii_iequals(e.name, name)) << e.name;
    }
  }
  EXPECT_TRUE(found);
  // Nothing of the product runs in the unit-test prefix.
  EXPECT_TRUE(snapshot_processes().empty());
}

TEST(Win32Inventory, NativeAndToolhelpReadersAgreeOnTheTable) {
  const auto native = native_process_table();
  ASSERT_TRUE(native.has_value());
  const auto toolhelp = toolhelp_process_table();
  auto find = [](const std::vector<ProcessEntry>& table, std::uint32_t pid) -> std::string {
    for (const ProcessEntry& e : table) {
      if (e.pid == pid) return e.name;
    }
    return "<absent>";
  };
  EXPECT_EQ(find(*native, GetCurrentProcessId()), find(toolhelp, GetCurrentProcessId()));
  EXPECT_TRUE(ascii_iequals(find(*native, GetCurrentProcessId()), own_exe_name()));
  // Every named process of the snapshot is in the native table under the same name (a process
  // may start or end between the two reads, so only long-lived system ones are compared).
  for (const ProcessEntry& e : toolhelp) {
    if (e.name == "services.exe" || e.name == "explorer.exe") {
      EXPECT_EQ(find(*native, e.pid), e.name);
    }
  }
}

TEST(Win32NamedObjects, ExistingEventIsSetAndLogged) {
  const std::wstring name = L"Local\\Korvanta.ProcTest.Existing";
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(event);
  ScopedLogCapture log;
  signal_named_event(narrow(name));
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(log.lines(), Lines{"[SETUP] event set Local\\Korvanta.ProcTest.Existing"});
}

TEST(Win32NamedObjects, MissingEventIsCreatedUnderTheSddlAndNotKept) {
  const std::string name = "Local\\Korvanta.ProcTest.Missing";
  ScopedLogCapture log;
  signal_named_event(name);
  EXPECT_TRUE(log.lines().empty());
  // Closed at once: nothing is left open under that name.
  UniqueHandle after(OpenEventW(SYNCHRONIZE, FALSE, widen(name).c_str()));
  EXPECT_FALSE(after);

  // The descriptor the creation path uses is accepted and carries the two grants.
  PSECURITY_DESCRIPTOR raw = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      widen(PRODUCT_OBJECT_SDDL).c_str(), SDDL_REVISION_1, &raw, nullptr));
  LocalMem descriptor(raw);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(raw, &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 2);

  // A program started while the event exists sees it signalled: hold one via the create path
  // of another name, then open it.
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = raw;
  UniqueHandle held(CreateEventW(&attributes, TRUE, TRUE, L"Local\\Korvanta.ProcTest.Sddl"));
  ASSERT_TRUE(held);
  UniqueHandle opened(OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE,
                                 L"Local\\Korvanta.ProcTest.Sddl"));
  ASSERT_TRUE(opened);
  EXPECT_EQ(WaitForSingleObject(opened.get(), 0), WAIT_OBJECT_0);
}

TEST(Win32NamedObjects, MutexProbeIsFreeWhenNobodyHoldsItAndHeldOtherwise) {
  FakeClock fake;
  ScopedClock use(fake);
  ScopedLogCapture log;
  EXPECT_TRUE(wait_single_instance_free(1500));
  EXPECT_TRUE(fake.sleeps().empty());
  // The probe did not keep it.
  EXPECT_EQ(proc_system().probe_mutex(SINGLE_INSTANCE_MUTEX), MutexProbe::FREE);

  UniqueHandle app_mutex(CreateMutexW(nullptr, FALSE, widen(SINGLE_INSTANCE_MUTEX).c_str()));
  ASSERT_TRUE(app_mutex);
  EXPECT_FALSE(wait_single_instance_free(1500));
  EXPECT_EQ(fake.sleeps().size(), 15u);
  EXPECT_EQ(log.lines(), (Lines{"[SETUP] single_instance_mutex=FREE",
                                "[SETUP] single_instance_mutex=STILL_HELD"}));
}

TEST(Win32ProcessControl, WaitCountsPidZeroAndMissingProcessesAsEndedAndTimesOutOnALiveOne) {
  EXPECT_TRUE(wait_process_exit(0, 5000));
  EXPECT_TRUE(wait_process_exit(0x7FFFFFF0, 5000));

  // A process that has ended: its pid no longer opens.
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring command = L"cmd.exe /c exit 0";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &si, &pi));
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  ASSERT_EQ(WaitForSingleObject(process.get(), 30'000), WAIT_OBJECT_0);
  EXPECT_TRUE(wait_process_exit(pi.dwProcessId, 5000));

  // This process is alive: a short wait times out.
  EXPECT_FALSE(wait_process_exit(GetCurrentProcessId(), 10));
}

TEST(Win32Service, NotInstalledServiceIsNotFoundAndItsStopLogsNothing) {
  ScopedLogCapture log;
  const ServiceQuery query = query_service();
  EXPECT_FALSE(query.found);
  EXPECT_FALSE(service_is_running());
  disable_service_recovery();
  const ServiceStopResult stop = stop_service();
  EXPECT_EQ(stop.pid, 0u);
  EXPECT_TRUE(stop.stopped);
  EXPECT_TRUE(stop.process_exited);
  EXPECT_TRUE(log.lines().empty());
}

// The recovery settings of a service, as the service control manager reports them.
DWORD failure_action_count(SC_HANDLE service) {
  DWORD needed = 0;
  QueryServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed + sizeof(SERVICE_FAILURE_ACTIONSW));
  if (!QueryServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(),
                            static_cast<DWORD>(buffer.size()), &needed)) {
    return 0xFFFFFFFF;
  }
  return reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(buffer.data())->cActions;
}

TEST(Win32Service, DeletingFailureActionsRemovesThemWhereAnAllNullStructureKeepsThem) {
  const wchar_t* name = L"KorvantaProcTestRecovery";
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ASSERT_TRUE(manager);
  if (ServiceHandle old{OpenServiceW(manager.get(), name, DELETE)}) DeleteService(old.get());
  ServiceHandle service(CreateServiceW(
      manager.get(), name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
      SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, L"C:\\windows\\system32\\cmd.exe", nullptr,
      nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(service);
  SC_ACTION restart{SC_ACTION_RESTART, 1000};
  SERVICE_FAILURE_ACTIONSW actions{};
  actions.dwResetPeriod = 86400;
  actions.cActions = 1;
  actions.lpsaActions = &restart;
  ASSERT_TRUE(ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &actions));
  // Wine 8's service manager stores failure actions but cannot report them; on such a system
  // only the calls are checked, Windows checks the effect as well.
  const bool reported = failure_action_count(service.get()) != 0xFFFFFFFF;
  if (reported) {
    EXPECT_EQ(failure_action_count(service.get()), 1u);
  }

  SERVICE_FAILURE_ACTIONSW all_null{};
  EXPECT_TRUE(ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &all_null));
  if (reported) {
    EXPECT_EQ(failure_action_count(service.get()), 1u) << "an all-null structure changes nothing";
  }

  auto connection = proc_system().open_service(narrow(name), ServiceAccess::CHANGE_CONFIG);
  ASSERT_TRUE(connection);
  EXPECT_TRUE(connection->delete_failure_actions());
  if (reported) {
    EXPECT_EQ(failure_action_count(service.get()), 0u);
  }
  DeleteService(service.get());
  if (!reported) GTEST_SKIP() << "failure actions are not reported here; calls checked only";
}

}  // namespace
}  // namespace korvanta::setup
