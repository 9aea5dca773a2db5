// The installer's command line: two whole, case-sensitive switches, position free, everything
// else ignored. "--uninstall" wins over "--sessiz".
#pragma once

#include <span>
#include <string>
#include <vector>

namespace korvanta::setup {

enum class RunMode { Interactive, Silent, Uninstall };

inline constexpr wchar_t UNINSTALL_SWITCH[] = L"--uninstall";
inline constexpr wchar_t SILENT_SWITCH[] = L"--sessiz";

// `args` are the arguments after the program name.
RunMode parse_run_mode(std::span<const std::wstring> args);

// The arguments after the program name of this process (CommandLineToArgvW rules).
std::vector<std::wstring> process_arguments();

}  // namespace korvanta::setup
