#include "guncelle/file_version.h"

#include <windows.h>

#include <vector>

#include "core/text.h"

namespace korvanta::setup {

std::string file_version(const std::string& path) {
  const std::wstring wide = widen(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) return std::string(NO_FILE_VERSION);
  std::vector<std::uint8_t> block(size, 0);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) {
    return std::string(NO_FILE_VERSION);
  }
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", &value, &length) || value == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return std::string(NO_FILE_VERSION);
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS));
}

}  // namespace korvanta::setup
