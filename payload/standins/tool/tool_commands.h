// Commands of standin_tool.exe, the test helper that end-to-end tests use to act on the named
// objects, files, services and processes of a Wine "machine" from outside the product. Each
// returns the process exit code; results go to standard output, one line each.
#pragma once

#include <string>
#include <vector>

namespace korvanta::standin::tool {

using Args = std::vector<std::wstring>;  // the command's arguments, without the command name

int signal_event(const Args& args);     // <event>: 0 set, 2 no such event
int hold_event(const Args& args);       // <event> <ms> [set]
int hold_mutex(const Args& args);       // <mutex> <ms>
// <path> <ms> [exclusive|readwrite]: read access, read sharing only; no sharing at all with
// "exclusive"; read and write sharing but no delete sharing with "readwrite" (as the C
// runtime's fopen shares a file: others may write it, nobody may rename over it)
int hold_file(const Args& args);
// <log> <first> <mutex> <second> <path> <ms>: catches the moment between a check that found
// <path> free and the end of a wait for <mutex>. <first> and <second> match one line of <log>
// written after the command started ("*" between parts that must come in that order). Once a
// line matches <first>, owns <mutex>; once a later line matches <second>, takes <path> as
// hold-file does, gives the mutex back and holds the file for <ms>.
int hold_file_between(const Args& args);
int probe_mutex(const Args& args);      // <mutex>: prints FREE (0) or HELD (1)
int file_locked(const Args& args);      // <path>: prints FREE (0) or LOCKED (1)
int print_versions(const Args& args);   // <file>...: "<a.b.c.d or -> <file>" per file
int service_state(const Args& args);    // <service>: RUNNING, STOPPED, ..., MISSING
int stop_service(const Args& args);     // <service>: sends STOP, prints the state it reports
int wait_service(const Args& args);     // <service> <STATE> <ms>: 0 reached, 1 timed out
int wait_process(const Args& args);     // <name> present|absent <ms>: 0 reached, 1 timed out
int print_pids(const Args& args);       // <name>: pids, one line, "[]" when none
int kill_processes(const Args& args);   // <name>: terminates each with exit code 1
int shell_window(const Args& args);    // a window of its own as the session's shell window, for <ms>
int print_foreground(const Args& args); // the foreground window's title, "-" when there is none
// <program> [arg...]: runs the program with those arguments, each quoted, "\uXXXX" in them
// standing for that UTF-16 unit (so a lone surrogate can be passed); waits, prints "exit=N".
int run_program(const Args& args);

}  // namespace korvanta::standin::tool
