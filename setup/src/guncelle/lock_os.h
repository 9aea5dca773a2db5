// The operating-system calls behind the lock-holder and lock-test operations: the Restart
// Manager session calls and the exclusive-open probe of a file. They sit behind two small
// interfaces so that the stop sequence and the replacement can be exercised with scripted
// holders and lock states; production uses the real Win32 calls, one for one, with nothing
// added or changed. The instance in force is process-wide and replaced only by tests
// (ScopedRestartManager, ScopedFileProbe), like the clock.
#pragma once

#include <windows.h>

#include <restartmanager.h>

#include <cstdint>
#include <string>

namespace korvanta::setup {

// One-for-one with the Restart Manager functions of rstrtmgr.dll.
class RestartManagerApi {
 public:
  virtual ~RestartManagerApi() = default;
  // RmStartSession(session, flags, key); key holds CCH_RM_SESSION_KEY + 1 units.
  virtual DWORD start_session(DWORD* session, DWORD flags, WCHAR* key) = 0;
  // RmRegisterResources with files only (no applications, no services).
  virtual DWORD register_files(DWORD session, UINT count, LPCWSTR* files) = 0;
  virtual DWORD get_list(DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO* info,
                         DWORD* reasons) = 0;
  // RmShutdown without a status callback.
  virtual DWORD shutdown(DWORD session, ULONG action_flags) = 0;
  virtual DWORD end_session(DWORD session) = 0;
};

// The two questions the lock test asks of the file system.
class FileProbeApi {
 public:
  virtual ~FileProbeApi() = default;
  // Whether anything exists at the path.
  virtual bool exists(const std::string& path) = 0;
  // CreateFileW(path, access, share, no security, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, no
  // template), closing the handle at once: 0 when the open succeeded, else GetLastError().
  virtual std::uint32_t try_open(const std::string& path, DWORD access, DWORD share) = 0;
};

// The instances in force for the process (the real Win32 ones unless a test replaced them).
RestartManagerApi& restart_manager();
FileProbeApi& file_probe();

// Tests: install a replacement for the lifetime of the object (not thread-safe by design).
class ScopedRestartManager {
 public:
  explicit ScopedRestartManager(RestartManagerApi& replacement);
  ~ScopedRestartManager();
  ScopedRestartManager(const ScopedRestartManager&) = delete;
  ScopedRestartManager& operator=(const ScopedRestartManager&) = delete;

 private:
  RestartManagerApi* previous_;
};

class ScopedFileProbe {
 public:
  explicit ScopedFileProbe(FileProbeApi& replacement);
  ~ScopedFileProbe();
  ScopedFileProbe(const ScopedFileProbe&) = delete;
  ScopedFileProbe& operator=(const ScopedFileProbe&) = delete;

 private:
  FileProbeApi* previous_;
};

}  // namespace korvanta::setup
