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
                          std::uint32_t creation_flags) {
  const std::wstring application = widen(program);
  std::wstring command_line = build_command_line(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        creation_flags, nullptr, nullptr, &startup, &info)) {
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

Result<std::uint32_t> run_and_wait(const std::string& program, const std::vector<std::string>& args,
                                   std::uint32_t creation_flags) {
  Result<Child> child = start_child(program, args, creation_flags);
  if (!child) return fail(child.error());
  if (::WaitForSingleObject(child->process.get(), INFINITE) != WAIT_OBJECT_0) return fail_last_os();
  DWORD code = 0;
  if (!::GetExitCodeProcess(child->process.get(), &code)) return fail_last_os();
  return static_cast<std::uint32_t>(code);
}

Status start_detached(const std::string& program) {
  Result<Child> child = start_child(program, {}, 0);
  if (!child) return fail(child.error());
  return {};
}

}  // namespace korvanta::setup
