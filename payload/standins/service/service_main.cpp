// Stand-in service program (KorvantaService.exe).
//   --install-elevated --source <path>   register and start the service "KorvantaService"
//                                        (exit 0 once it runs, 1 on failure)
//   --uninstall                          stop and delete the service (exit 0, also when absent)
//   (no arguments)                       run as the service, started by the service manager
// Knobs for the switches: service.register_exit=N (exit N at once, nothing done),
// service.register_hang=1 and service.uninstall_hang=1 (never return from that switch),
// service.leave_stopped=1 (register without starting), service.log.
#include <windows.h>

#include <cwchar>
#include <string>

#include "common/event_log.h"
#include "common/knobs.h"
#include "common/program_paths.h"
#include "core/text.h"
#include "service/service_registration.h"
#include "service/service_runtime.h"

namespace {

using namespace korvanta;
using namespace korvanta::standin;

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// A program that never comes back from its switch: the caller's wait has to give up on it.
[[noreturn]] void hang(const EventLog& log) {
  log.line("hanging");
  for (;;) korvanta::clock().sleep(Millis(60'000));
}

int install(int argc, wchar_t** argv) {
  const Knobs knobs = Knobs::load(SERVICE_PROGRAM);
  const EventLog log(SERVICE_PROGRAM, knobs.text("log"));
  std::wstring source;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::wcscmp(argv[i], L"--source") == 0) source = argv[i + 1];
  }
  log.line("install-elevated source=" + narrow(source));
  if (knobs.flag("register_hang")) hang(log);
  if (const auto code = knobs.number("register_exit")) {
    log.line("register_exit=" + std::to_string(*code));
    return static_cast<int>(*code);
  }
  // The service runs the image that was started, which is the installed copy the installer
  // names with --source.
  const auto installed = install_service(own_image_path(), !knobs.flag("leave_stopped"), log);
  if (!installed) {
    log.line("install failed: " + installed.error().full_text());
    return EXIT_FAILED;
  }
  return 0;
}

int uninstall() {
  const Knobs knobs = Knobs::load(SERVICE_PROGRAM);
  const EventLog log(SERVICE_PROGRAM, knobs.text("log"));
  log.line("uninstall");
  if (knobs.flag("uninstall_hang")) hang(log);
  const auto removed = uninstall_service(log);
  if (!removed) {
    log.line("uninstall failed: " + removed.error().full_text());
    return EXIT_FAILED;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"--install-elevated") == 0) return install(argc, argv);
  if (argc == 2 && std::wcscmp(argv[1], L"--uninstall") == 0) return uninstall();
  if (argc == 1) return run_as_service();
  return EXIT_USAGE;
}
