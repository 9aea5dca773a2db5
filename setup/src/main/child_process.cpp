#include "main/child_process.h"

#include <windows.h>

#include "core/text.h"
#include "core/win_handle.h"

namespace korvanta::setup {

namespace {

// One argument as the C runtime's parser reads it back: backslashes are literal unless they
// precede a double quote, so those (and the closing quote's) are doubled.
void append_argument(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

struct Child {
  UniqueHandle process;
  UniqueHandle thread;
};

Result<Child> start_child(const std::string& program, const std::vector<std::string>& args,
                          const ChildStart& start) {
  const std::wstring application = widen(program);
  const std::wstring folder = widen(start.working_folder);
  std::wstring command_line = build_command_line(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        start.creation_flags, nullptr, folder.c_str(), &startup, &info)) {
    return fail_last_os();
  }
  return Child{UniqueHandle(info.hProcess), UniqueHandle(info.hThread)};
}

}  // namespace

std::wstring build_command_line(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line = L"\"" + widen(program) + L"\"";
  for (const std::string& arg : args) {
    line += L' ';
    append_argument(line, widen(arg));
  }
  return line;
}

Result<ChildRun> run_and_wait(const std::string& program, const std::vector<std::string>& args,
                              const ChildStart& start, Millis limit) {
  Result<Child> child = start_child(program, args, start);
  if (!child) return fail(child.error());
  ChildRun run;
  run.pid = ::GetProcessId(child->process.get());
  const Millis started = clock().now();
  for (;;) {
    if (::WaitForSingleObject(child->process.get(), 0) == WAIT_OBJECT_0) {
      DWORD code = 0;
      if (!::GetExitCodeProcess(child->process.get(), &code)) return fail_last_os();
      run.exit_code = static_cast<std::uint32_t>(code);
      return run;
    }
    if (elapsed_since(started) >= limit) break;
    clock().sleep(CHILD_POLL);
  }
  ::TerminateProcess(child->process.get(), CHILD_TERMINATE_EXIT_CODE);
  run.gone = ::WaitForSingleObject(child->process.get(),
                                   static_cast<DWORD>(CHILD_TERMINATE_WAIT.count())) == WAIT_OBJECT_0;
  return run;
}

Status start_detached(const std::string& program, const std::string& working_folder) {
  Result<Child> child = start_child(program, {}, ChildStart{.working_folder = working_folder});
  if (!child) return fail(child.error());
  return {};
}

}  // namespace korvanta::setup
