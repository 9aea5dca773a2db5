#include "main/run_mode.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

#include "core/win_handle.h"

namespace korvanta::setup {

RunMode parse_run_mode(std::span<const std::wstring> args) {
  const auto has = [&](const wchar_t* literal) {
    return std::ranges::any_of(args, [&](const std::wstring& arg) { return arg == literal; });
  };
  if (has(UNINSTALL_SWITCH)) return RunMode::Uninstall;
  if (has(SILENT_SWITCH)) return RunMode::Silent;
  return RunMode::Interactive;
}

std::vector<std::wstring> process_arguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return {};
  const LocalMem owner(reinterpret_cast<HLOCAL>(argv));
  std::vector<std::wstring> args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace korvanta::setup
