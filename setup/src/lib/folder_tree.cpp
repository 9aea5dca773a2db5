#include "lib/folder_tree.h"

#include <windows.h>

namespace korvanta::setup {

namespace {

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

Status create_folder_tree(const std::wstring& path) {
  // Every prefix that ends before a separator, then the whole path; the drive ("C:") and the
  // folders that exist are passed over.
  for (std::size_t end = 0; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != L'\\' && path[end] != L'/') continue;
    const std::wstring part = path.substr(0, end);
    if (part.empty() || part.back() == L':' || part.back() == L'\\' || part.back() == L'/') {
      continue;
    }
    if (is_folder(part)) continue;
    if (!CreateDirectoryW(part.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      // Created by someone else in between: as good as ours.
      if (error == ERROR_ALREADY_EXISTS && is_folder(part)) continue;
      return fail_os(error);
    }
  }
  return {};
}

}  // namespace korvanta::setup
