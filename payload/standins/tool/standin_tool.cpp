// standin_tool.exe: test-only helper for the stand-in programs' end-to-end tests. Never embedded
// in the installer. Usage: standin_tool <command> [arguments]; see tool_commands.h and README.md.
#include <cstdio>
#include <string_view>

#include "tool/tool_commands.h"

namespace {

using namespace korvanta::standin::tool;

struct Command {
  std::wstring_view name;
  int (*run)(const Args&);
  std::size_t min_args;
};

constexpr Command COMMANDS[] = {
    {L"signal", signal_event, 1},       {L"hold-event", hold_event, 2},
    {L"hold-mutex", hold_mutex, 2},     {L"hold-file", hold_file, 2},
    {L"probe-mutex", probe_mutex, 1},   {L"file-locked", file_locked, 1},
    {L"version", print_versions, 1},    {L"service-state", service_state, 1},
    {L"stop-service", stop_service, 1}, {L"hold-file-between", hold_file_between, 6},
    {L"wait-service", wait_service, 3}, {L"wait-process", wait_process, 3},
    {L"pids", print_pids, 1},           {L"kill", kill_processes, 1},
    {L"foreground", print_foreground, 0}, {L"shell-window", shell_window, 1},
    {L"run", run_program, 1},
};

constexpr int EXIT_USAGE = 64;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The test scripts tell a run that never got here from one that failed (tests/harness/e2e.sh).
  std::fputs("started\n", stderr);
  if (argc >= 2) {
    for (const Command& command : COMMANDS) {
      if (command.name != argv[1]) continue;
      const Args args(argv + 2, argv + argc);
      if (args.size() < command.min_args) break;
      return command.run(args);
    }
  }
  std::fputs("usage: standin_tool signal|hold-event|hold-mutex|hold-file|hold-file-between|probe-mutex|"
             "file-locked|version|service-state|stop-service|wait-service|wait-process|pids|kill|"
             "foreground|shell-window|run ...\n",
             stderr);
  return EXIT_USAGE;
}
