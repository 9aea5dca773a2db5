#include "common/program_paths.h"

#include <windows.h>

namespace korvanta::standin {

std::wstring own_image_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring own_folder() {
  std::wstring path = own_image_path();
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
}

std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

}  // namespace korvanta::standin
