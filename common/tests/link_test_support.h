// Links for tests of code that must not follow them. Wine keeps no NTFS junctions, but a Unix
// symbolic link inside the prefix is what a junction or a symbolic link is to a program there
// (reported as a reparse point, resolved by GetFinalPathNameByHandleW), and Wine starts a Unix
// program as readily as a Windows one: the link is made with /bin/ln.
#pragma once

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/win_handle.h"

namespace korvanta::testing {

// Makes `name` in `folder` a symbolic link to `target` (relative to `folder`, or absolute
// Unix). False when no link could be made (not on Wine).
inline bool make_link(const std::string& folder, const std::string& name, const std::string& target) {
  std::wstring command = L"/bin/ln -s \"" + widen(target) + L"\" \"" + widen(name) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"/bin/ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      widen(folder).c_str(), &startup, &process)) {
    return false;
  }
  // Wine gives no process handle to wait on for a Unix program: wait for the link instead.
  UniqueHandle process_handle(process.hProcess);
  UniqueHandle thread_handle(process.hThread);
  const std::wstring link = widen(folder + "\\" + name);
  for (int i = 0; i < 200 && GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(25);
  }
  return GetFileAttributesW(widen(folder + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes the link `name` in `folder` (the link only, with /bin/rm): some clean-ups of a
// temporary folder would otherwise walk through it.
inline void remove_link(const std::string& folder, const std::string& name) {
  std::wstring command = L"/bin/rm -f \"" + widen(name) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"/bin/rm", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      widen(folder).c_str(), &startup, &process)) {
    return;
  }
  UniqueHandle process_handle(process.hProcess);
  UniqueHandle thread_handle(process.hThread);
  const std::wstring link = widen(folder + "\\" + name);
  for (int i = 0; i < 200 && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(25);
  }
}

// Every file under `folder` with its bytes, in a stable order: equal before and after means
// nothing in it was created, changed or deleted.
inline std::string tree_snapshot(const std::string& folder) {
  std::string snapshot;
  const std::filesystem::path root(widen(folder));
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    snapshot += narrow(file.lexically_relative(root).wstring()) + "=";
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    snapshot += bytes.str() + "\n";
  }
  return snapshot;
}

}  // namespace korvanta::testing
