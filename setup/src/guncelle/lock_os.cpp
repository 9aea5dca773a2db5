#include "guncelle/lock_os.h"

#include "core/text.h"
#include "core/win_handle.h"

namespace korvanta::setup {

namespace {

class SystemRestartManager final : public RestartManagerApi {
 public:
  DWORD start_session(DWORD* session, DWORD flags, WCHAR* key) override {
    return RmStartSession(session, flags, key);
  }
  DWORD register_files(DWORD session, UINT count, LPCWSTR* files) override {
    return RmRegisterResources(session, count, files, 0, nullptr, 0, nullptr);
  }
  DWORD get_list(DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO* info,
                 DWORD* reasons) override {
    return RmGetList(session, needed, count, info, reasons);
  }
  DWORD shutdown(DWORD session, ULONG action_flags) override {
    return RmShutdown(session, action_flags, nullptr);
  }
  DWORD end_session(DWORD session) override { return RmEndSession(session); }
};

class SystemFileProbe final : public FileProbeApi {
 public:
  bool exists(const std::string& path) override {
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::uint32_t try_open(const std::string& path, DWORD access, DWORD share) override {
    UniqueHandle file(CreateFileW(widen(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? 0 : GetLastError();
  }
};

SystemRestartManager system_restart_manager;
SystemFileProbe system_file_probe;
RestartManagerApi* current_restart_manager = &system_restart_manager;
FileProbeApi* current_file_probe = &system_file_probe;

}  // namespace

RestartManagerApi& restart_manager() { return *current_restart_manager; }
FileProbeApi& file_probe() { return *current_file_probe; }

ScopedRestartManager::ScopedRestartManager(RestartManagerApi& replacement)
    : previous_(current_restart_manager) {
  current_restart_manager = &replacement;
}
ScopedRestartManager::~ScopedRestartManager() { current_restart_manager = previous_; }

ScopedFileProbe::ScopedFileProbe(FileProbeApi& replacement) : previous_(current_file_probe) {
  current_file_probe = &replacement;
}
ScopedFileProbe::~ScopedFileProbe() { current_file_probe = previous_; }

}  // namespace korvanta::setup
