#include "guncelle/staged_replace.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "crypto/digest.h"
#include "core/win_handle.h"
#include "guncelle/file_lock.h"
#include "guncelle/lock_os.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

namespace {

// The payload is written through a small buffer that stays in the CPU cache: the system's copy
// out of a cache-hot 1 MiB buffer measured about three times faster here than its copy straight
// out of a 30 MB payload image (bench/staging.sh).
constexpr std::size_t WRITE_CHUNK = std::size_t{1} << 20;

bool is_directory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The folder that holds `path` ("" for a root or a bare name).
std::wstring parent_of(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  std::wstring parent = path.substr(0, slash);
  while (!parent.empty() && (parent.back() == L'\\' || parent.back() == L'/')) parent.pop_back();
  return parent;
}

// Creates `folder` and any missing parents; an existing folder is fine.
Status create_folders(std::wstring folder) {
  while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (folder.empty() || is_directory(folder)) return {};
  if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
  DWORD error = GetLastError();
  if (error == ERROR_PATH_NOT_FOUND) {
    const std::wstring parent = parent_of(folder);
    if (!parent.empty() && parent != folder) {
      if (Status made = create_folders(parent); !made) return made;
      if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
      error = GetLastError();
    }
  }
  // Someone else may have created it meanwhile.
  if (error == ERROR_ALREADY_EXISTS && is_directory(folder)) return {};
  return fail_os(error);
}

// Writes staging_folder\name from `next` (which fills the buffer it is given and returns how
// much it filled), forces it to disk and proves the size read back.
template <class Next>
Result<std::string> write_staged(const std::string& staging_folder, const std::string& name,
                                 std::uint64_t size, Next&& next) {
  if (Status made = create_folders(widen(staging_folder)); !made) return fail(made.error());
  std::string path = staging_folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  const std::wstring wide = widen(path);
  {
    UniqueHandle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return fail_last_os();
    std::vector<std::uint8_t> chunk_buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, WRITE_CHUNK)));
    std::uint64_t offset = 0;
    while (offset < size) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, WRITE_CHUNK));
      Result<std::size_t> got = next(std::span(chunk_buffer.data(), want));
      if (!got) return fail(got.error());
      std::size_t done = 0;
      while (done < *got) {
        DWORD written = 0;
        if (!WriteFile(file.get(), chunk_buffer.data() + done, static_cast<DWORD>(*got - done),
                       &written, nullptr)) {
          return fail_last_os();
        }
        if (written == 0) return fail_os(ERROR_WRITE_FAULT);
        done += written;
      }
      offset += *got;
    }
    if (!FlushFileBuffers(file.get())) return fail_last_os();
    // Closing can report a deferred write error; it must not pass unnoticed.
    if (!CloseHandle(file.release())) return fail_last_os();
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return fail_last_os();
  const std::uint64_t found = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  if (Status complete = check_staged_size(name, found, size); !complete) {
    return fail(complete.error());
  }
  return path;
}

}  // namespace

Result<std::string> stage_payload_file(const std::string& staging_folder, const std::string& name,
                                       std::span<const std::uint8_t> bytes) {
  std::size_t taken = 0;
  return write_staged(staging_folder, name, bytes.size(),
                      [&](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
                        std::memcpy(buffer.data(), bytes.data() + taken, buffer.size());
                        taken += buffer.size();
                        return buffer.size();
                      });
}

Failure payload_damaged(std::string_view name, std::string_view check, Failure detail) {
  setup_log("[SETUP] payload bozuk program=" + std::string(name) + " kontrol=" +
            std::string(check));
  return Failure(std::string(PAYLOAD_DAMAGED) + ": " + std::string(name), std::move(detail));
}

Result<std::string> stage_payload_file(const std::string& staging_folder,
                                       const StagedProgram& program) {
  constexpr std::string_view CHECK = "acilan";
  Sha256Stream digest;
  // A damaged payload must be told from a failing disk: the reader's failures are marked.
  bool reader_failed = false;
  Result<std::string> path = write_staged(
      staging_folder, program.name, program.size,
      [&](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        Result<std::size_t> got = program.read(buffer);
        if (got && *got != buffer.size()) {
          got = fail("sikistirilmis veri: " + program.name + " beklenenden kisa");
        }
        if (!got) {
          reader_failed = true;
          return got;
        }
        digest.update(buffer.first(*got));
        return got;
      });
  if (!path) {
    if (reader_failed) return fail(payload_damaged(program.name, CHECK, path.error()));
    return path;
  }
  if (digest.digest() != program.sha256) {
    return fail(payload_damaged(program.name, CHECK, Failure("SHA-256 farkli")));
  }
  return path;
}

Status check_staged_size(std::string_view name, std::uint64_t found, std::uint64_t expected) {
  if (found == expected) return {};
  return fail("staging boyut " + std::string(name) + " " + std::to_string(found) +
              " != " + std::to_string(expected));
}

Status replace_file(const std::string& staged, const std::string& target) {
  const std::wstring wide_staged = widen(staged);
  const std::wstring wide_target = widen(target);
  if (!exists(wide_target)) {
    if (MoveFileExW(wide_staged.c_str(), wide_target.c_str(), 0)) return {};
    // The rename's error is dropped: the copy's outcome is the result.
    if (CopyFileExW(wide_staged.c_str(), wide_target.c_str(), nullptr, nullptr, nullptr, 0)) {
      return {};
    }
    return fail_last_os();
  }
  const std::wstring backup = widen(backup_path_of(target));
  if (ReplaceFileW(wide_target.c_str(), wide_staged.c_str(), backup.c_str(),
                   REPLACEFILE_WRITE_THROUGH, nullptr, nullptr)) {
    DeleteFileW(backup.c_str());  // best effort: leftovers are removed after the install
    return {};
  }
  if (MoveFileExW(wide_staged.c_str(), wide_target.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
  return fail("MoveFileEx " + target + ": " + Failure::last_os_error().top_text());
}

Status replace_when_unlocked(const std::string& staged, const std::string& target) {
  if (file_probe().exists(target)) {
    if (Status waited = wait_file_unlocked(target); !waited) return waited;
  }
  return replace_file(staged, target);
}

Status schedule_replace_at_reboot(const std::string& staged, const std::string& target) {
  if (MoveFileExW(widen(staged).c_str(), widen(target).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)) {
    return {};
  }
  return fail("reboot replace " + target + ": " + Failure::last_os_error().top_text());
}

}  // namespace korvanta::setup
