#include "main/shortcuts.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <optional>
#include <vector>

#include "core/com.h"
#include "core/text.h"
#include "lib/install_layout.h"

namespace korvanta::setup {

namespace {

// Start menu programs of all users and of the current user, then both desktops.
const std::array<const KNOWNFOLDERID*, 4> SHORTCUT_FOLDERS = {
    &FOLDERID_CommonPrograms, &FOLDERID_Programs, &FOLDERID_PublicDesktop, &FOLDERID_Desktop};

std::optional<std::wstring> resolve_folder(const KNOWNFOLDERID& id) {
  CoTaskString path;
  if (FAILED(::SHGetKnownFolderPath(id, 0, nullptr, path.put())) || path.get() == nullptr) {
    return std::nullopt;
  }
  return std::wstring(path.get());
}

Status check(HRESULT result) {
  if (SUCCEEDED(result)) return {};
  // An HRESULT made from a Win32 code reads as that code; any other as the HRESULT itself.
  const std::uint32_t code = HRESULT_FACILITY(result) == FACILITY_WIN32
                                 ? static_cast<std::uint32_t>(HRESULT_CODE(result))
                                 : static_cast<std::uint32_t>(result);
  return fail_os(code);
}

Status save_link(const std::wstring& link_path, const std::wstring& target,
                 const std::wstring& working_folder) {
  ComPtr<IShellLinkW> link;
  if (Status ok = check(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IShellLinkW, link.put_void()));
      !ok) {
    return ok;
  }
  if (Status ok = check(link->SetPath(target.c_str())); !ok) return ok;
  if (Status ok = check(link->SetWorkingDirectory(working_folder.c_str())); !ok) return ok;
  if (Status ok = check(link->SetIconLocation(target.c_str(), 0)); !ok) return ok;
  ComPtr<IPersistFile> file;
  if (Status ok = check(link->QueryInterface(IID_IPersistFile, file.put_void())); !ok) return ok;
  return check(file->Save(link_path.c_str(), TRUE));
}

}  // namespace

void remove_shortcuts() {
  const ComApartment com;
  for (const KNOWNFOLDERID* id : SHORTCUT_FOLDERS) {
    const std::optional<std::wstring> folder = resolve_folder(*id);
    if (!folder) continue;
    for (std::string_view name : REMOVED_SHORTCUT_NAMES) {
      ::DeleteFileW((*folder + L"\\" + widen(name)).c_str());
    }
  }
}

Status create_shortcuts(const std::string& app_path) {
  const ComApartment com;
  std::vector<std::optional<std::wstring>> folders;
  for (const KNOWNFOLDERID* id : SHORTCUT_FOLDERS) folders.push_back(resolve_folder(*id));
  const std::wstring target = widen(app_path);
  const std::wstring working_folder = widen(INSTALL_DIR);
  for (const std::optional<std::wstring>& folder : folders) {
    if (!folder || folder->empty()) continue;
    if (Status ok = save_link(*folder + L"\\" + widen(SHORTCUT_NAME), target, working_folder); !ok) {
      return ok;
    }
  }
  return {};
}

}  // namespace korvanta::setup
