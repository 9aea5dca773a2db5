#include "main/install_size.h"

#include <windows.h>

#include <limits>
#include <string_view>

#include "core/text.h"
#include "core/win_handle.h"
#include "lib/install_layout.h"

namespace korvanta::setup {

namespace {

bool ends_with(std::wstring_view text, std::wstring_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::uint64_t bytes_below(const std::wstring& folder, bool top) {
  std::uint64_t total = 0;
  WIN32_FIND_DATAW entry{};
  FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (!find) return 0;
  const std::wstring staging = widen(STAGING_DIR_NAME);
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (top && name == staging) continue;
      total += bytes_below(folder + L"\\" + std::wstring(name), false);
      continue;
    }
    if (top && ends_with(name, L".exe.bak")) continue;
    total += (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
  } while (::FindNextFileW(find.get(), &entry));
  return total;
}

}  // namespace

std::uint64_t installed_bytes(const std::string& install_folder) {
  return bytes_below(widen(install_folder), true);
}

std::uint32_t size_in_kb(std::uint64_t bytes) {
  const std::uint64_t kb = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
  constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(kb < most ? kb : most);
}

}  // namespace korvanta::setup
