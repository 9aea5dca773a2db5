#include "config/file_io.h"

#include "config/environment.h"
#include "core/text.h"
#include "core/win_handle.h"

#include <windows.h>

namespace korvanta {

bool path_exists(std::string_view path) {
  if (GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

Status create_dir_all(std::string_view dir) {
  const std::wstring wide = widen(dir);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return fail_os(ERROR_DIRECTORY);  // a file where a folder should be
  }
  const DWORD probe_error = GetLastError();
  if (probe_error != ERROR_FILE_NOT_FOUND && probe_error != ERROR_PATH_NOT_FOUND) {
    return fail_os(probe_error);  // there, but not to be looked at: say why
  }
  if (auto parent = parent_dir(dir); parent && *parent != dir) {
    // A drive root or share root "exists" for GetFileAttributesW; stop at it naturally.
    if (auto made = create_dir_all(*parent); !made) return made;
  }
  if (CreateDirectoryW(wide.c_str(), nullptr)) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    // Made by someone else meanwhile, or something that is not a folder.
    const DWORD now = GetFileAttributesW(wide.c_str());
    if (now == INVALID_FILE_ATTRIBUTES) return fail_last_os();
    if (now & FILE_ATTRIBUTE_DIRECTORY) return {};
    return fail_os(ERROR_DIRECTORY);
  }
  return fail_os(error);
}

Result<std::string> read_file(std::string_view path, std::size_t max_bytes) {
  UniqueHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail_last_os();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return fail_last_os();
  if (static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
    return fail("file too large (" + std::to_string(size.QuadPart) + " bytes)");
  }
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!ReadFile(file.get(), bytes.data() + done, want, &got, nullptr)) return fail_last_os();
    if (got == 0) break;  // the file shrank meanwhile
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

Status write_file(std::string_view path, std::string_view bytes, Durability durability) {
  // Full sharing, as the product's own programs open their files: a reader that has the file
  // open (with sharing) does not make the write fail.
  UniqueHandle file(CreateFileW(widen(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail_last_os();
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(file.get(), bytes.data() + done, want, &wrote, nullptr)) return fail_last_os();
    done += wrote;
  }
  if (durability == Durability::FlushToDisk && !FlushFileBuffers(file.get())) return fail_last_os();
  return {};
}

Status move_replace(std::string_view from, std::string_view to) {
  if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
  return fail_last_os();
}

Status copy_replace(std::string_view from, std::string_view to) {
  if (CopyFileW(widen(from).c_str(), widen(to).c_str(), FALSE)) return {};
  return fail_last_os();
}

Status delete_file(std::string_view path) {
  if (DeleteFileW(widen(path).c_str())) return {};
  return fail_last_os();
}

}  // namespace korvanta
