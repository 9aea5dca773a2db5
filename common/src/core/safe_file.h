// File operations of an elevated process in folders that other accounts may have prepared.
//
// A folder is opened by handle without following a link at its own name, and refused when it
// is a reparse point (junction, symbolic link, mount point) or when the system resolves the
// handle to another path than the one asked for (a link anywhere on the way). Everything in it
// is then reached relative to that handle with the native create (the folder handle as root
// directory), itself refusing reparse points, so nobody can swap the folder or the file between
// the check and the use. Deletes and renames go through the opened handle, never by path again.
//
// A refusal is a Failure whose text is the reason (REFUSED_*); refusal_reason() tells it apart
// from a system error. Callers skip what was refused and say so in their log; nothing here is
// ever followed to where a link points.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/win_handle.h"

namespace korvanta {

// A reparse point (junction, symbolic link, mount point) where a plain folder or file was meant.
inline constexpr std::string_view REFUSED_REPARSE_POINT = "reparse-point";
// The system resolves the handle to another path: a link somewhere on the way.
inline constexpr std::string_view REFUSED_REDIRECTED = "redirected";
// A folder where a file was meant, or a file where a folder was meant.
inline constexpr std::string_view REFUSED_WRONG_KIND = "wrong-kind";

// The reason of a refusal, or an empty view when the failure is something else.
std::string_view refusal_reason(const Failure& failure);
// Whether the failure says nothing is there (file or path not found).
bool is_not_found(const Failure& failure);

// Told about each entry a recursive delete left because it was refused (full path, reason).
using RefusalSink = std::function<void(const std::string& path, std::string_view reason)>;

enum class IfMissing { Fail, Create };

// Identifies a file across names: two handles with equal ids are the same file.
struct FileId {
  std::uint32_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// The path the system resolves an open handle to, without the "\\?\" prefix ("\\?\UNC\" back
// to "\\").
Result<std::string> final_path_of(HANDLE handle);
// Whether two absolute paths name the same place, ignoring letter case and a trailing "\".
bool same_path(std::string_view a, std::string_view b);
Result<FileId> file_id_of(HANDLE handle);

// Reads all bytes from the handle's current position; a file of more than max_bytes fails
// ("file too large (N bytes)") before anything is read.
Result<std::string> read_all(HANDLE file, std::size_t max_bytes);
Status write_all(HANDLE file, std::string_view bytes);

class SafeFolder {
 public:
  // Opens the folder `path` (absolute). With IfMissing::Create, missing folders on the way are
  // made one by one, each relative to its checked parent; `new_folder_security` (may be null)
  // is the security descriptor of a folder made here, none of one that already existed.
  // `extra_access` (READ_CONTROL, WRITE_DAC, ...) is asked for on the folder's handle.
  static Result<SafeFolder> open(std::string_view path, IfMissing missing = IfMissing::Fail,
                                 PSECURITY_DESCRIPTOR new_folder_security = nullptr,
                                 ACCESS_MASK extra_access = 0);

  HANDLE handle() const { return handle_.get(); }
  // The path as the system resolves it (equal to the one asked for, up to letter case).
  const std::string& path() const { return path_; }
  std::string child_path(std::string_view name) const;
  // Whether a folder was made by the call that opened this one (IfMissing::Create).
  bool created() const { return created_; }

  // A folder inside this one; same rules as open().
  Result<SafeFolder> open_folder(std::string_view name, IfMissing missing = IfMissing::Fail,
                                 PSECURITY_DESCRIPTOR new_folder_security = nullptr,
                                 ACCESS_MASK extra_access = 0) const;
  // An existing file inside this one. `access` gets SYNCHRONIZE and FILE_READ_ATTRIBUTES added.
  Result<UniqueHandle> open_file(std::string_view name, ACCESS_MASK access, DWORD share) const;
  // A new file; fails when anything at all (a link included) is at the name.
  Result<UniqueHandle> create_new_file(std::string_view name, ACCESS_MASK access,
                                       DWORD share) const;
  // Deletes the file through its own handle (a read-only file too). Not-found failure when
  // nothing is there; refusal for a link or a folder.
  Status delete_file(std::string_view name) const;
  // Deletes the folder through its own handle when it is empty.
  Status delete_empty_folder(std::string_view name) const;
  // Deletes the folder `name` and everything in it, each entry through its own handle. Links
  // inside are left (never followed, never deleted) and reported to `on_refused`; the folders
  // holding them stay. Fails only when `name` itself cannot be opened (not found, refused).
  Status delete_tree(std::string_view name, const RefusalSink& on_refused) const;
  // Renames the file `from` over `to` (replacing it) through from's handle, both in this folder.
  // A link at `to` is refused rather than replaced.
  Status rename_replace(std::string_view from, std::string_view to) const;

 private:
  SafeFolder(UniqueHandle handle, std::string path, bool created)
      : handle_(std::move(handle)), path_(std::move(path)), created_(created) {}

  UniqueHandle handle_;
  std::string path_;
  bool created_ = false;
};

}  // namespace korvanta

#endif  // _WIN32
