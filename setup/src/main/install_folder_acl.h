// Who may write in the install folder. The installer runs elevated and the programs it puts
// there run as SYSTEM (the service) and in every session: only SYSTEM and the Administrators may
// change anything in it, Users may read and run. A folder the installer makes gets that
// descriptor, protected from what C:\Program Files would pass down; a folder that was already
// there and lets anybody else write, delete or change permissions is set back to it.
//
// The file system calls sit behind FolderAcl so the decision (which descriptor, when to set it
// back) is tested on descriptors of our choosing; a platform that keeps no descriptors (Wine)
// only shows that the calls go through.
#pragma once

#include <string>
#include <string_view>

#include "core/failure.h"

namespace korvanta::setup {

// SYSTEM and Administrators full control, Users read and execute; inherited by everything
// inside; not inheriting from above.
inline constexpr std::wstring_view INSTALL_FOLDER_SDDL =
    L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

class FolderAcl {
 public:
  virtual ~FolderAcl() = default;
  // Creates the folder and any missing parents, a folder made here with the descriptor of
  // `sddl`. Answers whether the folder itself was made.
  virtual Result<bool> create_folder(const std::string& path, std::wstring_view sddl) = 0;
  // The folder's owner and DACL as SDDL.
  virtual Result<std::wstring> read_security(const std::string& path) = 0;
  // Sets the folder's owner and DACL (protected) to those of `sddl`.
  virtual Status write_security(const std::string& path, std::wstring_view sddl) = 0;
};

// The calls of this machine, each on the folder's checked handle (core/safe_file.h).
FolderAcl& real_folder_acl();

// Whether a descriptor (SDDL) lets anybody but SYSTEM, the Administrators and TrustedInstaller
// write, delete or change permissions in the folder or in what it passes down: an owner that
// is someone else, no DACL at all, or an allowing ACE with any such right for anybody else.
// Deny ACEs are not counted on. Fails for SDDL the system does not accept.
Result<bool> writable_by_non_admins(std::wstring_view sddl);

// Creates the install folder with INSTALL_FOLDER_SDDL, or sets an existing one back to it when
// writable_by_non_admins. The creation's failure is returned; a check or a reset that fails is
// logged and the install goes on.
Status secure_install_folder(FolderAcl& acl, const std::string& path);

}  // namespace korvanta::setup
