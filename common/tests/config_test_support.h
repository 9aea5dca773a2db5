// Throwaway state for the configuration and marker tests: a private temporary folder, and
// environment variables set (or removed) for one test and restored afterwards, so no test
// reads or writes the developer's real APPDATA, PROGRAMDATA or host name.
#pragma once

#include "core/text.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace korvanta::testing {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    path_ = base / (L"korvanta-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // UTF-8 path of the folder, or of `name` inside it.
  std::string path() const { return narrow(path_.wstring()); }
  std::string path(std::string_view name) const { return path() + "\\" + std::string(name); }

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  // value = nullopt removes the variable for the scope.
  ScopedEnv(std::wstring name, std::optional<std::string> value) : name_(std::move(name)) {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name_.c_str(), buffer, 32768);
    if (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
      previous_ = std::wstring(buffer, length);
    }
    set(value ? std::optional<std::wstring>(widen(*value)) : std::nullopt);
  }
  ~ScopedEnv() { set(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::wstring>& value) {
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

inline std::optional<std::string> slurp(const std::string& path) {
  std::ifstream in(std::filesystem::path(widen(path)), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void spit(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(widen(path)).parent_path());
  std::ofstream out(std::filesystem::path(widen(path)), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The full path of a program or DLL in the system folder.
inline std::string system_program(const char* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return narrow(std::wstring_view(folder, length)) + "\\" + name;
}

inline bool exists(const std::string& path) {
  return std::filesystem::exists(std::filesystem::path(widen(path)));
}

}  // namespace korvanta::testing
