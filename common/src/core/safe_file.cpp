#include "core/safe_file.h"

#include <winternl.h>

#include <algorithm>
#include <vector>

#include "core/text.h"

namespace korvanta {

namespace {

// ntdll is mapped into every process before any of our code runs (a KnownDLL); nothing is
// loaded here, the two entry points are only looked up.
struct NtApi {
  using CreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
  using SetInformationFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
  using StatusToErrorFn = ULONG(NTAPI*)(NTSTATUS);
  CreateFileFn create_file = nullptr;
  SetInformationFn set_information = nullptr;
  StatusToErrorFn status_to_error = nullptr;
};

const NtApi& nt_api() {
  static const NtApi api = [] {
    NtApi found;
    if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
      found.create_file =
          reinterpret_cast<NtApi::CreateFileFn>(
          reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtCreateFile")));
      found.set_information = reinterpret_cast<NtApi::SetInformationFn>(
          reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtSetInformationFile")));
      found.status_to_error =
          reinterpret_cast<NtApi::StatusToErrorFn>(
          reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    }
    return found;
  }();
  return api;
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK FOLDER_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

std::unexpected<Failure> refuse(std::string_view reason) {
  return std::unexpected(Failure(std::string(reason)));
}

// One component: no separators, no "." or "..", no stream suffix.
bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos;
}

struct Opened {
  UniqueHandle handle;
  bool created = false;
};

// The native create relative to `root`, never following a reparse point at `name`.
Result<Opened> nt_create(HANDLE root, std::string_view name, ACCESS_MASK access, ULONG share,
                         ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security) {
  if (!is_plain_name(name)) return fail_os(ERROR_INVALID_NAME);
  const NtApi& api = nt_api();
  if (api.create_file == nullptr || api.status_to_error == nullptr) {
    return fail_os(ERROR_PROC_NOT_FOUND);
  }
  std::wstring wide = widen(name);
  UNICODE_STRING object_name;
  object_name.Buffer = wide.data();
  object_name.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, root, security);
  IO_STATUS_BLOCK status_block{};
  HANDLE handle = nullptr;
  const NTSTATUS status = api.create_file(
      &handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &status_block, nullptr,
      FILE_ATTRIBUTE_NORMAL, share, disposition,
      options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (status < 0) return fail_os(api.status_to_error(status));
  return Opened{UniqueHandle(handle), status_block.Information == FILE_CREATED};
}

enum class Kind { File, Folder };

// What makes an opened entry one we may act on: no reparse point, resolved to the path we
// meant, of the kind we meant. Returns the resolved path.
// A drive root is nobody's link to make (Wine shows its Unix-mapped drives as reparse points):
// only its resolved path is checked.
enum class Root { No, Yes };

Result<std::string> check_entry(HANDLE handle, std::string_view meant, Kind kind,
                                Root root = Root::No) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return fail_last_os();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && root == Root::No) {
    return refuse(REFUSED_REPARSE_POINT);
  }
  auto resolved = final_path_of(handle);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  if (!same_path(*resolved, meant)) return refuse(REFUSED_REDIRECTED);
  const bool is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (is_folder != (kind == Kind::Folder)) return refuse(REFUSED_WRONG_KIND);
  return resolved;
}

// "C:\a\" to "C:\a"; a drive root keeps its separator ("C:" alone names a current folder).
std::string strip_trailing_separators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) {
    if (path.size() == 3 && path[1] == ':') break;
    path.pop_back();
  }
  return path;
}

Result<std::string> full_path(std::string_view path) {
  const std::wstring wide = widen(path);
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()),
                                            buffer.data(), nullptr);
    if (length == 0) return fail_last_os();
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length + 1);
  }
}

// "C:\" of "C:\a\b", "\\server\share\" of "\\server\share\a"; empty for anything else.
std::string root_of(std::string_view full) {
  if (full.size() >= 3 && full[1] == ':' && full[2] == '\\') return std::string(full.substr(0, 3));
  if (full.starts_with("\\\\") && !full.starts_with("\\\\?\\") && !full.starts_with("\\\\.\\")) {
    const std::size_t server_end = full.find('\\', 2);
    if (server_end == std::string_view::npos) return {};
    const std::size_t share_end = full.find('\\', server_end + 1);
    if (share_end == std::string_view::npos) return std::string(full) + "\\";
    return std::string(full.substr(0, share_end + 1));
  }
  return {};
}

}  // namespace

std::string_view refusal_reason(const Failure& failure) {
  for (const Failure* link = &failure; link != nullptr; link = link->cause()) {
    if (link->os_code() != 0) continue;
    for (std::string_view reason : {REFUSED_REPARSE_POINT, REFUSED_REDIRECTED, REFUSED_WRONG_KIND}) {
      if (link->top_text() == reason) return reason;
    }
  }
  return {};
}

bool is_not_found(const Failure& failure) {
  return failure.os_code() == ERROR_FILE_NOT_FOUND || failure.os_code() == ERROR_PATH_NOT_FOUND;
}

Result<std::string> final_path_of(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  std::wstring path;
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(),
                                                     static_cast<DWORD>(buffer.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return fail_last_os();
    if (length < buffer.size()) {
      path.assign(buffer.data(), length);
      break;
    }
    buffer.resize(length + 1);
  }
  if (path.starts_with(L"\\\\?\\UNC\\")) path = L"\\\\" + path.substr(8);
  else if (path.starts_with(L"\\\\?\\")) path = path.substr(4);
  return narrow(path);
}

bool same_path(std::string_view a, std::string_view b) {
  const std::wstring left = widen(strip_trailing_separators(std::string(a)));
  const std::wstring right = widen(strip_trailing_separators(std::string(b)));
  return ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

Result<FileId> file_id_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return fail_last_os();
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

Result<std::string> read_all(HANDLE file, std::size_t max_bytes) {
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size) && static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
    return fail("file too large (" + std::to_string(size.QuadPart) + " bytes)");
  }
  std::string bytes;
  char chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, chunk, sizeof chunk, &got, nullptr)) return fail_last_os();
    if (got == 0) return bytes;
    if (bytes.size() + got > max_bytes) {
      return fail("file too large (more than " + std::to_string(max_bytes) + " bytes)");
    }
    bytes.append(chunk, got);
  }
}

Status write_all(HANDLE file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!::WriteFile(file, bytes.data() + done, want, &wrote, nullptr)) return fail_last_os();
    done += wrote;
  }
  return {};
}

Result<SafeFolder> SafeFolder::open(std::string_view path, IfMissing missing,
                                    PSECURITY_DESCRIPTOR new_folder_security,
                                    ACCESS_MASK extra_access) {
  auto full = full_path(path);
  if (!full) return std::unexpected(std::move(full.error()));
  const std::string meant = strip_trailing_separators(*full);
  if (missing == IfMissing::Fail) {
    UniqueHandle handle(::CreateFileW(widen(meant).c_str(),
                                      FOLDER_ACCESS | SYNCHRONIZE | extra_access, SHARE_ALL,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
    if (!handle) return fail_last_os();
    const Root is_root = meant == root_of(meant) ? Root::Yes : Root::No;
    auto resolved = check_entry(handle.get(), meant, Kind::Folder, is_root);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return SafeFolder(std::move(handle), std::move(*resolved), false);
  }
  // Made one folder at a time, each relative to its checked parent.
  const std::string root = root_of(meant);
  if (root.empty()) return fail_os(ERROR_BAD_PATHNAME);
  auto folder = open(root, IfMissing::Fail);
  if (!folder) return folder;
  std::size_t at = root.size();
  while (at < meant.size()) {
    std::size_t end = meant.find('\\', at);
    if (end == std::string::npos) end = meant.size();
    if (end > at) {
      const bool made_before = folder->created_;
      auto next = folder->open_folder(std::string_view(meant).substr(at, end - at), missing,
                                      new_folder_security, extra_access);
      if (!next) return next;
      next->created_ = next->created_ || made_before;
      folder = std::move(next);
    }
    at = end + 1;
  }
  return folder;
}

std::string SafeFolder::child_path(std::string_view name) const {
  std::string child = path_;
  if (!child.ends_with('\\')) child += '\\';
  child += name;
  return child;
}

Result<SafeFolder> SafeFolder::open_folder(std::string_view name, IfMissing missing,
                                           PSECURITY_DESCRIPTOR new_folder_security,
                                           ACCESS_MASK extra_access) const {
  auto opened = nt_create(handle(), name, FOLDER_ACCESS | extra_access, SHARE_ALL,
                          missing == IfMissing::Create ? FILE_OPEN_IF : FILE_OPEN,
                          FILE_DIRECTORY_FILE, new_folder_security);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto resolved = check_entry(opened->handle.get(), child_path(name), Kind::Folder);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  return SafeFolder(std::move(opened->handle), std::move(*resolved), opened->created);
}

Result<UniqueHandle> SafeFolder::open_file(std::string_view name, ACCESS_MASK access,
                                           DWORD share) const {
  auto opened = nt_create(handle(), name, access, share, FILE_OPEN, FILE_NON_DIRECTORY_FILE, nullptr);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto checked = check_entry(opened->handle.get(), child_path(name), Kind::File);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return std::move(opened->handle);
}

Result<UniqueHandle> SafeFolder::create_new_file(std::string_view name, ACCESS_MASK access,
                                                 DWORD share) const {
  auto opened = nt_create(handle(), name, access, share, FILE_CREATE, FILE_NON_DIRECTORY_FILE,
                          nullptr);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto checked = check_entry(opened->handle.get(), child_path(name), Kind::File);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return std::move(opened->handle);
}

namespace {

Status delete_by_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    (void)::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
    return fail_last_os();
  }
  return {};
}

}  // namespace

Status SafeFolder::delete_file(std::string_view name) const {
  auto opened = nt_create(handle(), name, DELETE | FILE_WRITE_ATTRIBUTES, SHARE_ALL, FILE_OPEN, 0,
                          nullptr);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto checked = check_entry(opened->handle.get(), child_path(name), Kind::File);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return delete_by_handle(opened->handle.get());
}

Status SafeFolder::delete_empty_folder(std::string_view name) const {
  auto opened = nt_create(handle(), name, DELETE | FILE_LIST_DIRECTORY, SHARE_ALL, FILE_OPEN,
                          FILE_DIRECTORY_FILE, nullptr);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto checked = check_entry(opened->handle.get(), child_path(name), Kind::Folder);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return delete_by_handle(opened->handle.get());
}

Status SafeFolder::delete_tree(std::string_view name, const RefusalSink& on_refused) const {
  {
    auto folder = open_folder(name);
    if (!folder) return std::unexpected(std::move(folder.error()));
    struct Entry {
      std::string name;
      DWORD attributes;
    };
    std::vector<Entry> entries;
    std::vector<unsigned char> buffer(64 * 1024);
    while (::GetFileInformationByHandleEx(folder->handle(), FileIdBothDirectoryInfo, buffer.data(),
                                          static_cast<DWORD>(buffer.size()))) {
      for (std::size_t at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
        const std::wstring_view entry(info->FileName, info->FileNameLength / sizeof(wchar_t));
        if (entry != L"." && entry != L"..") entries.push_back({narrow(entry), info->FileAttributes});
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
      }
    }
    for (const Entry& entry : entries) {
      const std::string child = folder->child_path(entry.name);
      if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (on_refused) on_refused(child, REFUSED_REPARSE_POINT);
        continue;
      }
      // Each entry is checked again when it is opened: the listing is only a hint.
      const Status removed = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
                                 ? folder->delete_tree(entry.name, on_refused)
                                 : folder->delete_file(entry.name);
      if (!removed) {
        const std::string_view reason = refusal_reason(removed.error());
        if (!reason.empty() && on_refused) on_refused(child, reason);
      }
    }
  }  // our own handle closed before the folder goes
  return delete_empty_folder(name);
}

Status SafeFolder::rename_replace(std::string_view from, std::string_view to) const {
  if (!is_plain_name(to)) return fail_os(ERROR_INVALID_NAME);
  // Whatever is at `to` is replaced as an entry, never written through; a link there is
  // refused all the same, so nobody's link silently disappears.
  if (auto existing = nt_create(handle(), to, 0, SHARE_ALL, FILE_OPEN, 0, nullptr)) {
    // A folder there makes the rename itself fail with the system's error.
    auto checked = check_entry(existing->handle.get(), child_path(to), Kind::File);
    if (!checked && refusal_reason(checked.error()) != REFUSED_WRONG_KIND) {
      return std::unexpected(std::move(checked.error()));
    }
  } else if (!is_not_found(existing.error())) {
    return std::unexpected(std::move(existing.error()));
  }
  auto source = nt_create(handle(), from, DELETE | GENERIC_WRITE, SHARE_ALL, FILE_OPEN, 0, nullptr);
  if (!source) return std::unexpected(std::move(source.error()));
  auto checked = check_entry(source->handle.get(), child_path(from), Kind::File);
  if (!checked) return std::unexpected(std::move(checked.error()));

  const std::wstring target = widen(to);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = handle();
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  // The native call: the documented wrapper does not take a root folder everywhere.
  constexpr ULONG FILE_RENAME_INFORMATION_CLASS = 10;
  const NtApi& api = nt_api();
  if (api.set_information == nullptr) return fail_os(ERROR_PROC_NOT_FOUND);
  IO_STATUS_BLOCK status_block{};
  const NTSTATUS status = api.set_information(source->handle.get(), &status_block, rename,
                                              static_cast<ULONG>(buffer.size()),
                                              FILE_RENAME_INFORMATION_CLASS);
  if (status < 0) return fail_os(api.status_to_error(status));
  // The rename's counterpart of MOVEFILE_WRITE_THROUGH: on the disk before we go on.
  if (!::FlushFileBuffers(source->handle.get())) return fail_last_os();
  return {};
}

}  // namespace korvanta
